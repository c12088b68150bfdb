#include "host/hwinfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that equals name without regard to case, or "".
std::string findCaseless(const std::string &dir, const std::string &name) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent *e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  closedir(d);
  return best;
}

}  // namespace

std::string hwfResolve(const char *winPath) {
  std::string path = winPath ? winPath : "";
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path.empty() || exists(path)) return path;
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool searching = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string comp = path.substr(pos, end - pos);
    if (searching && !comp.empty() && comp != "." && comp != ".." && !exists(out + comp)) {
      std::string found = findCaseless(out, comp);
      if (found.empty()) searching = false;  // the rest cannot exist either
      else comp = found;
    }
    out += comp;
    if (end < path.size()) out += '/';
    pos = end + 1;
  }
  return out;
}

FILE *hwfFopen(const char *winPath, const char *mode) {
  return fopen(hwfResolve(winPath).c_str(), mode);
}

int hwfOpen(const char *winPath, int flags) {
  static const struct {
    int from, to;
  } kFlags[] = {{HWF_APPEND, O_APPEND}, {HWF_CREAT, O_CREAT}, {HWF_TRUNC, O_TRUNC}, {HWF_EXCL, O_EXCL}};
  int access = flags & 3;
  int posix = access == HWF_WRONLY ? O_WRONLY : access == HWF_RDWR ? O_RDWR : O_RDONLY;
  for (const auto &f : kFlags)
    if (flags & f.from) posix |= f.to;
  return open(hwfResolve(winPath).c_str(), posix | O_CLOEXEC, 0644);
}

int hwfClose(int fd) { return close(fd); }

int hwfRead(int fd, void *buf, unsigned count) {
  ssize_t n;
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
  lseek(fd, here, SEEK_SET);
  return (long)end;
}
