/*
 * Reads a ZIP archive's end record and central directory into an array of the imploded entries
 * sorted case-blind by name, then extracts one entry at a time by streaming its compressed bytes
 * through hostExplode into the caller's buffer. ztZipFind binary-searches that array with the same
 * comparison readDirectory sorts by, so the two must change together. The Extraction callbacks cap
 * reads at the entry's compressed size and writes at its uncompressed size. Failed extractions
 * leave a message in a thread-local string that ztZipLastError returns.
 */
#include "zent/ztzip.h"

#include <algorithm>
#include <cstring>

#include "host/hcrc.h"
#include "host/hexplode.h"
#include "host/hfile.h"
#include "host/hstr.h"
#include "zent/ztbytes.h"
#include "zent/ztio.h"
#include "zent/ztmem.h"
#include "zent/ztstr.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
// The data offset adds the local header's fixed size to the local header offset, plus the name and
// extra lengths taken from the central record.
constexpr int kEndSize = 22;
constexpr int kCentralSize = 46;
constexpr int kLocalSize = 30;
constexpr int kNameMax = 128;  // names this long or longer are not used
constexpr int kImplode = 10;

thread_local const char* tLastError = "";


bool readAll(FILE* f, void* buf, size_t n) { return fread(buf, 1, n, f) == n; }

// Reads a variable field of the central record into a 128-byte buffer: a
// longer field keeps its first 127 bytes and the rest is skipped.
bool readField(FILE* f, uint32_t length, char buf[kNameMax]) {
  // A length of 200 keeps 127 bytes, ends them at buf[127] and seeks past the other 73; a length
  // of 5 keeps all 5.
  uint32_t keep = length < kNameMax ? length : kNameMax - 1;
  if (!readAll(f, buf, keep)) return false;
  buf[keep] = 0;
  return length == keep || fseek(f, static_cast<long>(length - keep), SEEK_CUR) == 0;
}

void readDirectory(ztZipArchive* zip) {
  FILE* f = zip->file;
  uint8_t end[kEndSize];
  if (fseek(f, -kEndSize, SEEK_END) != 0) return;
  const long endAt = ftell(f);
  if (endAt < 0 || !readAll(f, end, kEndSize)) return;
  if (ztReadU32(end) != kEndSignature) return;
  // Everything an entry claims must lie inside the archive: its records
  // between the directory's start and the end record, its bytes before the
  // end record.
  const uint64_t archiveEnd = static_cast<uint64_t>(endAt);
  uint32_t total = ztReadU16(end + 10);
  uint32_t directory = ztReadU32(end + 16);
  if (directory > archiveEnd) return;
  // Caps the count at the records that fit before the end record: a directory at 1000 with the end
  // record at 1460 allows at most 460 / 46 = 10.
  total = static_cast<uint32_t>(std::min<uint64_t>(total, (archiveEnd - directory) / kCentralSize));
  if (total == 0 || fseek(f, directory, SEEK_SET) != 0) return;
  // Sized for the capped total; skipped records leave zeroed slots past count.
  size_t bytes = total * sizeof(ztZipEntry);
  zip->entries = static_cast<ztZipEntry*>(ZT_ALLOC(bytes, 0));
  if (!zip->entries) return;
  std::memset(zip->entries, 0, bytes);

  uint8_t rec[kCentralSize];
  char name[kNameMax], skip[kNameMax];
  for (uint32_t read = 0; read < total; read++) {
    if (!readAll(f, rec, kCentralSize) || ztReadU32(rec) != kCentralSignature) break;
    uint32_t n = ztReadU16(rec + 28), e = ztReadU16(rec + 30), c = ztReadU16(rec + 32);
    // All three fields are read before any skip so that the file sits at the next record whichever
    // entry is dropped.
    if (!readField(f, n, name) || !readField(f, e, skip) || !readField(f, c, skip)) break;
    uint64_t data = uint64_t(ztReadU32(rec + 42)) + kLocalSize + n + e;
    // A name of 128 bytes or more would be cut short and could never match a lookup.
    if (ztReadU16(rec + 10) != kImplode || n >= kNameMax) continue;
    // Comparing the compressed size with archiveEnd - data avoids overflowing the sum; dataOffset
    // is only 32 bits wide.
    if (data > archiveEnd || data > UINT32_MAX || ztReadU32(rec + 20) > archiveEnd - data) continue;
    // A size its stream could never decode to would only cost the memory
    // of a buffer for it.
    if (ztReadU32(rec + 24) > hostExplodeMaxOutput(ztReadU32(rec + 20))) continue;
    ztZipEntry* entry = &zip->entries[zip->count];
    entry->name = ztStrDup(name, ZT_HERE);
    // Stops with the entries so far; count still covers exactly the named ones for ztZipClose.
    if (!entry->name) break;
    entry->dataOffset = static_cast<uint32_t>(data);
    entry->crc = ztReadU32(rec + 16);
    entry->compressedSize = ztReadU32(rec + 20);
    entry->uncompressedSize = ztReadU32(rec + 24);
    zip->count++;
  }
  // Stable, so that of two names differing only in case the first stored wins.
  std::stable_sort(zip->entries, zip->entries + zip->count, [](const ztZipEntry& a, const ztZipEntry& b) {
    return hostCaseCompare(a.name, b.name) < 0;
  });
}

