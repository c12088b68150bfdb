// ZT_ASSERT(cond): an internal invariant that a comment states, checked in
// the sanitizer build (DREL_CHECKS), where a broken one reports its file and
// line and stops the program. Elsewhere it compiles to nothing and cond is
// not evaluated, so cond must have no effect of its own.
#pragma once

#ifdef DREL_CHECKS
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void ztAssertFailed(const char* cond, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, cond);
  std::abort();
}
#define ZT_ASSERT(cond) ((cond) ? (void)0 : ztAssertFailed(#cond, __FILE__, __LINE__))
#else
#define ZT_ASSERT(cond) ((void)0)
#endif
