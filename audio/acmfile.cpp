/*
 * Keeps open files in a table addressed by handles, each either plain, read straight through the
 * stream functions, or compressed, read through an acm decoder opened after an optional prefix
 * block. A compressed read decodes first and then copies any prefix bytes still owed over the
 * start of the buffer, so the prefix replaces the first decoded bytes one for one. Positions and
 * lengths of compressed files count decoded bytes: seeking forward decodes and drops bytes, and
 * seeking back restarts the decoder at the file's start.
 */
#include "audio/acmfile.h"

#include "audio/acm.h"
#include "audio/sound.h"
#include "host/hfile.h"
#include "host/hwinfile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

enum : uint32_t { ACM_ENTRY_USED = 0x1, ACM_ENTRY_COMPRESSED = 0x2 };
enum { ACM_PREFIX_MAGIC = 0x53464144 };  // "SFAD"

// A zeroed entry is a free slot. While prefix bytes remain, prefixCursor equals position, since
// acmFileRead advances both by the same count.
struct acmFileEntry {
  uint32_t flags;
  FILE *stream;
  acmDecoder *decoder;
  uint32_t prefixCursor, prefixLength;
  unsigned char *prefix;
  uint64_t length;  // bytes: a plain file's size, a compressed one's samples x 2
  uint32_t rate, channels;
  uint64_t position;  // bytes delivered so far
  uint64_t fileSize;
};

// Replaces the text after the last dot with "raw" and answers 0, so the file opens plain. The test
// keeps the new name and its terminator within ACM_NAME_MAX: for "song.acm" the dot is at 4, and 5
// + 4 = 9 fits. A name with no dot stays as it is.
static int acmDefaultHook(char *name) {
  char *dot = strrchr(name, '.');
  if (dot) {
    if (dot + 1 - name + sizeof "raw" <= ACM_NAME_MAX) strcpy(dot + 1, "raw");
    else name[0] = '\0';  // no room for the new name: nothing will open
  }
  return 0;
}

static const acmStreamFunctions kDefaultStream = {hostFileOpen, fclose, fread, fseek, fgets, acmDefaultHook};
static acmStreamFunctions acmStreamFuncs = kDefaultStream;

const acmStreamFunctions *acmGetStreamFunctions(void) { return &acmStreamFuncs; }
// Copies the whole table, so it also replaces a hook installed by acmFileInit.
void acmSetStreamFunctions(const acmStreamFunctions *f) { acmStreamFuncs = f ? *f : kDefaultStream; }

// Entry i has handle i + 1, so 0 is never a handle. Growing the vector can move entries, so a
// pointer from acmEntry holds only until the next open.
static std::vector<acmFileEntry> acmFiles;

static acmFileEntry *acmEntry(int handle) {
  if (handle < 1 || handle > (int)acmFiles.size()) return nullptr;
  acmFileEntry *e = &acmFiles[handle - 1];
  return (e->flags & ACM_ENTRY_USED) ? e : nullptr;
}

static int acmStreamRead(void *handle, void *buf, int count) {
  return (int)acmStreamFuncs.fread(buf, 1, (size_t)count, (FILE *)handle);
}

static bool acmReadBig32(FILE *f, uint32_t *v) {
  unsigned char b[4];
  if (acmStreamFuncs.fread(b, 1, 4, f) != 4) return false;
  *v = (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
  return true;
}

static void acmDropPrefix(acmFileEntry *e) {
  free(e->prefix);
  e->prefix = nullptr;
  e->prefixLength = e->prefixCursor = 0;
}

// Reads the prefix block, if any, and opens a decoder on what follows it;
// the file must be at its start. A prefix that claims more than the file
// holds fails (it is read whole). The decoder is not held to the file's
// size: a music file still being written plays what it holds, then the
// decoder's zeros up to the header's sample count.
static bool acmStartDecoding(acmFileEntry *e) {
  uint32_t magic = 0, n = 0;
  if (acmReadBig32(e->stream, &magic) && magic == ACM_PREFIX_MAGIC) {
    // The 8 bytes are the magic and this length word, so n can be at most what follows them.
    if (!acmReadBig32(e->stream, &n) || n > e->fileSize - 8) return false;
    // A restart after a backward seek finds the same length and reuses the buffer; at least 1 byte
    // is allocated, so an empty prefix still has a non-null buffer.
    if (n != e->prefixLength || !e->prefix) {
      acmDropPrefix(e);
      e->prefix = (unsigned char *)malloc(std::max<uint32_t>(n, 1));
      if (!e->prefix) return false;
    }
    e->prefixLength = n;
    e->prefixCursor = 0;
    if (acmStreamFuncs.fread(e->prefix, 1, n, e->stream) != n) return false;
  } else {
    // Without the magic, the decoder's header starts at byte 0, so the four bytes just read are
    // put back.
    acmDropPrefix(e);
    if (acmStreamFuncs.fseek(e->stream, 0, SEEK_SET) != 0) return false;
  }
  int channels, rate;
  uint32_t samples;
  e->decoder = acmOpen(acmStreamRead, e->stream, &channels, &rate, &samples);
  if (!e->decoder) return false;
  e->channels = (uint32_t)channels;
  e->rate = (uint32_t)rate;
  e->length = (uint64_t)samples * 2;
  e->position = 0;
  return true;
}

// Zeroing the entry clears ACM_ENTRY_USED, which frees the slot for the next open.
static void acmClear(acmFileEntry *e) {
  if (e->stream) acmStreamFuncs.fclose(e->stream);
  acmClose(e->decoder);
  acmDropPrefix(e);
  *e = acmFileEntry{};
}

void acmFileInit(acmCompressionHook hook) {
  acmFileShutdown();
  if (hook) acmStreamFuncs.isCompressed = hook;
  soundSetDefaultIoCallbacks(acmFileOpen, acmFileClose, acmFileRead, acmFileWrite, acmFileSeek,
                             acmFileTell, acmFileLength);
}

void acmFileShutdown() {
  for (acmFileEntry &e : acmFiles)
    if (e.flags & ACM_ENTRY_USED) acmClear(&e);
  acmFiles.clear();
  acmFiles.shrink_to_fit();
}

int acmFileOpen(const char *name, int flags) {
  // The length test leaves room for the terminator and for the hook's rewrite in copy.
  if (!name || strlen(name) >= ACM_NAME_MAX) return -1;
  char copy[ACM_NAME_MAX];
  strcpy(copy, name);
  int compressed = acmStreamFuncs.isCompressed ? acmStreamFuncs.isCompressed(copy) : 0;
  char mode[4] = "r";
  // For example, flags 0x8000 give "rb", and 0x2 | 0x4000 give "w+t", the longest mode, which
  // still fits mode's four bytes.
  if (flags & 0x1) strcpy(mode, "w");
  else if (flags & 0x2) strcpy(mode, "w+");
  if (flags & 0x4000) strcat(mode, "t");
  else if (flags & 0x8000) strcat(mode, "b");
  FILE *f = acmStreamFuncs.fopen(copy, mode);
  if (!f) return -1;

  long size = -1;
  // The size comes from the C library's fseek and ftell, not from the stream functions.
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    acmStreamFuncs.fclose(f);
    return -1;
  }
  size_t index = 0;
  while (index < acmFiles.size() && (acmFiles[index].flags & ACM_ENTRY_USED)) index++;
  if (index == acmFiles.size()) acmFiles.emplace_back();
  acmFileEntry *e = &acmFiles[index];
  e->flags = ACM_ENTRY_USED;
  e->stream = f;
  e->fileSize = (uint64_t)size;
  e->position = 0;
  if (!compressed) {
    e->length = (uint64_t)size;
  } else {
    e->flags |= ACM_ENTRY_COMPRESSED;
    if (!acmStartDecoding(e)) {  // not compressed audio: nothing is opened
      acmClear(e);
      return -1;
    }
  }
  return (int)index + 1;
}