struct Extraction {
  FILE* file;
  uint32_t compressedLeft;
  uint8_t* out;
  uint32_t outLeft;
};

size_t readEntry(void* user, uint8_t* buf, size_t size) {
  auto* x = static_cast<Extraction*>(user);
  ztIoYield();
  // Never hands the decoder more than the entry's own bytes, and 0 once they are used up.
  size_t n = std::min<size_t>(size, x->compressedLeft);
  n = fread(buf, 1, n, x->file);
  x->compressedLeft -= static_cast<uint32_t>(n);
  return n;
}

size_t writeEntry(void* user, const uint8_t* buf, size_t size) {
  auto* x = static_cast<Extraction*>(user);
  ztIoYield();
  // Caps output at what is left of the buffer, so nothing is written past the entry's uncompressed
  // size.
  size_t n = std::min<size_t>(size, x->outLeft);
  if (n == 0) return 0;  // a full buffer, perhaps none at all for an empty entry
  std::memcpy(x->out, buf, n);
  x->out += n;
  x->outLeft -= static_cast<uint32_t>(n);
  return n;
}

bool validIndex(const ztZipArchive* zip, int index) {
  return zip && index >= 0 && index < zip->count;
}

}  // namespace

ztZipArchive* ztZipOpen(const char* path) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) return nullptr;
  auto* zip = static_cast<ztZipArchive*>(ZT_ALLOC(sizeof(ztZipArchive), 0));
  if (!zip) {
    fclose(f);
    return nullptr;
  }
  zip->file = f;
  zip->entries = nullptr;
  zip->count = 0;
  // The archive is returned even when its directory can't be read; it then holds no entries and
  // every lookup fails.
  readDirectory(zip);
  return zip;
}

void ztZipClose(ztZipArchive* zip) {
  if (!zip) return;
  for (int i = 0; i < zip->count; i++) ZT_FREE(zip->entries[i].name);
  if (zip->entries) ZT_FREE(zip->entries);
  fclose(zip->file);
  ZT_FREE(zip);
}

int ztZipFind(const ztZipArchive* zip, const char* name) {
  if (!zip || zip->count == 0) return -1;
  const ztZipEntry* first = zip->entries;
  const ztZipEntry* last = first + zip->count;
  // With names equal but for case, lower_bound lands on the first, which the stable sort kept in
  // stored order.
  const ztZipEntry* it = std::lower_bound(first, last, name, [](const ztZipEntry& e, const char* key) {
    return hostCaseCompare(e.name, key) < 0;
  });
  if (it == last || hostCaseCompare(it->name, name) != 0) return -1;
  return static_cast<int>(it - first);
}

uint32_t ztZipEntrySize(const ztZipArchive* zip, int index) {
  return validIndex(zip, index) ? zip->entries[index].uncompressedSize : 0xffffffffu;
}

int ztZipExtract(ztZipArchive* zip, int index, void* buffer) {
  if (!validIndex(zip, index)) {
    tLastError = "no such entry";
    return 0;
  }
  const ztZipEntry* e = &zip->entries[index];
  if (fseek(zip->file, e->dataOffset, SEEK_SET) != 0) {
    tLastError = "entry lies outside the archive";
    return 0;
  }
  Extraction x{zip->file, e->compressedSize, static_cast<uint8_t*>(buffer), e->uncompressedSize};
  int r = hostExplode(readEntry, writeEntry, &x);
  // A clean decode that filled less than the buffer is still a failure, reported before any
  // explode error.
  if (r == HOST_EXPLODE_OK && x.outLeft != 0) {
    tLastError = "stream holds less data than the entry's size";
    return 0;
  }
  if (r != HOST_EXPLODE_OK) {
    tLastError = hostExplodeMessage(r);
    return 0;
  }
  // The CRC covers the whole buffer, which the check above has just shown is filled.
  if (hostCrc32(0, buffer, e->uncompressedSize) != e->crc) {
    tLastError = "CRC-32 mismatch";
    return 0;
  }
  return 1;
}

const char* ztZipLastError(void) { return tLastError; }
