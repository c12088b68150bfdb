// Writes ".str" string tables for tests and the sample data: the header,
// the index sorted by id, the text area of zero-ended 16-bit texts and the
// name area of 16-byte voice-sound names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct swEntry {
  int32_t id = 0;
  std::u16string text;
  bool hasText = true;   // false: text offset -1
  std::string name;      // empty: name offset -1; longer than 16 is cut
};

// The entries are sorted by id (stable); version goes into the header.
std::vector<uint8_t> swBuild(std::vector<swEntry> entries, uint32_t version = 2);
// One line "id<TAB>name<TAB>text" a entry ("-" for no name), UTF-8 text
// with \n for a line break; empty lines and lines starting with '#' are
// skipped. False with the reason in err on a malformed line.
bool swParse(const std::string& source, std::vector<swEntry>* out, std::string* err);
bool swWrite(const std::string& path, const std::vector<uint8_t>& file);
