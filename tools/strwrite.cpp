/*
 * Builds .str string tables: swParse turns tab-separated source lines into entries with 16-bit
 * text, swBuild sorts them and lays out the file, and swWrite saves it. The file is a 24-byte
 * header, one 12-byte index record per entry (id, text offset, name offset), then the text area
 * and the name area; record offsets count from the start of their area.
 */
#include "tools/strwrite.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
}

void append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

// UTF-8 to 16-bit codes (the basic plane only); false on a bad sequence.
bool decodeUtf8(const std::string& s, std::u16string* out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    uint32_t code;
    int more;
    if (c < 0x80) code = c, more = 0;
    else if ((c & 0xE0) == 0xC0) code = c & 0x1F, more = 1;
    else if ((c & 0xF0) == 0xE0) code = c & 0x0F, more = 2;
    else return false;
    // Rejects a sequence cut off by the end: a three-byte lead with only one byte after it has i +
    // 2 >= size.
    if (more && i + more >= s.size()) return false;
    for (int k = 1; k <= more; k++) {
      unsigned char d = (unsigned char)s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      code = code << 6 | (d & 0x3F);
    }
    i += 1 + more;
    out->push_back((char16_t)code);
  }
  return true;
}

}  // namespace

std::vector<uint8_t> swBuild(std::vector<swEntry> entries, uint32_t version) {
  // Stable, so entries with the same id keep their source order.
  std::stable_sort(entries.begin(), entries.end(), [](const swEntry& a, const swEntry& b) { return a.id < b.id; });
  std::vector<uint8_t> text, names;
  std::vector<uint8_t> out(24 + 12 * entries.size());
  put32(out, 0, 2003);
  put32(out, 4, version);
  out[8] = (uint8_t)entries.size();
  out[9] = (uint8_t)(entries.size() >> 8);
  for (size_t i = 0; i < entries.size(); i++) {
    const swEntry& e = entries[i];
    size_t at = 24 + 12 * i;
    put32(out, at, (uint32_t)e.id);
    // The offset is the text area's size so far; a three-code text takes eight bytes with its
    // zero, so the next text starts 8 later.
    put32(out, at + 4, e.hasText ? (uint32_t)text.size() : 0xFFFFFFFFu);
    if (e.hasText) {
      for (char16_t c : e.text) append16(text, (uint16_t)c);
      append16(text, 0);
    }
    put32(out, at + 8, e.name.empty() ? 0xFFFFFFFFu : (uint32_t)names.size());
    if (!e.name.empty()) {
      // Names are cut or zero-padded to exactly 16 bytes, so name offsets step by 16 and a
      // full-length name has no closing zero.
      std::string n = e.name.substr(0, 16);
      n.resize(16, '\0');
      names.insert(names.end(), n.begin(), n.end());
    }
  }
  put32(out, 12, 24);
  // Offsets 16 and 20 hold where the text and name areas start in the file: with two entries the
  // text starts at 24 + 24 = 48.
  put32(out, 16, (uint32_t)out.size());
  put32(out, 20, (uint32_t)(out.size() + text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

bool swParse(const std::string& source, std::vector<swEntry>* out, std::string* err) {
  std::istringstream in(source);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab1 = line.find('\t'), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    char* end = nullptr;
    long id = tab1 == std::string::npos ? 0 : strtol(line.c_str(), &end, 10);
    // strtol must stop exactly at the first tab, so an empty or non-numeric id fails; with no
    // first tab, end stays null and tab2 is npos.
    if (tab2 == std::string::npos || end != line.c_str() + tab1) {
      *err = "line " + std::to_string(number) + ": expected id<TAB>name<TAB>text";
      return false;
    }
    swEntry e;
    e.id = (int32_t)id;
    e.name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (e.name == "-") e.name.clear();
    std::string text = line.substr(tab2 + 1);
    // Only the two characters backslash and n become a line break; the search restarts from the
    // text's start after each replacement.
    for (size_t p; (p = text.find("\\n")) != std::string::npos;) text.replace(p, 2, 1, '\n');
    if (!decodeUtf8(text, &e.text)) {
      *err = "line " + std::to_string(number) + ": text is not UTF-8";
      return false;
    }
    out->push_back(e);
  }
  return true;
}

bool swWrite(const std::string& path, const std::vector<uint8_t>& file) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  return fclose(f) == 0 && ok;
}
