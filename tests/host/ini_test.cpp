// The INI reader: private-profile look-ups over a table of small files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/hini.h"

namespace {

// Parses the text from memory, reads one value with "<default>" as the fallback, and closes the
// reader. The fallback makes "no entry found" distinguishable from an entry whose value is empty.
// The result is held in a std::string before closing, so it does not depend on the reader's
// storage.
std::string lookUp(const std::string& file, const char* section, const char* key) {
  hostIni* ini = hostIniParse(file.data(), file.size());
  std::string v = hostIniReadString(ini, section, key, "<default>");
  hostIniClose(ini);
  return v;
}

TEST(HostIni, PrivateProfileRules) {
  // In each case, `want` is "<default>" exactly when the look-up must find no entry at all.
  const struct {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* want;
  } kCases[] = {
      {"plain", "[Version]\nMajor=1\n", "Version", "Major", "1"},
      {"CRLF", "[Version]\r\nMajor=1\r\nMinor=2\r\n", "Version", "Minor", "2"},
      {"section without case", "[LauncherENGLISH]\nPlay=Go\n", "launcherenglish", "Play", "Go"},
      {"key without case", "[s]\nTiTlE=T\n", "s", "TITLE", "T"},
      {"trimmed", "  [ s ]  \n \t key \t=  a value \t\n", "s", "key", "a value"},
      {"double quotes", "[s]\nk=\"  padded  \"\n", "s", "k", "  padded  "},
      {"single quotes", "[s]\nk='x'\n", "s", "k", "x"},
      {"only one pair", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
      {"unmatched quotes stay", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
      {"a lone quote stays", "[s]\nk=\"\n", "s", "k", "\""},
      {"empty value", "[s]\nk=\n", "s", "k", ""},
      {"value keeps '='", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"comment line", "[s]\n;k=1\n  ; k=2\nk=3\n", "s", "k", "3"},
      {"no inline comments", "[s]\nk=1 ; two\n", "s", "k", "1 ; two"},
      {"first key wins", "[s]\nk=1\nK=2\n", "s", "k", "1"},
      {"first section wins", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "b", "<default>"},
      {"missing key", "[s]\nk=1\n", "s", "x", "<default>"},
      {"missing section", "[s]\nk=1\n", "t", "k", "<default>"},
      {"pairs before any section", "k=1\n[s]\n", "", "k", "<default>"},
      {"line without '='", "[s]\nk\nk=2\n", "s", "k", "2"},
      {"no final line end", "[s]\nk=last", "s", "k", "last"},
      {"section without ']'", "[s\nk=1\n", "s", "k", "1"},
      {"UTF-8", "[s]\nk=Einstellungen \xC3\xBC\xE2\x82\xAC\n", "s", "k", "Einstellungen \xC3\xBC\xE2\x82\xAC"},
      {"byte-order mark", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "1"},
      {"Windows-1252", "[s]\nk=\xFC\x80\x9F\n", "s", "k", "\xC3\xBC\xE2\x82\xAC\xC5\xB8"},
      {"undefined 1252 byte", "[s]\nk=\x81\n", "s", "k", "\xC2\x81"},
      // One bad sequence anywhere makes the whole file Windows-1252.
      {"one bad byte decides", "[s]\nk=\xC3\xBC\n;\xFF\n", "s", "k", "\xC3\x83\xC2\xBC"},
      {"overlong is not UTF-8", "[s]\nk=\xC0\xAF\n", "s", "k", "\xC3\x80\xC2\xAF"},
      {"surrogate is not UTF-8", "[s]\nk=\xED\xA0\x80\n", "s", "k", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"cut sequence at the end", "[s]\nk=1\n\xE2\x82", "s", "k", "1"},
  };
  // The `what` text is streamed into the failure message, so a failing row names itself instead of
  // only showing two strings.
  for (const auto& c : kCases) EXPECT_EQ(lookUp(c.file, c.section, c.key), c.want) << c.what;
}

// Covers opening files from disk, with one check per open status. Every handle that Open returns,
// even after a failure, is passed to ReadString and Close.
TEST(HostIni, FilesAndTheirFailures) {
  int status = -1;
  // The status starts at -1, so each check proves that Open wrote it.
  hostIni* none = hostIniOpen("no-such.ini", &status);
  EXPECT_EQ(status, HOST_INI_MISSING);
  // A failed open still gives back something that ReadString answers with the default and that
  // Close accepts.
  EXPECT_EQ(hostIniReadString(none, "s", "k", "dflt"), "dflt");
  hostIniClose(none);

  FILE* f = fopen("Update.INI", "wb");
  fputs("[Version]\r\nMinor=7\r\n", f);
  fclose(f);
  // The file is written as "Update.INI" but opened with a backslash separator and in lower case,
  // so Open must match that spelling to the file.
  hostIni* ini = hostIniOpen(".\\update.ini", &status);   // the programs' spelling
  EXPECT_EQ(status, HOST_INI_OK);
  EXPECT_EQ(hostIniReadString(ini, "Version", "Minor", "0"), "7");
  EXPECT_EQ(hostIniReadString(ini, "Version", "Major", "1000"), "1000");
  // A null section with a null default yields an empty string, not a crash or a null.
  EXPECT_EQ(hostIniReadString(ini, nullptr, "Major", nullptr), "");
  hostIniClose(ini);

  f = fopen("big.ini", "wb");
  // The file is the 8-byte head plus HOST_INI_MAX_BYTES semicolons, so it passes the limit by 8
  // bytes. The whole file is refused even though `k=1` comes before the excess.
  std::string line = "[s]\nk=1\n" + std::string(HOST_INI_MAX_BYTES, ';');
  fwrite(line.data(), 1, line.size(), f);
  fclose(f);
  ini = hostIniOpen("big.ini", &status);
  EXPECT_EQ(status, HOST_INI_TOO_LARGE);
  EXPECT_EQ(hostIniReadString(ini, "s", "k", "d"), "d");
  hostIniClose(ini);

  // fopen can succeed on a directory where reading then fails, so this case reaches the
  // read-failure status rather than the missing-file status.
  ini = hostIniOpen(".", &status);   // a directory opens but does not read
  EXPECT_EQ(status, HOST_INI_UNREADABLE);
  hostIniClose(ini);
}

}  // namespace
