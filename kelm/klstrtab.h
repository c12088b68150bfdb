// String tables (".str", resource type 5): numbered 16-bit texts, each with
// an optional voice-sound name of up to 16 characters. The post-load
// handler checks the whole file (header, index order, every text ending
// inside the file, every name inside it) before it becomes a table; a file
// of another kind or version, or a damaged one, is rejected with a message
// that names it.
#pragma once
#include <cstdint>

struct ztResourceRecord;

enum { KL_STR_MAGIC = 2003, KL_STR_VERSION = 2, KL_STR_HEADER = 24, KL_STR_ENTRY = 12, KL_STR_NAME = 16 };

// The resource object: pointers into the record's file bytes.
typedef struct klStringTable {
  const uint8_t* data;
  const uint8_t* index;   // count entries of id, text offset, name offset
  const uint8_t* text;    // text offsets count from here
  const uint8_t* names;   // name offsets count from here
  uint32_t count;
  uint32_t size;          // bytes of data
} klStringTable;

void klStringTableInit(void);   // registers the handler of type 5
void klStringTableLoad(ztResourceRecord* r);

// The entry of id by binary search: its text (at most max - 1 codes and a
// zero; empty without text) and its name (at most 16 characters and a zero;
// empty without name). 0 when the table has no such id.
int klStringTableGet(const klStringTable* t, int32_t id, char16_t* text, int max, char name[KL_STR_NAME + 1]);
