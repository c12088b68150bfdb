/*
 * Keeps one selected string-table resource and the ten tag strings as file state. The record is
 * demanded from the resource system only on the first look-up after a selection, and the held flag
 * records that, so a later replacement or shutdown releases only a reference actually taken.
 * Look-ups fill 16-bit text and a voice name, tag markers are then expanded in place, and an 8-bit
 * copy keeps the low byte of each character.
 */
#include "drel/drelstr.h"

#include <cstring>

#include "kelm/klres.h"
#include "kelm/klstrtab.h"
#include "zent/ztgame.h"
#include "zent/ztres.h"

namespace {

ztResourceRecord* table;
bool held;   // the reference taken at the first look-up
char16_t drelStringTags[DREL_STRING_TAGS][DREL_STRING_TAG_LEN];

int lengthOf(const char16_t* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

// Returns null while no record is selected; the first call after a selection demands the resource
// once.
const klStringTable* current(void) {
  if (!table) return nullptr;
  if (!held) {
    ztDemandResource(table);
    held = true;
  }
  return (const klStringTable*)ztGetResource(table);
}

}  // namespace

void drelStringUseRecord(ztResourceRecord* r) {
  // Selecting the current record again changes nothing and keeps its reference.
  if (r == table) return;
  if (held) ztReleaseResource(table);
  table = r;
  held = false;
}

ztResourceRecord* drelStringGetRecord(void) { return table; }

void drelSetStringFile(const char* name) {
  drelStringUseRecord(name ? klResourceLookup(name, ".str") : nullptr);
}

void drelStringShutdown(void) { drelStringUseRecord(nullptr); }

void drelStringGetW(int id, int max, char16_t* text, char* voice) {
  char name[KL_STR_NAME + 1];
  // Outputs are emptied first, so with no table or an unknown id the caller still gets empty
  // strings.
  if (text && max > 0) text[0] = 0;
  if (voice) voice[0] = 0;
  const klStringTable* t = current();
  if (!t) return;
  klStringTableGet(t, id, text && max > 0 ? text : nullptr, max, voice ? name : nullptr);
  // Exactly DREL_VOICE_NAME bytes are copied from the look-up's name buffer, wherever its
  // terminator lies.
  if (voice) memcpy(voice, name, DREL_VOICE_NAME);
}

void drelStringApplyTags(char16_t* text, int max) {
  if (!text || max < 1) return;
  // cap characters fit before the terminator, which may sit at index cap at most.
  const int cap = max - 1;
  int i = 0;
  while (i < cap && text[i]) {
    if (text[i] != u'%') {
      i++;
      continue;
    }
    const char16_t next = text[i + 1];
    if (next >= u'0' && next <= u'9') {
      // Example with max 10 and tag 1 = "XY": "a%1b" has rest 1, tagFit 2 and restFit 1; the b
      // moves to index 3, XY is copied over "%1", giving "aXYb", and scanning resumes after the
      // tag, so a '%' inside a tag is never expanded. Both fits are clipped so the result never
      // passes index cap.
      const char16_t* tag = drelStringTags[next - u'0'];
      const int rest = lengthOf(text + i + 2);
      int tagFit = lengthOf(tag);
      if (tagFit > cap - i) tagFit = cap - i;
      int restFit = rest;
      if (restFit > cap - i - tagFit) restFit = cap - i - tagFit;
      memmove(text + i + tagFit, text + i + 2, sizeof(char16_t) * (size_t)restFit);
      memcpy(text + i, tag, sizeof(char16_t) * (size_t)tagFit);
      text[i + tagFit + restFit] = 0;
      i += tagFit;
    } else {
      // Any other '%' is removed by shifting the rest, terminator included, down one; a following
      // '%' is then stepped over, so "%%" leaves one '%', while "%x" leaves x to be scanned.
      memmove(text + i, text + i + 1, sizeof(char16_t) * (size_t)lengthOf(text + i));
      if (text[i] == u'%') i++;
    }
  }
}

void drelStringGetTagged(int id, int max, char16_t* text, char* voice) {
  drelStringGetW(id, max, text, voice);
  drelStringApplyTags(text, max);
}

void drelStringSetTagStrId(int tag, int id) {
  if (tag < 0 || tag >= DREL_STRING_TAGS) return;
  // A tag holds at most DREL_STRING_TAG_LEN - 1 characters; a failed look-up leaves it empty.
  drelStringGetW(id, DREL_STRING_TAG_LEN, drelStringTags[tag], nullptr);
}

void drelStringClearTags(void) { memset(drelStringTags, 0, sizeof drelStringTags); }

void drelStringGetA(int id, int max, char* out) {
  if (!out || max < 1) return;
  // Looks up at most 254 characters and keeps the low 8 bits of up to max - 1 of them: 0xE9 stays
  // 0xE9, 0x416 becomes 0x16.
  char16_t wide[255];
  drelStringGetW(id, 255, wide, nullptr);
  int n = 0;
  for (; n < max - 1 && wide[n]; n++) out[n] = (char)(wide[n] & 0xff);
  out[n] = 0;
}
