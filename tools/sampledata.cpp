/*
 * Builds every file of the sample game in memory from a source directory. It turns drel.txt into
 * the string table and gathers the six scripts and the dialog font's widths into one archive. It
 * formats the start video settings into a configuration script, which is stored under two paths.
 * It also writes update.ini, followed by the updater's texts, and builds three archives. The
 * result is a list of relative paths with their bytes, which the caller writes out.
 */
#include "tools/sampledata.h"

#include <fstream>
#include <iterator>

#include "tools/fontwrite.h"
#include "tools/samplegame.h"
#include "tools/sampleupdate.h"
#include "tools/strwrite.h"
#include "tools/zipwrite.h"
#include "zent/ztconfig.h"

namespace {

// Copies the characters without a terminator; bytes(config) first turns the buffer into a string
// that ends at its first null.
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

// The game's scripts, from the source directory's scripts/.
const char* const kScripts[] = {"drel", "local", "menu", "tex", "defaultopt", "defaultkeys"};

// The whole file is read as binary. It fails only when the file cannot be opened or a read error
// occurs; an empty file succeeds with empty text.
bool readText(const std::string& path, std::string* text, std::string* err) {
  std::ifstream in(path, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || !in.is_open()) {
    *err = path + ": cannot read";
    return false;
  }
  return true;
}

// Entries keep their order. Each one's stream is set from zipwImplodeNear of its bytes before the
// archive is built.
std::vector<uint8_t> archive(const std::vector<sgEntry>& entries) {
  std::vector<zipwEntry> z;
  for (const sgEntry& e : entries) {
    z.push_back(zipwFile(e.name, e.bytes));
    z.back().stream = zipwImplodeNear(e.bytes);
  }
  return zipwBuild(z);
}

}  // namespace

// Stops at the first failure with err set. *out is assigned only at the end, so on failure it
// keeps whatever it held before.
bool sdBuildSample(const std::string& sourceDir, std::vector<sdFile>* out, std::string* err) {
  std::string stringsSource;
  if (!readText(sourceDir + "/drel.txt", &stringsSource, err)) return false;
  std::vector<swEntry> strings;
  if (!swParse(stringsSource, &strings, err)) {
    *err = sourceDir + "/drel.txt: " + *err;
    return false;
  }
  std::vector<sgEntry> scripts;
  // The archive holds the scripts in the order of kScripts, and dialogfont.lua is appended after
  // them.
  for (const char* name : kScripts) {
    std::string text;
    if (!readText(sourceDir + "/scripts/" + name + ".lua", &text, err)) return false;
    scripts.push_back({std::string(name) + ".lua", bytes(text)});
  }
  scripts.push_back({"dialogfont.lua", bytes(sgDialogFontWidths())});
  // The start values of the video settings, software mixing off.
  const ztVideoSettings start = {640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0};
  // ztFormatConfigScript returns false when the script does not fit these 512 bytes.
  char config[512];
  if (!ztFormatConfigScript(config, sizeof config, &start, 0)) {
    *err = "configuration script does not fit";
    return false;
  }
  *out = {
      {"data/font.tex", sgTextFontTexture()},
      {"scripts/font.lua", bytes(sgTextFontWidths())},
      {"data/drel.str", swBuild(strings)},
      {"save/config.lua", bytes(config)},
      {"scripts/defaultconfig.lua", bytes(config)},
      {"update.ini", bytes(kUpdateIni + std::string("\r\n") + sdUpdaterTexts())},
      {"data/scripts.zip", archive(scripts)},
      {"data/base.zip", archive(sgBaseArchive())},
      {"data/sounds.zip", archive(sgSoundArchive())},
  };
  return true;
}