int acmFileClose(int handle) {
  acmFileEntry *e = acmEntry(handle);
  if (!e) return -1;
  acmClear(e);
  return 0;
}

int acmFileRead(int handle, void *buf, unsigned count) {
  acmFileEntry *e = acmEntry(handle);
  if (!e || !buf) return 0;
  int want = (int)std::min<unsigned>(count, INT_MAX);
  int got;
  if (!(e->flags & ACM_ENTRY_COMPRESSED)) {
    got = (int)acmStreamFuncs.fread(buf, 1, (size_t)want, e->stream);
  } else {
    got = acmRead(e->decoder, buf, want);
    // For example, with a 6-byte prefix, a first read of 4 bytes gets prefix bytes 0 to 3, and a
    // second read's first 2 bytes get 4 and 5. The decoded bytes they cover are dropped but still
    // counted in position.
    if (e->prefixCursor < e->prefixLength && got > 0) {
      uint32_t n = std::min(e->prefixLength - e->prefixCursor, (uint32_t)got);
      memcpy(buf, e->prefix + e->prefixCursor, n);
      e->prefixCursor += n;
    }
  }
  e->position += (uint64_t)got;
  return got;
}

int acmFileWrite(int, const void *, unsigned) { return 0; }

// Reads and drops bytes up to the target, stopping at the end of the stream.
static void acmSkip(int handle, acmFileEntry *e, uint64_t target, unsigned piece) {
  unsigned char buf[4096];
  // piece must not exceed the 4096 bytes of buf. Each step goes through acmFileRead, so position
  // and the prefix advance as in a normal read.
  while (e->position < target) {
    unsigned n = (unsigned)std::min<uint64_t>(piece, target - e->position);
    if (acmFileRead(handle, buf, n) <= 0) break;
  }
}

long acmFileSeek(int handle, long offset, int whence) {
  acmFileEntry *e = acmEntry(handle);
  if (!e || whence < 0 || whence > 2) return -1;
  if (!(e->flags & ACM_ENTRY_COMPRESSED)) {
    if (acmStreamFuncs.fseek(e->stream, offset, whence) != 0) return -1;
    e->position = (uint64_t)ftell(e->stream);
    return (long)e->position;
  }
  // whence 2 counts from length, the header's sample count x 2.
  int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)e->position : (int64_t)e->length;
  int64_t target = base + offset;
  if (target < 0) return -1;
  // For example, at position 1000, a seek to 200 reopens the decoder and decodes 200 bytes again,
  // while a seek to 3000 decodes 2000 more. Past the end the decoder stops, so the returned
  // position can fall short of target.
  if ((uint64_t)target < e->position) {  // decode again from the start
    acmClose(e->decoder);
    e->decoder = nullptr;
    e->position = 0;
    if (acmStreamFuncs.fseek(e->stream, 0, SEEK_SET) != 0 || !acmStartDecoding(e)) {
      // The decoder is null now, and acmRead gives 0 for null, so later reads return nothing.
      e->length = 0;  // the file changed under us: it reads as empty now
      return 0;
    }
    acmSkip(handle, e, (uint64_t)target, 4096);
  } else {
    acmSkip(handle, e, (uint64_t)target, 1024);
  }
  return (long)e->position;
}

long acmFileTell(int handle) {
  acmFileEntry *e = acmEntry(handle);
  return e ? (long)e->position : -1;
}

long acmFileLength(int handle) {
  acmFileEntry *e = acmEntry(handle);
  return e ? (long)e->length : -1;
}
