// Writes a compiled function in the precompiled chunk format (tests only:
// the project has no compiler program).
#ifndef tests_lua_ldump_h
#define tests_lua_ldump_h

#include <string>

struct Proto;

std::string dumpChunk(const Proto *main);

#endif
