// The game logic over the real script host: a game scene and a GUI scene,
// the scene state started, and a few test-only script functions standing in
// for the game package (create, delete, setEvent, gobType), so that
// fixture scripts make and drive objects.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "drel/drelgob.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "scriptrig.h"

struct ztResourceRecord;

// The rows of a tab-separated table of the source tree (path relative to
// it), the comment lines (# first) before the header and the header left out.
std::vector<std::vector<std::string>> tableRows(const std::string& path);
// The bytes a block writer puts in a memory stream.
std::vector<uint8_t> memoryWrite(const std::function<void(klSaveStream*)>& write);

class GameRig : public ScriptRig {
 protected:
  KLSCENE* scene = nullptr;
  KLSCENE* gui = nullptr;

  void SetUp() override;
  void TearDown() override;

  // The game's frame for the game scene: flush, lists, the ground probe
  // when asked, update.
  void frame(bool probeGround = false);
  void run(const std::string& script);   // a script text, through the host
  void script(const char* fixture);       // tests/drel/scripts/<fixture>.lua
  KLGOB* gob(const char* global);          // the KLGOB a global holds, or null
  // An object made by the factory in the game scene.
  KLGOB* make(const char* name, int type, const char* model = nullptr, float p0 = 0, float p1 = 0, float p2 = 0,
              float p3 = 0);
  // Writes a model file into the game's data directory.
  static void putModel(const std::string& name, const std::vector<uint8_t>& bytes);
  // An object of the GUI scene with its own model, kept until TearDown.
  KLGOB* guiObject(const char* model);
  // Commands held (fired, at value 1) from now on, or let go.
  static void press(std::initializer_list<int> commands, bool on = true);
  static void release(std::initializer_list<int> commands) { press(commands, false); }
  std::vector<ztResourceRecord*> held;   // model records TearDown releases
};
