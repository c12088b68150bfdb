/*
 * Runs single file-system steps on paths through POSIX calls, each returning 1 on success and 0 on
 * failure, with no state kept between calls. Reads refuse links through lstat and O_NOFOLLOW and
 * check the size on the opened descriptor, creation is exclusive and synced, and removal counts an
 * absent name as done.
 */
#include "host/hfsop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/hfilepriv.h"

namespace {

int kindOf(mode_t m) {
  if (S_ISREG(m)) return HFS_FILE;
  if (S_ISDIR(m)) return HFS_DIR;
  if (S_ISLNK(m)) return HFS_LINK;
  return HFS_OTHER;
}

}  // namespace

int hostFsStat(const char* path, hostFsInfo* info) {
  struct stat st;
  *info = hostFsInfo{HFS_NONE, 0, 0};
  // A missing name (ENOENT, or ENOTDIR when a parent is not a directory) returns 1 with kind
  // HFS_NONE, from the zeroing above; any other failure returns 0.
  if (lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  info->kind = kindOf(st.st_mode);
  info->size = (uint64_t)st.st_size;
  info->mode = st.st_mode & 07777;
  return 1;
}

int hostFsList(const char* dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir);
  if (!d) return 0;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(n);
  }
  closedir(d);
  return 1;
}

int hostFsReadAll(const char* path, size_t maxSize, std::vector<uint8_t>* out) {
  out->clear();
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  // Size and type come from the open descriptor, so they describe the file actually read; a
  // non-regular or oversized file fails before any allocation.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_size <= maxSize;
  if (ok) {
    out->resize((size_t)st.st_size);
    size_t got = 0;
    while (ok && got < out->size()) {
      ssize_t k = read(fd, out->data() + got, out->size() - got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) ok = false;  // the file shrank under us
      else got += (size_t)k;
    }
    uint8_t extra;
    // One more read must hit end of file, which proves the file did not grow past st_size.
    if (ok && read(fd, &extra, 1) != 0) ok = false;  // or grew
  }
  close(fd);
  if (!ok) out->clear();
  return ok;
}

int hostFsCreate(const char* path, const void* data, size_t size, unsigned mode) {
  // The file starts at 0600 and gets the requested bits from fchmod only after its data is
  // written.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  bool ok = hostWriteAll(fd, data, size) && fchmod(fd, mode & 0777) == 0 &&
            fsync(fd) == 0;
  // Close runs even after an earlier failure, and its own error also removes the file.
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path);
  return ok;
}

int hostFsReplace(const char* path, const void* data, size_t size) {
  return hostFileReplace(path, data, size);
}

int hostFsRename(const char* from, const char* to) { return rename(from, to) == 0; }

int hostFsUnlink(const char* path) { return unlink(path) == 0 || errno == ENOENT; }

int hostFsMkdir(const char* path) { return mkdir(path, 0755) == 0; }

int hostFsRmdir(const char* path) { return rmdir(path) == 0 || errno == ENOENT; }

// A file system that cannot sync a directory has nothing to sync.
int hostFsSyncDir(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

int hostFsSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  // stat follows links, so a link and its target count as the same file.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
