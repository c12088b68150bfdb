/*
 * Turns INI text into an ordered list of sections, each holding its key/value pairs in file order,
 * and answers lookups by name. hostIniOpen reads the whole file into memory, records a status, and
 * always passes the bytes on to hostIniParse, even when there are none, so it never returns null.
 * hostIniParse picks UTF-8 or Windows-1252 for the whole text, converts it to UTF-8 and then
 * splits it into lines. Duplicate sections and keys are all kept. The first one wins only because
 * hostIniReadString searches in order. Every result must be freed with hostIniClose.
 */
#include "host/hini.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "host/hfile.h"
#include "host/hstr.h"

namespace {

struct IniPair {
  std::string key, value;
};
struct IniSection {
  std::string name;
  std::vector<IniPair> pairs;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    // A lead byte at i needs extra more bytes, so i + extra must be below n. For example, n = 2, i
    // = 0 and extra = 2 fails, which rejects a sequence cut off at the end.
    if (n - i <= (size_t)extra) return false;
    for (int k = 1; k <= extra; k++) {
      unsigned char d = (unsigned char)s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Leads C0 and C1 are already refused, which rules out two-byte overlongs. This check catches
    // the three- and four-byte overlongs, the surrogates, and F4 leads that decode above U+10FFFF,
    // such as F4 90 80 80 giving 0x110000.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += (size_t)extra + 1;
  }
  return true;
}

// Windows-1252 bytes 0x80..0x9F; the five it leaves undefined map to the C1
// controls of the same number, as the system's own conversion does.
const uint16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string fromCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    // Bytes A0..FF keep their own code point, so only 80..9F go through the table. No result
    // reaches 0x10000, so each byte becomes one to three output bytes; for example, 0x80 becomes
    // U+20AC, written as E2 82 AC.
    uint32_t cp = c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : c;
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3F));
    } else {
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool sameName(const std::string& a, const char* b) { return hostCaseCompare(a.c_str(), b) == 0; }

}  // namespace

struct hostIni {
  std::vector<IniSection> sections;
};

hostIni* hostIniParse(const char* data, size_t size) {
  hostIni* ini = new hostIni;
  if (!data) return ini;
  std::string_view raw(data, size);
  std::string text;
  if (isUtf8(raw)) {
    // The mark is removed only after validation, because the mark is itself valid UTF-8.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    text.assign(raw);
  } else {
    text = fromCp1252(raw);
  }
  std::string_view rest(text);
  IniSection* current = nullptr;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline is still parsed.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // Without a ']' the rest of the line is the name. Anything after ']' is ignored, so "[ Video
      // ] x" names the section "Video".
      std::string_view name = trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      ini->sections.push_back({std::string(name), {}});
      current = &ini->sections.back();
      continue;
    }
    size_t eq = line.find('=');
    // Lines before the first section header and lines without '=' are dropped. The first '='
    // splits, so "a=b=c" gives key "a" and value "b=c".
    if (!current || eq == std::string_view::npos) continue;
    std::string_view value = trim(line.substr(eq + 1));
    // A lone quote character or mismatched quotes such as 'x" are kept as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    current->pairs.push_back({std::string(trim(line.substr(0, eq))), std::string(value)});
  }
  return ini;
}

hostIni* hostIniOpen(const char* path, int* status) {
  int st = HOST_INI_MISSING;
  std::string bytes;
  FILE* f = path ? hostFileOpen(path, "rb") : nullptr;
  if (f) {
    st = HOST_INI_OK;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
      // A file of exactly HOST_INI_MAX_BYTES is accepted. One byte more stops the reading, and the
      // bytes are cleared below, so the result has no sections.
      if (bytes.size() + n > HOST_INI_MAX_BYTES) {
        st = HOST_INI_TOO_LARGE;
        break;
      }
      bytes.append(buf, n);
    }
    if (st == HOST_INI_OK && ferror(f)) st = HOST_INI_UNREADABLE;
    fclose(f);
    if (st != HOST_INI_OK) bytes.clear();
  } else if (path) {
    char resolved[4096];
    std::error_code ec;
    // A file that could not be opened is looked for again, so that a file that exists but cannot
    // be read is told apart from one that is missing. The check uses the resolved path, or the raw
    // path when resolving gives nothing.
    if (!hostFileResolve(path, resolved, sizeof resolved) || !resolved[0])
      snprintf(resolved, sizeof resolved, "%s", path);
    if (std::filesystem::exists(resolved, ec)) st = HOST_INI_UNREADABLE;
  }
  if (status) *status = st;
  return hostIniParse(bytes.data(), bytes.size());
}

void hostIniClose(hostIni* ini) { delete ini; }

std::string hostIniReadString(const hostIni* ini, const char* section, const char* key,
                              const char* def) {
  if (ini && section && key) {
    for (const IniSection& s : ini->sections) {
      if (!sameName(s.name, section)) continue;
      for (const IniPair& p : s.pairs)
        if (sameName(p.key, key)) return p.value;
      // Only the first section with a matching name is searched. A key that sits only in a later
      // section of the same name gives the default.
      break;
    }
  }
  return def ? def : "";
}
