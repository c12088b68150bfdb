/*
 * Reads texts from the ini section and falls back to "$key$", so a missing key shows up on screen.
 * Message boxes are captioned with the Error text, and askYesNo is true only on Yes.
 */
#include "launcher/lntext.h"

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hini.h"

std::string lnTexts::get(const char* key) const {
  std::string missing = std::string("$") + key + "$";
  return hostIniReadString(ini_, section_.c_str(), key, missing.c_str());
}

void lnTexts::error(const std::string& text) const {
  fappMessageBox(text.c_str(), get("Error").c_str(), HOST_MB_OK | HOST_MB_ICONERROR);
}

bool lnTexts::askYesNo(const std::string& text) const {
  return fappMessageBox(text.c_str(), get("Error").c_str(),
                      HOST_MB_YESNO | HOST_MB_ICONWARNING | HOST_MB_DEFBUTTON2) == HOST_IDYES;
}
