// Files named by the game's Windows-style paths: "\" separates directories
// and names match without regard to case, as data copied from Windows
// needs. A name that exists as given is used as given.
#pragma once

#include <cstdio>
#include <string>

// The Linux path for a Windows-style one: separators turned, and each
// component that does not exist as written replaced by the entry of its
// directory that matches it without regard to case (the first in byte order
// when several do). Components that match nothing stay as written.
std::string hwfResolve(const char *winPath);

FILE *hwfFopen(const char *winPath, const char *mode);

// The C run-time's low-level file calls, on such paths. Open flags as that
// run-time numbers them.
enum {
  HWF_RDONLY = 0x0,
  HWF_WRONLY = 0x1,
  HWF_RDWR = 0x2,
  HWF_APPEND = 0x8,
  HWF_CREAT = 0x100,
  HWF_TRUNC = 0x200,
  HWF_EXCL = 0x400,
  HWF_TEXT = 0x4000,
  HWF_BINARY = 0x8000,
};
int hwfOpen(const char *winPath, int flags);  // -1 on failure
int hwfClose(int fd);
int hwfRead(int fd, void *buf, unsigned count);
int hwfWrite(int fd, const void *buf, unsigned count);
long hwfSeek(int fd, long offset, int whence);  // whence 0 start, 1 current, 2 end
long hwfTell(int fd);
long hwfLength(int fd);
