// The game's ZIP archives: a directory of the entries compressed with the
// DCL implode method (10), sorted by name without regard to case, and the
// extraction of one entry with its CRC-32 checked. Only the end record in
// the last 22 bytes and the central directory are read. An entry whose
// compressed bytes do not lie inside the archive, or whose size is more than
// those bytes could ever decode to, is not kept.
#pragma once
#include <cstdint>
#include <cstdio>

typedef struct ztZipEntry {
  char* name;
  uint32_t dataOffset;  // where the compressed bytes start in the file
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t crc;
} ztZipEntry;

typedef struct ztZipArchive {
  FILE* file;
  ztZipEntry* entries;
  int32_t count;
} ztZipArchive;

ztZipArchive* ztZipOpen(const char* path);  // null when the file does not open
void ztZipClose(ztZipArchive* zip);
int ztZipFind(const ztZipArchive* zip, const char* name);  // entry index or -1
uint32_t ztZipEntrySize(const ztZipArchive* zip, int index);  // all ones when bad
// Fills buffer (the entry's uncompressed size); 1 when the stream decodes to
// exactly that many bytes and their CRC-32 matches, else 0. Reads only the
// entry's compressed bytes and writes only inside the buffer.
int ztZipExtract(ztZipArchive* zip, int index, void* buffer);
// The explode result of the last failed extraction on this thread, for tools.
const char* ztZipLastError(void);
