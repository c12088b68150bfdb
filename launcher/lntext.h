// The launcher's localised texts: the keys of [Launcher<language>] in
// update.ini, "$key$" for a key that is missing, and its message boxes,
// captioned with the Error text.
#pragma once
#include <string>

struct hostIni;

class lnTexts {
 public:
  lnTexts(const hostIni* ini, const std::string& language) : ini_(ini), section_("Launcher" + language) {}
  std::string get(const char* key) const;
  void error(const std::string& text) const;   // stop icon, OK
  bool askYesNo(const std::string& text) const;   // warning icon, No the default

 private:
  const hostIni* ini_;
  std::string section_;
};
