/*
 * Process-level services built on POSIX calls. The instance lock is an flock on a file named after
 * the escaped lock name, held through a heap record that hostInstanceLockRelease frees; the kernel
 * drops the lock when the descriptor closes, including at process exit. hostSpawn forwards to
 * hostSpawnIn with no working directory.
 */
#include "host/hproc.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

struct hostInstanceLock {
  int fd;
};

hostInstanceLock* hostInstanceLockTake(const char* name) {
  if (!name || !*name) return nullptr;
  std::string file;
  // Every other byte becomes %XX, so "a.b" becomes "a%2Eb". The name therefore gives one file name
  // with no '/', and the 200-byte cap applies after escaping.
  for (const char* p = name; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (isalnum(c) || c == '-' || c == '_') {
      file += (char)c;
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      file += hex;
    }
  }
  if (file.size() > 200) return nullptr;
  const char* dir = getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + file + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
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
  return hostSpawnIn(nullptr, path, argv, wait);
}

int hostSpawnIn(const char* dir, const char* path, const char* const* argv, int wait) {
  if (!path || !argv || !argv[0]) return HOST_SPAWN_NOT_STARTED;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child that is not waited for gets a session of its own, apart from our process group and
  // terminal.
  if (!wait) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
  pid_t pid;
  int rc = posix_spawn(&pid, path, &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return HOST_SPAWN_NOT_STARTED;
  if (!wait) return 0;
  int status;
  // waitpid starts again when a signal interrupts it; any other failure reports the program as not
  // started.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return HOST_SPAWN_NOT_STARTED;
  return WIFEXITED(status) ? WEXITSTATUS(status) : HOST_SPAWN_SIGNALLED;
}

size_t hostExecutableDirectory(char* out, size_t size) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return 0;
  buf[n] = 0;
  char* slash = strrchr(buf, '/');
  if (!slash) return 0;
  // An executable directly in the root gives "/" with length 1.
  size_t len = slash == buf ? 1 : (size_t)(slash - buf);
  if (!out || len >= size) return 0;
  memcpy(out, buf, len);
  out[len] = 0;
  return len;
}

int hostChangeDirectory(const char* dir) { return dir && chdir(dir) == 0; }

int64_t hostFreeDiskBytes(const char* path) {
  struct statvfs s;
  if (!path || statvfs(path, &s) != 0) return -1;
  return (int64_t)s.f_bavail * (int64_t)s.f_frsize;
}
