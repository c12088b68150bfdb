/*
** lua31: the stand-alone interpreter. Runs each file named on the command
** line (source or precompiled chunks) in one state; "-" runs stdin. An
** uncaught error is reported on stderr with the active functions and stops
** the program with status 1.
*/
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "lua.h"
#include "luadebug.h"
#include "lualib.h"

/* the report of the reference interpreter's I/O library */
static void errorreport(void) {
  const char *s = lua_getstring(lua_getparam(1));
  fprintf(stderr, "lua: %s\n", s ? s : "(no message)");
  lua_Function func;
  int level = 1;
  while ((func = lua_stackedfunction(level)) != LUA_NOOBJECT) {
    const char *name;
    const char *kind = lua_getobjname(func, &name);
    const char *file;
    int defined;
    lua_funcinfo(func, &file, &defined);
    int currentline = lua_currentline(func);
    if (level++ == 1) fprintf(stderr, "Active Stack:\n");
    fprintf(stderr, "\t");
    int withfile = 1;
    if (strcmp(kind, "global") == 0) {
      fprintf(stderr, "function %s", name);
    } else if (strcmp(kind, "tag-method") == 0) {
      fprintf(stderr, "`%s' tag method", name);
    } else {
      withfile = 0;
      if (defined == 0) fprintf(stderr, "main of %s", file);
      else if (defined < 0) fprintf(stderr, "%s", file);
      else fprintf(stderr, "function (%s:%d)", file, defined);
    }
    if (currentline > 0) fprintf(stderr, " at line %d", currentline);
    if (withfile) fprintf(stderr, " [in file %s]", file);
    fprintf(stderr, "\n");
  }
}

int main(int argc, char *argv[]) {
  setlocale(LC_ALL, "");
  lua_strlibopen();
  lua_mathlibopen();
  lua_pushcfunction(errorreport);
  lua_seterrormethod();
  /* the prompt, as the reference's interpreter sets it; and kept below the
  ** files run, one value more of the interpreter's own, as there: a file's
  ** recursion overflows at the same depth */
  lua_pushstring("> ");
  lua_setglobal("_PROMPT");
  lua_getglobal("_PROMPT");
  if (argc < 2) {
    int status = lua_dofile(NULL);
    fflush(stdout);
    return status ? 1 : 0;
  }
  for (int i = 1; i < argc; i++) {
    const char *name = strcmp(argv[i], "-") == 0 ? NULL : argv[i];
    int status = lua_dofile(name);
    if (status == 2) {
      int err = errno;
      fflush(stdout);
      fprintf(stderr, "lua: cannot execute file ");
      errno = err;
      perror(argv[i]);
      return 1;
    }
    if (status) {
      fflush(stdout);
      return 1;
    }
  }
  /* the state is left as it is, like the reference interpreter does: closing
     it would run the gc tag methods of what is still alive */
  fflush(stdout);
  return 0;
}
