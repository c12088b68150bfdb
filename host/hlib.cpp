/*
 * Wraps dlopen, dlsym and dlclose, passing over null handles; a failed open keeps dlerror's text
 * in a per-thread string, which hostLibError returns until that thread's next failed open.
 */
#include "host/hlib.h"

#include <dlfcn.h>

#include <string>

static thread_local std::string lastError;

void* hostLibOpen(const char* path) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = dlerror();
    lastError = e ? e : "cannot load library";
  }
  return lib;
}

void* hostLibSym(void* lib, const char* name) {
  if (!lib) return nullptr;
  dlerror();
  return dlsym(lib, name);
}

void hostLibClose(void* lib) {
  if (lib) dlclose(lib);
}

const char* hostLibError(void) { return lastError.c_str(); }
