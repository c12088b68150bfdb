// INI files with the Windows private-profile semantics that the launcher and
// the updater rely on: section and key names match without regard to (ASCII)
// case, the first matching section and the first matching key in it win, names
// and values are trimmed of blanks and tabs, one pair of matching quotes ('...'
// or "...") around a value is removed, lines whose first non-blank is ';' are
// comments, lines end in CRLF or LF. A file that is valid UTF-8 throughout is
// read as UTF-8 (a leading byte-order mark dropped); any other file is
// Windows-1252. Every text comes back as UTF-8. A missing key, section or file
// gives the caller's default.
#pragma once
#include <cstddef>
#include <string>

struct hostIni;

enum {
  HOST_INI_OK = 0,
  HOST_INI_MISSING = 1,      // no such file: every read gives its default
  HOST_INI_UNREADABLE = 2,   // it exists but cannot be read
  HOST_INI_TOO_LARGE = 3,    // over HOST_INI_MAX_BYTES: not read at all
};
enum { HOST_INI_MAX_BYTES = 1 << 20 };

// Reads the file at path (a relative Windows-style path resolves as
// hostFileOpen does). Never null; status (may be null) says what was read.
hostIni* hostIniOpen(const char* path, int* status);
// The same over bytes in memory.
hostIni* hostIniParse(const char* data, size_t size);
void hostIniClose(hostIni* ini);

std::string hostIniReadString(const hostIni* ini, const char* section, const char* key,
                              const char* def);
