/*
 * Carries the C run-time's low-level file calls over to POSIX. Windows-style paths go through
 * hostFileResolve, and the run-time's open flags become their POSIX counterparts; the other calls
 * go straight to the matching system call.
 */
#include "host/hwinfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/hfile.h"

int hwfOpen(const char *winPath, int flags) {
  static const struct {
    int from, to;
  } kFlags[] = {{HWF_APPEND, O_APPEND}, {HWF_CREAT, O_CREAT}, {HWF_TRUNC, O_TRUNC}, {HWF_EXCL, O_EXCL}};
  // The low two bits pick the access mode, and 3 falls to read-only; HWF_TEXT and HWF_BINARY have
  // no POSIX bit and are dropped.
  int access = flags & 3;
  int posix = access == HWF_WRONLY ? O_WRONLY : access == HWF_RDWR ? O_RDWR : O_RDONLY;
  for (const auto &f : kFlags)
    if (flags & f.from) posix |= f.to;
  char path[4096];
  if (!winPath || !hostFileResolve(winPath, path, sizeof path)) return -1;
  return open(path, posix | O_CLOEXEC, 0644);
}

int hwfClose(int fd) { return close(fd); }

int hwfRead(int fd, void *buf, unsigned count) {
  ssize_t n;
  // A read that a signal interrupts before any data arrives is retried.
  do n = read(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return (int)n;
}

int hwfWrite(int fd, const void *buf, unsigned count) { return (int)write(fd, buf, count); }

long hwfSeek(int fd, long offset, int whence) {
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return -1;
  return (long)lseek(fd, offset, kWhence[whence]);
}

long hwfTell(int fd) { return (long)lseek(fd, 0, SEEK_CUR); }

long hwfLength(int fd) {
  off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  off_t end = lseek(fd, 0, SEEK_END);
  // The old position is restored, so asking for the length leaves the file where it was.
  lseek(fd, here, SEEK_SET);
  return (long)end;
}
