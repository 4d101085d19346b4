/*
** lang/ is Welsh pronunciation and prosody: phoneset, lexicon, letter-to-sound
** rules, syllables and stress, X-SAMPA, durations, phrase-final tones and the
** item feature functions. It may use text/ and core/.
**
** Language set-up: the Welsh rows of the voice's settings, stored at the end
** of registration.
*/
#ifndef CARADEL_LANG_SETUP_H
#define CARADEL_LANG_SETUP_H

#include "voice_cy_caradel.h"

/* Stores the language rows in the voice's settings, in the order the host
** reads them back. Cannot fail. */
void language_setup(Voice *voice);

#endif
