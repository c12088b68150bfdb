/*
 * Loads ".str" resources into tables of numbered texts and names, and looks entries up by id. The
 * load handler reads the 24-byte header and turns its three offsets into pointers into the file's
 * own bytes. checkTable walks every entry before a table is allocated, and the table keeps
 * pointing into r->data without copying anything. Lookups then read straight from those bytes and
 * rely on what the check proved: ids in order, every text ending inside the file, every name
 * inside it.
 */
#include "kelm/klstrtab.h"

#include <algorithm>
#include <cstring>

#include "kelm/klres.h"
#include "zent/ztbytes.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

// An entry is 12 bytes: the id at 0, the text offset at 4 and the name offset at 8, each read as a
// 32-bit value.
const uint8_t* entry(const klStringTable* t, uint32_t i) { return t->index + (size_t)i * KL_STR_ENTRY; }

// The reason the table is not usable, or null.
const char* checkTable(const klStringTable* t) {
  size_t size = t->size;
  size_t index = (size_t)(t->index - t->data), text = (size_t)(t->text - t->data),
         names = (size_t)(t->names - t->data);
  // Dividing the bytes after the index by the entry size, instead of multiplying count by it,
  // keeps the test free of overflow.
  if (index > size || (size - index) / KL_STR_ENTRY < t->count) return "index outside the file";
  if (text > size || names > size) return "text or name area outside the file";
  for (uint32_t i = 0; i < t->count; i++) {
    const uint8_t* e = entry(t, i);
    if (i > 0) {
      // Ids are compared by their 32-bit difference, so the whole range
      // must fit in one.
      int64_t step = (int64_t)ztReadI32(e) - ztReadI32(entry(t, i - 1));
      // Equal ids pass, since a step of 0 is allowed. Ids -2000000000 and 2000000000 are
      // 4000000000 apart; their 32-bit difference would wrap negative and mislead the search, so
      // such a file is rejected.
      int64_t range = (int64_t)ztReadI32(e) - ztReadI32(entry(t, 0));
      if (step < 0) return "index not sorted by id";
      if (range > INT32_MAX) return "ids too far apart";
    }
    int32_t to = ztReadI32(e + 4), no = ztReadI32(e + 8);
    if (to < -1 || no < -1) return "negative offset";
    if (to >= 0) {
      // A text is a run of 16-bit codes ending in a zero code. The scan must find that zero with
      // two whole bytes before the end of the file.
      size_t at = text + (size_t)to;
      while (at + 2 <= size && ztReadU16(t->data + at)) at += 2;
      if (at + 2 > size) return "text runs past the end of the file";
    }
    if (no >= 0) {
      size_t at = names + (size_t)no;
      if (at > size) return "name outside the file";
      size_t room = std::min(size - at, (size_t)KL_STR_NAME);
      // A name with 16 bytes of room needs no zero, because lookups copy at most 16 bytes. With
      // less room, a zero must appear within it.
      if (room < KL_STR_NAME && !memchr(t->data + at, 0, room)) return "name runs past the end of the file";
    }
  }
  return nullptr;
}

}  // namespace

void klStringTableInit(void) { ztSetResourceHandlers(ZT_RES_STRINGS, klStringTableLoad, nullptr); }

void klStringTableLoad(ztResourceRecord* r) {
  const auto* data = (const uint8_t*)r->data;
  r->object = nullptr;
  if (!data || r->size < KL_STR_HEADER) return klResourceReject(r, ".str", "shorter than its header");
  if (ztReadU32(data) != KL_STR_MAGIC) return klResourceReject(r, ".str", "not a string table");
  if (ztReadU32(data + 4) != KL_STR_VERSION) return klResourceReject(r, ".str", "not version 2");
  klStringTable t = {data, nullptr, nullptr, nullptr, ztReadU16(data + 8), r->size};
  uint32_t offsets[3] = {ztReadU32(data + 12), ztReadU32(data + 16), ztReadU32(data + 20)};
  for (uint32_t o : offsets)
    if (o > r->size) return klResourceReject(r, ".str", "offset outside the file");
  t.index = data + offsets[0];
  t.text = data + offsets[1];
  t.names = data + offsets[2];
  if (const char* why = checkTable(&t)) return klResourceReject(r, ".str", why);
  auto* table = (klStringTable*)ZT_ALLOC(sizeof t, r->name);
  if (!table) return klResourceReject(r, ".str", "out of memory");
  *table = t;
  r->object = table;
}

int klStringTableGet(const klStringTable* t, int32_t id, char16_t* text, int max, char name[KL_STR_NAME + 1]) {
  // The outputs are emptied first, so a miss or a null table leaves empty strings.
  if (text && max > 0) text[0] = 0;
  if (name) name[0] = 0;
  if (!t) return 0;
  uint32_t lo = 0, hi = t->count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    // For an id that is in the table, the load check makes its difference to every entry fit in 32
    // bits, so the sign leads the search to it. For an absent id the sign may lead anywhere, but
    // there is nothing to find.
    int32_t diff = (int32_t)((uint32_t)ztReadI32(entry(t, mid)) - (uint32_t)id);
    if (diff == 0) {
      const uint8_t* e = entry(t, mid);
      int32_t to = ztReadI32(e + 4), no = ztReadI32(e + 8);
      if (to >= 0 && text && max > 0) {
        const uint8_t* p = t->text + to;
        int n = 0;
        for (; n < max - 1 && ztReadU16(p + 2 * n); n++) text[n] = (char16_t)ztReadU16(p + 2 * n);
        text[n] = 0;
      }
      if (no >= 0 && name) {
        size_t n = std::min(t->size - (size_t)(t->names + no - t->data), (size_t)KL_STR_NAME);
        memcpy(name, t->names + no, n);
        name[n] = 0;
      }
      return 1;
    }
    if (diff < 0) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}
