/*
** Loading the voice plug-in with dlopen.
*/
#include "engine/plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

/* The installed places, relative to the program's directory: the build
** gives those of its install rules (GNUInstallDirs), so the search finds
** what cmake --install and the package put down. */
#ifndef CARADEL_INSTALLED_LIBDIR
#define CARADEL_INSTALLED_LIBDIR "../lib"
#endif
#ifndef CARADEL_INSTALLED_VOICEDIR
#define CARADEL_INSTALLED_VOICEDIR "../share/caradel/voice"
#endif

namespace {

// Follows symbolic links, so a link to a regular file passes, while a directory or a dangling link
// does not.
bool file_exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string program_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the text is built from n. When it fails, "." makes the
  // callers' candidates relative to the working directory.
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  // "/opt/x/bin/prog" gives "/opt/x/bin"; "/prog" gives an empty text, which still works because
  // the callers add "/" themselves.
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

// A non-empty CARADEL_PLUGIN wins and is returned without a look at the disk; otherwise the first
// candidate that is a regular file is taken, so their order is the precedence.
std::string default_plugin_path(void) {
  if (const char *env = std::getenv("CARADEL_PLUGIN"); env != nullptr && *env != '\0') return env;
  std::string dir = program_dir();
  for (const std::string &candidate :
       {dir + "/" VOICE_CY_CARADEL_MODULE, dir + "/../lib/" VOICE_CY_CARADEL_MODULE,
        dir + "/" CARADEL_INSTALLED_LIBDIR "/" VOICE_CY_CARADEL_MODULE})
    if (file_exists(candidate)) return candidate;
  return VOICE_CY_CARADEL_MODULE;
}

std::string default_voice_dir(void) {
  if (const char *env = std::getenv("CARADEL_VOICE_DIR"); env != nullptr && *env != '\0') return env;
  std::string dir = program_dir();
  for (const std::string &candidate :
       {dir + "/../voice", dir + "/" CARADEL_INSTALLED_VOICEDIR, dir + "/../share/voice_cy_caradel"}) {
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return candidate;
  }
  return "";
}

// Fills *out only on success and *error only on failure. On success the handle passes to *out, to
// be released with plugin_close. RTLD_NOW makes unresolved functions fail here, not at their first
// call.
bool plugin_open(const std::string &path, LoadedPlugin *out, std::string *error) {
  /* RTLD_LOCAL: the plug-in's symbols must not serve anything else. */
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = std::string("cannot load voice plug-in: ") + ::dlerror();
    return false;
  }
  auto reg = reinterpret_cast<RegisterVoiceFn>(::dlsym(handle, "register_voice"));
  auto unreg = reinterpret_cast<UnregisterVoiceFn>(::dlsym(handle, "unregister_voice"));
  if (reg == nullptr || unreg == nullptr) {
    *error = "not a voice plug-in (no register_voice/unregister_voice): " + path;
    ::dlclose(handle);
    return false;
  }
  out->handle = handle;
  out->path = path;
  out->register_voice = reg;
  out->unregister_voice = unreg;
  return true;
}

// The function pointers lead into the unloaded module, so they are cleared along with the handle;
// nothing from the plug-in may be used afterwards.
void plugin_close(LoadedPlugin *plugin) {
  if (plugin->handle != nullptr) ::dlclose(plugin->handle);
  *plugin = LoadedPlugin{};
}
