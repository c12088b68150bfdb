// The updater's patch library: applies a signed "DRELPTCH" patch to an
// installation directory, atomically, with progress through a callback.
//
// The file, all numbers little-endian:
//   header, 44 bytes:
//     0  "DRELPTCH"
//     8  u32 format, 1
//    12  u32 from-major, u32 from-minor   the installed version it applies to
//    20  u32 to-major,   u32 to-minor     the version it makes
//    28  u32 entry count
//    32  u32 table size, the bytes of all entries
//    36  u64 payload size, the bytes of the payload area
//   entries, each 104 bytes and its path:
//     u8 op (1 add, 2 replace, 3 delete), u8 payload kind (0 none,
//     1 stored, 2 zstd, 3 zstd patch-from the old file), u16 path length,
//     u32 permission bits (0 to 0777), u64 old size, old SHA-256 (32),
//     u64 new size, new SHA-256 (32), u64 payload offset, u64 payload
//     length (within the payload area), the path (relative, "/" between
//     its parts)
//   the payload area
//   the Ed25519 signature (64) over every byte before it.
// The file ends with the signature: header, table, payloads and signature
// make up its whole size.
//
// Results: 0 applied; 0x8000 refused before anything was written (command
// line, file, signature, format, paths); 0x8001 not for this installation
// (version, old files), or a failure after writing began, undone.
// Callback ids: 6 (file count in the pointer), then per file 7 (its path),
// 5 (progress in the pointer, 0x8000 = 100 %), 8; messages "PATCH: eptNNNN
// text" as 1 (a warning) or 3 (the application stops). Returns are ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : unsigned {
  DRELPATCH_APPLIED = 0,
  DRELPATCH_REFUSED = 0x8000,
  DRELPATCH_NOT_APPLIED = 0x8001,
};

enum { DP_ADD = 1, DP_REPLACE = 2, DP_DELETE = 3 };
enum { DP_NONE = 0, DP_STORED = 1, DP_ZSTD = 2, DP_DELTA = 3 };

constexpr size_t DP_HEADER_SIZE = 44;
constexpr size_t DP_ENTRY_SIZE = 104;
constexpr size_t DP_SIG_SIZE = 64;
constexpr uint32_t DP_MAX_ENTRIES = 100000;
constexpr uint32_t DP_MAX_PATH = 1024;
constexpr uint64_t DP_MAX_FILE = 1ull << 30;    // per file, old or new
constexpr uint64_t DP_MAX_PATCH = 2ull << 30;   // the patch file
constexpr uint32_t DP_MAX_VERSION = 999999999;  // nine digits

// The message codes ("PATCH: eptNNNN ..."); their texts are the
// [Patch<language>] keys of the same name.
enum {
  EPT_COMMAND_LINE = 1,   // not two quoted paths
  EPT_READ = 2,           // the patch file cannot be read
  EPT_SIGNATURE = 3,      // the signature does not hold
  EPT_FORMAT = 4,         // the file is not a patch of ours
  EPT_PATH = 5,           // a path the patch may not touch
  EPT_DIRECTORY = 6,      // the installation directory cannot be read
  EPT_VERSION = 7,        // for another version
  EPT_MISSING = 8,        // a file to change is missing
  EPT_CHANGED = 9,        // a file to change is not the one expected
  EPT_EXISTS = 10,        // a file to add is there already
  EPT_WRITE = 11,         // a new file cannot be written
  EPT_DECODE = 12,        // a new file does not decode to what was signed
  EPT_REPLACE = 13,       // a file cannot be put in place; undone
  EPT_JOURNAL = 14,       // the journal cannot be written
  EPT_UNDONE = 15,        // an interrupted update was undone
  EPT_UNDO_FAILED = 16,   // undoing failed; the journal stays
  EPT_LINK = 17,          // a link or special file on a path
};

typedef void* (*drelPatchCallback)(unsigned id, void* data);

struct drelPatchEntry {
  uint8_t op, kind;
  uint32_t mode;
  uint64_t oldSize, newSize;
  uint8_t oldHash[32], newHash[32];
  uint64_t payloadOffset, payloadLength;  // within the payload area
  std::string path;
};

struct drelPatchInfo {
  uint32_t fromMajor, fromMinor, toMajor, toMinor;
  size_t payloadStart;  // offset of the payload area in the file
  std::vector<drelPatchEntry> entries;
};

// What drelPatchApply32 checks against: the key that signs patches and the
// installed version. Until set, the built-in key and no version check.
struct drelPatchSettings {
  uint8_t publicKey[32];
  bool checkVersion;
  uint32_t major, minor;
};
void drelPatchConfigure(const drelPatchSettings* settings);  // null: the built-in settings
void drelPatchGetSettings(drelPatchSettings* out);           // the ones in force

// Applies the patch named by the command line "\"dir\" \"patch\"".
// wait is accepted for the caller's sake; the call always completes.
unsigned drelPatchApply32(const char* cmdline, drelPatchCallback callback, int wait);

// A journal left in dir by an interrupted application is finished or undone
// (as far as it had come). 0 nothing to do, 1 done, -1 failed (the journal
// stays). The callback may be null.
int drelPatchRecover(const char* dir, drelPatchCallback callback);
// 1 when dir holds a journal, so the installation is in the middle of an update.
int drelPatchJournalPresent(const char* dir);
constexpr const char* DP_JOURNAL = "update.journal";

// The container reader without the signature check: the format, every
// count, size, offset and path rule. 1 when the bytes are a patch; else 0
// with the message code in *ept.
int drelPatchParse(const uint8_t* data, size_t size, drelPatchInfo* info, int* ept);
// A path the patch may name: relative, "/"-separated parts without ".",
// "..", "\", control characters, our own suffixes or the journal's name.
bool drelPatchPathAllowed(const std::string& path);

// For tests: called after every file-system operation that writes, with
// its running number from 1.
void drelPatchSetOperationHook(void (*hook)(int n));
