/*
 * Wraps getenv, setenv and unsetenv; a null or empty name is refused.
 */
#include "host/henv.h"

#include <cstdlib>

const char* hostGetEnv(const char* name) { return name ? getenv(name) : nullptr; }

int hostSetEnv(const char* name, const char* value) {
  if (!name || !*name) return 0;
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}
