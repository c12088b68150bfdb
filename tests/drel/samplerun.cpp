/*
 * Runs the sample game under test on a driven clock. SetUp copies the sample data into a scratch
 * directory, routes the host clock to readClock and installs stepHook on the game's trace. start
 * then runs the game's own start-up and stops the I/O thread, and frames() moves the clock one
 * frame length before each game frame. The other helpers build on these: recorded key input,
 * walking the player between waypoints, fixture files, and reading objects and script values back.
 */
#include "samplerun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "drel/drelframe.h"
#include "drel/drellua.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/drelmode.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klquat.h"
#include "host/hclock.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tests/support/scratch.h"
#include "zent/ztgame.h"
#include "zent/ztio.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"

namespace fs = std::filesystem;

uint64_t SampleRun::ticks, SampleRun::autoStep, SampleRun::frameUs = SampleRun::kFrameUs;
const std::vector<fvector> SampleRun::kPastTheTable = {{0, -3, 0}, {0, 0, 0}};
std::function<void(const char*)> SampleRun::onStep;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

// Each read adds autoStep before returning, so with autoStep at 0 time moves only in frames(), and
// with 100 each read during a level change moves it 100 µs.
uint64_t readClock(void) { return SampleRun::ticks += SampleRun::autoStep; }

void stepHook(const char* step) {
  // The loading screen of a level change waits on the clock: it moves
  // at every read while the change runs.
  if (!strcmp(step, "level change")) SampleRun::autoStep = 100;
  // Play mode stops the per-read step, so frames in play advance by exactly frameUs.
  if (!strcmp(step, "play mode")) SampleRun::autoStep = 0;
  if (SampleRun::onStep) SampleRun::onStep(step);
}

}  // namespace

void SampleRun::SetUp() {
  setenv("DREL_HEADLESS", "1", 1);
  ASSERT_TRUE(enterScratchDir("samplerun"));
  // overwrite_existing makes the copy replace same-named files already present instead of failing.
  fs::copy(kSample, ".", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ticks = 1000000;
  autoStep = 0;
  frameUs = kFrameUs;
  hostClockOverride(readClock, 1000000);
  onStep = nullptr;
  drelSetGameTrace(stepHook);
}

void SampleRun::TearDown() {
  onStep = nullptr;
  // inited tells the shutdown whether start() ran.
  gameRunEnd(inited);   // after WinMain: what it leaves is taken down too
  leaveScratchDir();
}

void SampleRun::start(void) {
  gameRunInit();
  // Reads happen at once in the main thread: how many pump calls a load
  // takes then depends on nothing but the data, and the driven clock that
  // moves at every read during a level change gives every run the same
  // time. A loader thread would make it depend on how busy the machine is.
  ztStopIoThread();
  inited = true;
  ASSERT_NE(ztGetWindow(), nullptr);
  drelGameCommandLine("");
}

void SampleRun::frames(int n) {
  for (int i = 0; i < n; i++) {
    ticks += frameUs;
    drelGameFrame();
  }
}

bool SampleRun::startInLevel(int l) {
  start();
  // Clears the logo state so the new game is not held behind the logos.
  drelLogoState = DREL_LOGO_NONE;
  // For l = 2 this runs "drelNewGame(2, 0)".
  drelLuaDoString(("drelNewGame(" + std::to_string(l) + ", 0)").c_str());
  // Allows up to 10 frames to reach the level, then 5 more frames in it.
  const bool in = untilLevel(l, 10);
  frames(5);
  return in;
}

bool SampleRun::untilLevel(int l, int max) {
  for (int i = 0; i < max; i++) {
    // Checks before each frame, and once more after the loop, so a level reached on the last frame
    // still counts.
    if (number("Level.number") == l) return true;
    frames(1);
  }
  return number("Level.number") == l;
}

bool SampleRun::play(const Recording& recording) {
  // Only a return of 1 counts as accepted.
  return ztPlayBack(recording.bytes.data(), (int)recording.bytes.size()) == 1;
}

Recording SampleRun::held(std::initializer_list<int> keys, int n, float dt) {
  Recording r;
  for (int i = 0; i < n; i++) {
    // Each frame records one event per key at value 1.0, then the frame of length dt.
    for (int k : keys) r.event(k, 1.0f);
    r.frame(dt);
  }
  return r;
}

void SampleRun::press(int key) { hold({key}, 1); }

void SampleRun::removeHallWalkers() {
  drelLuaDoString("klGobDelete(grunt1) klGobDelete(grunt2) klGobDelete(doggen)");
}

void SampleRun::hold(std::initializer_list<int> keys, int n, float dt) {
  // The recording takes effect from the next frame, so frames(n) plays all n of its frames.
  ASSERT_TRUE(play(held(keys, n, dt)));
  frames(n);
}

KLGOB* SampleRun::named(const char* name) {
  KLGOB* g = klGobFromHandle(klGobFindByName(name));
  return g && !(g->flags & KLGOB_DELETED) ? g : nullptr;
}

bool SampleRun::walk(const std::vector<fvector>& points, int max) {
  const int forward = klGetCommandBinding(COM_FORWARD);
  for (const fvector& p : points) {
    for (int n = 0;; n++) {
      KLGOB* who = drelGetPlayerGob();
      if (!who) return false;
      const float dx = p.x - who->position.x, dy = p.y - who->position.y;
      // Within 0.3 units the waypoint counts as reached; comparing squares avoids a square root.
      if (dx * dx + dy * dy < 0.3f * 0.3f) break;
      // The reach check runs first, so a waypoint gets up to max + 1 presses.
      if (n > max) return false;
      // atan2(-dx, dy) gives yaw 0 for a target straight along +y and -pi/2 along +x; the turn is
      // the difference from the current yaw.
      QuatRotateZ(&who->orientation, std::atan2(-dx, dy) - QuatYaw(&who->orientation));
      press(forward);
    }
  }
  return true;
}

bool SampleRun::addFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const fs::path p(path);
  // Refuses empty paths, absolute paths and any ".." part, so the file stays inside the scratch
  // copy.
  if (p.empty() || p.is_absolute()) return false;
  for (const fs::path& part : p)
    if (part == "..") return false;
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  out.close();
  // Fails if creating the directories set ec or the stream is not good after close.
  return !ec && out.good();
}

bool SampleRun::addFile(const std::string& path, const std::string& text) {
  return addFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<KLGOB*> SampleRun::ofType(int type) {
  std::vector<KLGOB*> found;
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
    // Puts the slot's current generation in the high 16 bits and the slot in the low bits, so each
    // slot's live object resolves.
    KLGOB* g = klGobFromHandle(((klGobHandle)klGobHandleGetGeneration(slot) << 16) | (klGobHandle)slot);
    if (g && !(g->flags & KLGOB_DELETED) && drelGetGobType(g) == type) found.push_back(g);
  }
  return found;
}

double SampleRun::number(const char* expression) {
  // The expression is assigned to a global so its value can be read back through the C API.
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
