// The INI reader over any bytes: every look-up ends, and a value read back
// is valid UTF-8 with no line break in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/hini.h"

static bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostIni* ini = hostIniParse(reinterpret_cast<const char*>(data), size);
  // Names taken from the input itself, so that look-ups find something.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string section = text.substr(0, text.find('\n') < 16 ? text.find('\n') : 16);
  if (!section.empty() && section[0] == '[') section = section.substr(1, section.find(']') - 1);
  const char* keys[] = {"k", "Title", "Major", ""};
  for (const char* key : keys) {
    std::string v = hostIniReadString(ini, section.c_str(), key, "d");
    if (!validUtf8(v) || v.find('\n') != std::string::npos) abort();
  }
  hostIniClose(ini);
  return 0;
}
