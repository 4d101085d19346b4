/*
** plugin/ is the shared library a host loads: the two exports
** (register_voice, unregister_voice), registration and the type registry of
** the voice's objects. It may use every layer: core/, text/, lang/, voxdb/.
**
** The Voice: its two feature lists, built by registration and released by
** unregistration.
*/
#ifndef CARADEL_PLUGIN_VOICE_H
#define CARADEL_PLUGIN_VOICE_H

#include "voice_cy_caradel.h"

/* A Voice with two new empty lists and a null reserved field. */
Voice *new_voice(void);

/* Deletes settings, then feature_functions, then the Voice. Returns 0 for
** null, 1 otherwise. */
int delete_voice(Voice *voice);

#endif
