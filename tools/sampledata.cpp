#include "tools/sampledata.h"

#include "tools/fontwrite.h"
#include "tools/sampleupdate.h"
#include "tools/strwrite.h"
#include "zent/ztconfig.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The installation's texts: its version and the launcher's English section.
const char kUpdateIni[] =
    "[Version]\r\n"
    "Major=1\r\n"
    "Minor=0\r\n"
    "\r\n"
    "[LauncherEnglish]\r\n"
    "Title=DREL Launcher\r\n"
    "General=General\r\n"
    "Advanced=Advanced\r\n"
    "VidSettings=Video Settings\r\n"
    "DriverInfo=Driver Info\r\n"
    "GetUpdate=Get Update\r\n"
    "TestSettings=Test Settings\r\n"
    "Play=Play DREL\r\n"
    "Exit=Exit\r\n"
    "GetInfo=Get Info\r\n"
    "Driver=Driver\r\n"
    "Resolution=Resolution\r\n"
    "TexQuality=Texture Quality\r\n"
    "ColorDepth=Color Depth\r\n"
    "Filtering=Filtering\r\n"
    "Mipmap=Mipmap\r\n"
    "FullScreen=Full Screen\r\n"
    "HardwareTL=Hardware T&&L\r\n"
    "DisabelSound=Disable 3D Sound Acceleration\r\n"
    "UseDirectX=Set Video Modes Directly\r\n"
    "FilterNone=None\r\n"
    "FilterBi=Bilinear\r\n"
    "FilterTri=Trilinear\r\n"
    "Error=DREL Launcher\r\n"
    "BadDirectX=The display cannot be used: no display modes can be set.\r\n"
    "InvalidConfigFile=The settings file save/config.lua has no video line; the defaults are shown.\r\n"
    "NoReadConfig=The settings file save/config.lua cannot be read.\r\n"
    "NoDisplayModes=Choose a driver and a resolution first.\r\n"
    "DriverLoadFailed=The chosen driver could not be loaded. Use it anyway?\r\n"
    "NoWriteConfig=The settings file save/config.lua cannot be written.\r\n"
    "ExecuteError=The game could not be started.\r\n"
    "UpdateError=The updater could not be started.\r\n"
    "DriverLoadError=Driver failed to load\r\n"
    "Extensions=Extensions:\r\n"
    "DDFailure=The display cannot be opened.\r\n"
    "NoDrivers=No OpenGL driver was found.\r\n"
    "UnableLoadDriver=The driver cannot be loaded.\r\n";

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
      {"update.ini", bytes(kUpdateIni + std::string("\r\n") + sdUpdaterTexts())},
  };
  return true;
}
