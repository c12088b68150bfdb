// The C run-time's low-level file calls on the game's Windows-style paths,
// resolved as host/hfile.h resolves them. Open flags as that run-time
// numbers them.
#pragma once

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
