// File-system operations by system paths, one call each, for the patcher,
// which orders and journals them itself: no link is followed, nothing is
// resolved without case, and every write can be synced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum { HFS_NONE = 0, HFS_FILE = 1, HFS_DIR = 2, HFS_LINK = 3, HFS_OTHER = 4 };

struct hostFsInfo {
  int kind;        // HFS_*
  uint64_t size;   // of a file
  unsigned mode;   // permission bits
};

// What path names, without following a last link; 0 on an error other than
// the name being absent (then kind is HFS_NONE and 1 is returned).
int hostFsStat(const char* path, hostFsInfo* info);
// The names in dir (without "." and ".."); 0 when it cannot be read.
int hostFsList(const char* dir, std::vector<std::string>* names);
// The whole regular file at path (a link is refused), at most maxSize
// bytes; 0 when it cannot be read or is larger.
int hostFsReadAll(const char* path, size_t maxSize, std::vector<uint8_t>* out);
// A new file (it must not exist) with these bytes and permission bits,
// synced before it is closed. A failure removes what was made.
int hostFsCreate(const char* path, const void* data, size_t size, unsigned mode);
// Whole-file replace through a temporary beside it, synced and renamed.
int hostFsReplace(const char* path, const void* data, size_t size);
int hostFsRename(const char* from, const char* to);
int hostFsUnlink(const char* path);   // 1 also when it was absent
int hostFsMkdir(const char* path);
int hostFsRmdir(const char* path);    // 1 when removed or absent; 0 when not empty
int hostFsSyncDir(const char* dir);
// 1 when both paths name the same existing file.
int hostFsSameFile(const char* a, const char* b);
