#include "tools/sampledata.h"

#include "tools/fontwrite.h"
#include "tools/sampleupdate.h"
#include "tools/strwrite.h"
#include "zent/ztconfig.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

bool sdBuildSample(const std::string& stringsSource, std::vector<sdFile>* out, std::string* err) {
  std::vector<swEntry> strings;
  if (!swParse(stringsSource, &strings, err)) return false;
  // The start values of the video settings, software mixing off.
  const ztVideoSettings start = {640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0};
  char config[512];
  if (!ztFormatConfigScript(config, sizeof config, &start, 0)) {
    *err = "configuration script does not fit";
    return false;
  }
  *out = {
      {"data/font.tex", fwGlyphTexture()},
      {"scripts/font.lua", bytes(fwWidthScript(fwGlyphWidths(), 16, 16))},
      {"data/drel.str", swBuild(strings)},
      {"save/config.lua", bytes(config)},
      {"scripts/defaultconfig.lua", bytes(config)},
      {"update.ini", bytes(sdUpdaterTexts())},
  };
  return true;
}
