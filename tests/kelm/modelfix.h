// A scene with a recording game and a resource table over a scratch data
// directory: tests write ".mod" and ".bsp" files there and show them on
// objects.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kelm/klgobgm.h"
#include "scenefix.h"
#include "tests/support/scratch.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

class ModelTest : public SceneTest {
 protected:
  void SetUp() override {
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("mod"));
    std::filesystem::create_directories("data");
    ztSetLanguage(0);
    ztStartIoThread();
    ztInitResources();
    klModelInitHandlers();
    SceneTest::SetUp();
  }
  void TearDown() override {
    // Objects first (their instances), then every reference the test took.
    klSceneReset(scene);
    for (ztResourceRecord* r : held)
      while (r->refCount > 0) ztReleaseResource(r);
    ztInitResources();
    ztStopIoThread();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    leaveScratchDir();
  }
  void put(const std::string& file, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(mwSave("data/" + file, bytes)); }
  void putModel(const std::string& name, const mwModel& m) {
    put(name + ".mod", mwWriteModel(m));
    for (const mwTexture& t : m.textures)
      if (t.ext == ".tex" && !std::filesystem::exists("data/" + t.name + ".tex")) put(t.name + ".tex", {'T'});
  }
  // The record of a file, remembered so that TearDown drops its references.
  ztResourceRecord* record(const char* name, const char* ext) {
    ztResourceRecord* r = ztFindResource(name, ext);
    if (r) held.push_back(r);
    return r;
  }
  ztResourceRecord* entered(const char* name, const char* ext) {
    ztResourceRecord* r = ztFindResourceSlot(name, ext);
    if (r && r->name[0]) {
      held.push_back(r);
      return r;
    }
    return nullptr;
  }
  // An object showing a model, at the root of the scene.
  KLGOB* show(const char* gobName, const char* model) {
    KLGOB* gob = make(gobName);
    gob->model = klGobGMCreate(model);
    if (gob->model) held.push_back(gob->model->model);
    return gob;
  }
  void pumpAll() {
    for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
  }
  std::vector<ztResourceRecord*> held;
};
