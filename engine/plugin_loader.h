/*
** Loading the voice plug-in: dlopen of the shared library and lookup of its
** two entry points.
*/
#ifndef CARADEL_ENGINE_PLUGIN_LOADER_H
#define CARADEL_ENGINE_PLUGIN_LOADER_H

#include <string>

#include "voice_cy_caradel.h"

struct LoadedPlugin {
  void *handle = nullptr;
  std::string path;
  RegisterVoiceFn register_voice = nullptr;
  UnregisterVoiceFn unregister_voice = nullptr;
};

/* Where the plug-in is looked for when no path is given: $CARADEL_PLUGIN,
** then beside the running program, then ../lib from it, then the installed
** library directory from it (../lib, or the multiarch one when installed
** into /usr). Returns the first that exists, or the bare module name (the
** dynamic loader's search). */
std::string default_plugin_path(void);

/* Where the voice's data is looked for when no directory is given:
** $CARADEL_VOICE_DIR, then ../voice from the running program (the build
** tree), then ../share/caradel/voice (where cmake --install and the
** package put it), then ../share/voice_cy_caradel. Returns the first that
** is a directory, or an empty string. */
std::string default_voice_dir(void);

/* Loads the library at path. Returns true and fills *out, or false with a
** message in *error. */
bool plugin_open(const std::string &path, LoadedPlugin *out, std::string *error);

/* Unloads; every Voice from it must have been unregistered. */
void plugin_close(LoadedPlugin *plugin);

#endif
