#include "host/hproc.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

struct hostInstanceLock {
  int fd;
};

hostInstanceLock* hostInstanceLockTake(const char* name) {
  if (!name || !*name) return nullptr;
  for (const char* p = name; *p; p++)
    if (!isalnum((unsigned char)*p) && *p != '-' && *p != '_') return nullptr;
  const char* dir = getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return new hostInstanceLock{fd};
}

void hostInstanceLockRelease(hostInstanceLock* lock) {
  if (!lock) return;
  flock(lock->fd, LOCK_UN);
  close(lock->fd);
  delete lock;
}

int hostSpawn(const char* path, const char* const* argv, int wait) {
  if (!path || !argv || !argv[0]) return -1;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (!wait) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid;
  int rc = posix_spawn(&pid, path, nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  if (!wait) return 0;
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int64_t hostFreeDiskBytes(const char* path) {
  struct statvfs s;
  if (!path || statvfs(path, &s) != 0) return -1;
  return (int64_t)s.f_bavail * (int64_t)s.f_frsize;
}
