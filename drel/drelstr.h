// The game's numbered texts: one string table selected by name, looked up
// as 16-bit text with its voice-sound name, with the ten tag strings put in
// for their markers ("%0" to "%9"), and as the 8-bit copy the platform's
// messages use (drelStringGetA, declared with the platform's calls).
#pragma once

struct ztResourceRecord;

enum { DREL_STRING_TAGS = 10, DREL_STRING_TAG_LEN = 40, DREL_VOICE_NAME = 17 };

// The table becomes name + ".str"; a name without such a file leaves no
// table, and every look-up then gives empty texts.
void drelSetStringFile(const char* name);
// The same with the record itself (null: none); the table it replaces is
// released.
void drelStringUseRecord(ztResourceRecord* r);
ztResourceRecord* drelStringGetRecord(void);
void drelStringShutdown(void);   // releases the table

// At most max - 1 characters and a zero into text (when given and max is
// at least 1), the voice name into voice (DREL_VOICE_NAME bytes, when
// given); both empty for an unknown id.
void drelStringGetW(int id, int max, char16_t* text, char* voice);
void drelStringGetTagged(int id, int max, char16_t* text, char* voice);
// Puts the tags into a terminated text held in max characters.
void drelStringApplyTags(char16_t* text, int max);
// Tag n (0 to 9; others ignored) becomes the text of id, at most 39 characters.
void drelStringSetTagStrId(int tag, int id);
void drelStringClearTags(void);
