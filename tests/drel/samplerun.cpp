#include "samplerun.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "drel/drelframe.h"
#include "drel/drellua.h"
#include "host/hclock.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tests/support/scratch.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"

namespace fs = std::filesystem;

uint64_t SampleRun::ticks, SampleRun::autoStep;
std::function<void(const char*)> SampleRun::onStep;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

uint64_t readClock(void) { return SampleRun::ticks += SampleRun::autoStep; }

void stepHook(const char* step) {
  // The loading screen of a level change waits on the clock: it moves
  // at every read while the change runs.
  if (!strcmp(step, "level change")) SampleRun::autoStep = 100;
  if (!strcmp(step, "play mode")) SampleRun::autoStep = 0;
  if (SampleRun::onStep) SampleRun::onStep(step);
}

}  // namespace

void SampleRun::SetUp() {
  setenv("DREL_HEADLESS", "1", 1);
  ASSERT_TRUE(enterScratchDir("samplerun"));
  fs::copy(kSample, ".", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ticks = 1000000;
  autoStep = 0;
  hostClockOverride(readClock, 1000000);
  onStep = nullptr;
  drelSetGameTrace(stepHook);
}

void SampleRun::TearDown() {
  onStep = nullptr;
  gameRunEnd(inited);   // after WinMain: what it leaves is taken down too
  leaveScratchDir();
}

void SampleRun::start(void) {
  gameRunInit();
  inited = true;
  ASSERT_NE(ztGetWindow(), nullptr);
  drelGameCommandLine("");
}

void SampleRun::frames(int n) {
  for (int i = 0; i < n; i++) {
    ticks += kFrameUs;
    drelGameFrame();
  }
}

bool SampleRun::startInLevel(int l) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  drelLuaDoString(("drelNewGame(" + std::to_string(l) + ", 0)").c_str());
  const bool in = untilLevel(l, 10);
  frames(5);
  return in;
}

bool SampleRun::untilLevel(int l, int max) {
  for (int i = 0; i < max; i++) {
    if (number("Level.number") == l) return true;
    frames(1);
  }
  return number("Level.number") == l;
}

bool SampleRun::play(const Recording& recording) {
  return ztPlayBack(recording.bytes.data(), (int)recording.bytes.size()) == 1;
}

bool SampleRun::addFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const fs::path p(path);
  if (p.empty() || p.is_absolute()) return false;
  for (const fs::path& part : p)
    if (part == "..") return false;
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  out.close();
  return !ec && out.good();
}

bool SampleRun::addFile(const std::string& path, const std::string& text) {
  return addFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

double SampleRun::number(const char* expression) {
  drelLuaDoString((std::string("probe = ") + expression).c_str());
  lua_beginblock();
  double n = lua_getnumber(lua_getglobal("probe"));
  lua_endblock();
  return n;
}

std::string SampleRun::text(const char* global) {
  lua_beginblock();
  lua_Object o = lua_getglobal(global);
  std::string s = lua_isstring(o) ? lua_getstring(o) : "";
  lua_endblock();
  return s;
}

std::string SampleRun::scriptErrors(void) {
  std::string errors;
  for (int i = 0; const char* line = kluConsoleLine(i); i++)
    if (!strncmp(line, "lua:", 4)) errors += std::string(line) + "\n";
  return errors;
}
