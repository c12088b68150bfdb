/*
 * Maps game paths, written with backslashes and in any letter case, onto real files, and writes
 * whole files through a temporary file that is renamed over the target. resolve splits a path and,
 * holding gLock, walks it one part at a time, looking each part up in the listing of the directory
 * built so far. listing reads a directory again only when its modification or change time has
 * moved, or when its last read came too close to those times. The open, write, make-dirs and
 * resolve calls all use resolve, while hostFileReplace takes its path as given. Temporary names
 * carry the writer's process id, which lets hostFileRemoveStale pick out the ones left by
 * processes that have ended.
 */
#include "host/hfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/hfilepriv.h"
#include "host/hfsop.h"
#include "host/hstr.h"

namespace {

// One directory's cached listing: its times when it was read, the clock time of that read, the
// exact entry names, and one real name for each case-folded name.
struct Listing {
  struct timespec mtime {};
  struct timespec ctime {};
  struct timespec scanned {};
  // False after a failed opendir, so the next lookup reads the directory again instead of trusting
  // an empty set.
  bool read = false;
  std::set<std::string> names;
  std::map<std::string, std::string> byLower;  // folded name -> a real name
};

// Guards gListings and every Listing in it. resolve holds it for the whole walk, so the pointers
// that listing returns are only used while it is held.
std::mutex gLock;
// Entries are added and never removed. A relative path's first directory is keyed as ".".
std::map<std::string, Listing> gListings;  // by real directory path

std::string fold(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = hostFoldCase(c);
  return r;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times tick coarsely: a listing read within a second of the
// directory's last change may miss that change, so it is not trusted.
bool settled(const Listing& l) {
  // Only whole seconds are compared. Scanned at 100 with an mtime of 99 gives 1, which is not more
  // than 1, so the listing is read again even though the times still match. A scan at 101 would be
  // trusted.
  return l.scanned.tv_sec - l.mtime.tv_sec > 1 && l.scanned.tv_sec - l.ctime.tv_sec > 1;
}

// The listing of dir, read again when the directory has changed since.
const Listing* listing(const std::string& dir) {
  struct stat st;
  // A missing path, or one that is not a directory, gives null, and resolve then fails.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  // operator[] makes an empty entry on first use. References into a std::map stay valid when other
  // keys are added.
  Listing& l = gListings[dir];
  if (l.read && settled(l) && sameTime(l.mtime, st.st_mtim) && sameTime(l.ctime, st.st_ctim))
    return &l;
  // Cleared before the directory is opened, so a failed open leaves no old names behind.
  l.names.clear();
  l.byLower.clear();
  l.mtime = st.st_mtim;
  l.ctime = st.st_ctim;
  clock_gettime(CLOCK_REALTIME, &l.scanned);
  DIR* d = opendir(dir.c_str());
  l.read = d != nullptr;
  if (!d) return nullptr;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    l.names.insert(name);
    auto [it, fresh] = l.byLower.emplace(fold(name), name);
    // When two entries fold alike, such as "Save" and "save", the smaller in byte order wins, so
    // readdir's order never decides which one a case-mismatched lookup reaches.
    if (!fresh && name < it->second) it->second = name;  // same choice on every run
  }
  closedir(d);
  return &l;
}

std::string slashes(const char* path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// join("", "x") is "x", join("/", "x") is "/x" and join("a", "x") is "a/x".
std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Resolves every part of path; a missing last part is kept as given when
// keepMissingLast is set.
bool resolve(const char* path, bool keepMissingLast, std::string* real) {
  std::string p = slashes(path);
  std::string out = !p.empty() && p[0] == '/' ? "/" : "";
  std::vector<std::string> parts;
  // The loop runs up to pos == size so the part after the last slash is taken. Empty and "." parts
  // are dropped: "save\\.\\Config.lua" gives "save" and "Config.lua". A ".." part is kept.
  for (size_t pos = 0; pos <= p.size();) {
    size_t end = std::min(p.find('/', pos), p.size());
    std::string part = p.substr(pos, end - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  std::lock_guard<std::mutex> hold(gLock);
  for (size_t i = 0; i < parts.size(); i++) {
    const std::string& part = parts[i];
    std::string name = part;
    // ".." is appended without any lookup and is left for the kernel to follow.
    if (part != "..") {
      const Listing* l = listing(out.empty() ? "." : out);
      if (!l) return false;
      auto it = l->byLower.find(fold(part));
      // An exact name wins. Otherwise the folded name is tried: with "Save" on disk, "save" maps
      // to "Save". A part found neither way fails the walk, unless it is the last part and
      // keepMissingLast is set; it is then kept as given.
      if (l->names.count(part) == 0) {
        if (it != l->byLower.end())
          name = it->second;
        else if (!(keepMissingLast && i + 1 == parts.size()))
          return false;
      }
    }
    out = join(out, name);
  }
  *real = out;
  return true;
}

// Temporary names look like "<path>.tmp<pid>.<n>", and temporaryOwner parses the same form.
const char kTemporaryMark[] = ".tmp";

// A name beside path that no other writer, in this process or another,
// picks at the same time.
int createTemporary(const std::string& path, std::string* tmp) {
  // The counter is shared by this process's threads, and the pid keeps processes apart. O_EXCL
  // lets only one open create a given name. On EEXIST the next number is tried, up to 100 times;
  // any other error returns -1 at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    *tmp = path + kTemporaryMark + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool allDigits(const std::string& s) {
  // At most 18 digits, which fit in a 64-bit long, so std::stol does not overflow there.
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id in a temporary file's name, or 0 for any other name.
long temporaryOwner(const std::string& name) {
  // rfind takes the last mark: "config.lua.tmp4321.7" leaves "4321.7" and owner 4321. A mark at
  // position 0 has no file name in front of it, so it is not counted.
  size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return 0;
  std::string rest = name.substr(mark + sizeof kTemporaryMark - 1);
  size_t dot = rest.find('.');
  if (dot == std::string::npos || !allDigits(rest.substr(0, dot)) || !allDigits(rest.substr(dot + 1))) return 0;
  return std::stol(rest.substr(0, dot));
}

// Signal 0 only checks that the process exists. Any error except ESRCH, such as EPERM for another
// user's process, counts as running, so that process's files are kept.
bool processRuns(long pid) { return pid == getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH; }

// The directory holding path.
bool syncDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  // "a/b" syncs "a", "/x" syncs "/" and "x" syncs ".".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return hostFsSyncDir(dir.c_str());
}

// Opens like fopen, but only a regular file: the kind is checked on the
// descriptor before anything is read, written or truncated, and the open
// itself does not wait (a FIFO without a writer would hold it for good).
FILE* openRegular(const std::string& real, const char* mode) {
  const bool both = std::strchr(mode, '+') != nullptr;
  // O_NONBLOCK only keeps the open itself from waiting. It is cleared once the descriptor is known
  // to be a regular file.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool truncate = false;
  switch (mode[0]) {
    case 'r': flags |= both ? O_RDWR : O_RDONLY; break;
    // Truncation waits until after the kind check, so a "w" open of a FIFO or device truncates
    // nothing.
    case 'w': flags |= (both ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags |= (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  int fd = open(real.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  int fl = fcntl(fd, F_GETFL);
  // The steps run in order, and the first failure stops them: regular-file check, blocking mode
  // restored, then truncation.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fl != -1 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0 &&
            (!truncate || ftruncate(fd, 0) == 0);
  FILE* f = ok ? fdopen(fd, mode) : nullptr;
  // The descriptor is also closed when fdopen fails.
  if (!f) close(fd);
  return f;
}

}  // namespace

// Loops over short writes. A return of zero or less, other than EINTR, gives 0. When n is 0,
// nothing is written and 1 is returned.
int hostWriteAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return 0;
    p += k;
    n -= (size_t)k;
  }
  return 1;
}

int hostFileReplace(const char* path, const void* data, size_t size) {
  if (!path || !*path || (size > 0 && !data)) return 0;
  std::string real = path;
  struct stat old;
  bool existed = stat(real.c_str(), &old) == 0;
  // A path naming a directory or device fails before any temporary file is made.
  if (existed && !S_ISREG(old.st_mode)) return 0;
  std::string tmp;
  int fd = createTemporary(real, &tmp);
  if (fd < 0) return 0;
  // The old permission bits, setuid and sticky bits included, go onto the temporary file. fsync
  // runs before the rename, so the data is on disk before the name points at it.
  bool ok = (!existed || fchmod(fd, old.st_mode & 07777) == 0) &&
            hostWriteAll(fd, data, size) && fsync(fd) == 0;
  // close always runs, even after a failed step, and its own error also fails the write.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), real.c_str()) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  // After a successful rename, a failed directory sync still gives 0, even though the new content
  // is in place.
  return syncDirectory(real) ? 1 : 0;
}

int hostFileWrite(const char* path, const void* data, size_t size) {
  std::string real;
  if (!path || !resolve(path, true, &real)) return 0;
  return hostFileReplace(real.c_str(), data, size);
}

FILE* hostFileOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  std::string real = slashes(path);
  // Any "w", "a" or "+" counts as writing, "r+" included. When resolve fails, the path is opened
  // as slashed.
  if (std::strpbrk(mode, "wa+")) {
    // Writing goes to the existing spelling, so no second copy appears.
    std::string found;
    if (resolve(path, true, &found)) real = found;
    return openRegular(real, mode);
  }
  FILE* f = openRegular(real, mode);  // the common case: spelled as on disk
  // Resolving again requires the last part to exist, since a file to be read cannot be new.
  if (!f && resolve(path, false, &real)) f = openRegular(real, mode);
  return f;
}

int hostFileRemoveStale(const char* dir) {
  std::string real;
  if (!dir || !resolve(dir, false, &real)) return 0;
  if (real.empty()) real.push_back('.');
  std::vector<std::string> stale;
  if (DIR* d = opendir(real.c_str())) {
    while (struct dirent* e = readdir(d)) {
      long pid = temporaryOwner(e->d_name);
      // Names are collected first and removed only after closedir. A pid of 0, a negative one, or
      // one larger than a pid_t can hold is skipped.
      if (pid > 0 && pid <= INT32_MAX && !processRuns(pid)) stale.push_back(join(real, e->d_name));
    }
    closedir(d);
  }
  int removed = 0;
  for (const std::string& path : stale) {
    struct stat st;
    // lstat means a symlink named like a temporary file is not followed; only regular files go.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) removed++;
  }
  return removed;
}

int hostFileMakeDirs(const char* path) {
  if (!path) return 0;
  std::string p = slashes(path);
  if (p.empty() || p[0] == '/') return 0;
  std::vector<std::string> parts;
  for (size_t pos = 0; pos < p.size();) {
    size_t end = std::min(p.find('/', pos), p.size());
    // "a\\b\\c.txt" makes "a" and "a/b". "a\\b\\" makes both as well, since the loop stops at the
    // end of the string.
    if (end == p.size()) break;   // the last part names the file
    std::string part = p.substr(pos, end - pos);
    if (part == "..") return 0;
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  std::string dir;
  for (const std::string& part : parts) {
    std::string next = join(dir, part);
    std::string found;
    // An existing directory is reused in whatever case it has on disk, and a missing one keeps the
    // given spelling. EEXIST is accepted, but stat must then find a directory.
    if (resolve(next.c_str(), true, &found)) next = found;
    if (mkdir(next.c_str(), 0777) != 0 && errno != EEXIST) return 0;
    struct stat st;
    if (stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    dir = next;
  }
  return 1;
}

int hostFileResolve(const char* path, char* out, size_t outSize) {
  std::string real;
  // out needs room for the terminating zero: "a/b" needs an outSize of 4.
  if (!resolve(path, true, &real) || real.size() + 1 > outSize) return 0;
  std::memcpy(out, real.c_str(), real.size() + 1);
  return 1;
}
