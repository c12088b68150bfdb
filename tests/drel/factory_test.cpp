// The object factory over the rows of drel/tables/factory_setups.tsv that
// core and the kinds set up, the kinds registry, and the star field from ".sta"
// files written by tools/stawrite against numbers worked out in Python
// (tests/drel/stars).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "gamerig.h"
#include "glwindow.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobgm.h"
#include "kelm/kllight.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "tools/modwrite.h"
#include "tools/stawrite.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

// Reads a tab-separated table under DREL_SOURCE_DIR into rows of cells. A missing file gives no
// rows. std::getline yields no cell after a final tab, so a line "a\t" gives one cell, not two.
std::vector<std::vector<std::string>> tsv(const std::string& path) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/" + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The header is skipped so that rows[i] is the table's i-th data row, which is the index that
  // drelFactoryRange::row uses below.
  std::getline(f, line);   // the header
  while (std::getline(f, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Builds objects through GameRig with three cube models and a crate texture on disk, so set-ups
// that load those names find files.
class Factory : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    openGLWindow(64, 48);   // the star field binds its texture
    // Each setup below asks for one of these names: type 575 expects "ladderspot" and type 900
    // expects "chunk00". A name with no file, such as "checkpoint", leaves the object without a
    // model.
    for (const char* name : {"crate", "ladderspot", "chunk00"}) putModel(name, mwWriteModel(mwCube()));
    put("data/crate.tex", "T");
  }
  // Gives an empty string when either link is null, so a comparison fails instead of dereferencing
  // null.
  static std::string modelOf(KLGOB* g) { return g->model && g->model->model ? g->model->model->name : ""; }
  // Overwrites data/stars.sta on each call, so each case reads only its own bytes.
  void putStars(const std::vector<uint8_t>& bytes) {
    std::ofstream("data/stars.sta", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            (std::streamsize)bytes.size());
  }
  // Gives -1 when no object or emitter was made, which no case expects. The sky is deleted and a
  // frame is run before returning, so the next call makes a fresh one.
  int starCount() {
    KLGOB* g = make("sky", OBJ_STARS);
    int n = g && g->emitter ? g->emitter->liveCount : -1;
    klGobDelete(g);
    frame();
    return n;
  }
};

// Every type range of the table has its set-up; only the last row, for any
// other type, has none and makes a plain object.
TEST_F(Factory, EveryTypeOfTheTableHasItsSetUp) {
  auto rows = tsv("drel/tables/factory_setups.tsv");
  ASSERT_EQ(rows.size(), (size_t)DREL_FACTORY_ROWS);
  // The catch-all row is the last one; its index also equals the number of rows before it.
  const int otherRow = DREL_FACTORY_ROWS - 1;
  ASSERT_EQ(rows[otherRow][0], "any other type");
  std::set<int> rowsWithRanges;
  for (const drelFactoryRange& r : drelFactoryRanges) {
    // The generated ranges start where the table's types cell does.
    bool firstOfRow = &r == drelFactoryRanges || (&r)[-1].row != r.row;
    // A cell starting with "the " names its types in words, so only numeric cells are checked. For
    // example, a cell "250, 252" must begin with "250" for a row whose first range starts at 250.
    if (firstOfRow && rows[r.row][0].rfind("the ", 0) != 0) {
      EXPECT_EQ(rows[r.row][0].rfind(std::to_string(r.first), 0), 0u) << rows[r.row][0];
    }
    rowsWithRanges.insert(r.row);
    // Ranges are inclusive, so for first 250 and last 252 all three types must have a set-up.
    for (int type = r.first; type <= r.last; type++) EXPECT_NE(drelKindsFindSetup(type), nullptr) << type;
  }
  // Together with the next check, a set of size otherRow that lacks otherRow means each row before
  // the catch-all has at least one range.
  EXPECT_EQ(rowsWithRanges.size(), (size_t)otherRow);
  EXPECT_EQ(rowsWithRanges.count(otherRow), 0u);
  // No range covers 7777, so the object has no class and loads no model even though "crate"
  // exists; the record still keeps the requested name.
  KLGOB* plain = make("plain", 7777, "crate");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(drelGetGobType(plain), 7777);
  EXPECT_EQ(drelGobClassId(plain), GOBCLASS_NONE);
  EXPECT_EQ(plain->model, nullptr);
  EXPECT_STREQ(plain->record->modelName, "crate");
  KLGOB* kurt = make("kurt", OBJ_KURT);
  EXPECT_EQ(drelGetGobType(kurt), 100);
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
}

TEST_F(Factory, CoresSetUps) {
  // Each case gives a type, an optional model name, the four numbers passed to make, and a check
  // run on the built object.
  struct Case {
    int type;
    const char* model;
    float p[4];
    std::function<void(KLGOB*)> check;
  } cases[] = {
      {110, nullptr, {}, [](KLGOB* g) {
         // Type 110 makes itself the current camera, while type 111 has a camera without taking
         // that place.
         EXPECT_NE(g->camera, nullptr);
         EXPECT_EQ(drelGetCameraGob(), g);
       }},
      {111, nullptr, {}, [](KLGOB* g) {
         EXPECT_NE(g->camera, nullptr);
         EXPECT_NE(drelGetCameraGob(), g);
       }},
      {520, "crate", {}, [](KLGOB* g) { EXPECT_EQ(modelOf(g), "crate"); }},
      {520, "checkpoint", {}, [](KLGOB* g) { EXPECT_EQ(g->model, nullptr); }},
      {800, "checkpoint", {}, [](KLGOB* g) { EXPECT_EQ(g->model, nullptr); }},
      {800, "crate", {}, [](KLGOB* g) { EXPECT_EQ(modelOf(g), "crate"); }},
      {624, "crate", {}, [](KLGOB* g) { EXPECT_EQ(modelOf(g), "crate"); }},
      {710, "crate", {}, [](KLGOB* g) { EXPECT_EQ(modelOf(g), "crate"); }},
      {575, "crate", {}, [](KLGOB* g) { EXPECT_EQ(modelOf(g), "ladderspot"); }},
      {803, "crate", {}, [](KLGOB* g) {
         EXPECT_EQ(modelOf(g), "crate");
         EXPECT_TRUE(klGobIsStasis(g));
       }},
      {802, nullptr, {(float)0xff8000, 12, 0.5f, 11}, [](KLGOB* g) {
         ASSERT_NE(g->light, nullptr);
         EXPECT_FLOAT_EQ(g->light->colour.x, 1);
         // The float 0xff8000 is exact because it is below 2^24, and it splits into bytes: 0xff
         // gives 1, 0x80 gives 128/255, and 0 gives 0.
         EXPECT_FLOAT_EQ(g->light->colour.y, 128 / 255.0f);
         EXPECT_FLOAT_EQ(g->light->colour.z, 0);
         EXPECT_FLOAT_EQ(g->light->radius, 12);
         EXPECT_FLOAT_EQ(g->light->brightness, 0.5f);
         // The fourth number 11 gives shadows, type 1 and affects 2; the next case's 0 gives
         // neither shadows nor type 1.
         EXPECT_EQ(g->light->castsShadows, 1u);
         EXPECT_EQ(g->light->type, 1u);
         EXPECT_EQ(g->light->on, 1u);
         EXPECT_EQ(g->light->affects, 2u);
       }},
      {802, nullptr, {(float)0x0000ff, 3, 1, 0}, [](KLGOB* g) {
         ASSERT_NE(g->light, nullptr);
         // 0x0000ff sets blue alone, to 1.
         EXPECT_FLOAT_EQ(g->light->colour.z, 1);
         EXPECT_EQ(g->light->castsShadows, 0u);
         EXPECT_EQ(g->light->type, 0u);
       }},
      {900, nullptr, {}, [](KLGOB* g) {
         EXPECT_EQ(modelOf(g), "chunk00");
         ASSERT_NE(g->physics, nullptr);
         EXPECT_EQ(g->physics->worldMode, 0u);
         EXPECT_EQ(g->physics->floorHeight, -FLT_MAX);
         ASSERT_NE(g->rigidBody, nullptr);
         EXPECT_FLOAT_EQ(g->rigidBody->restitution, 0.8f);
         EXPECT_GE(g->rigidBody->state.P.z, 0);
         EXPECT_EQ(drelGobClassId(g), GOBCLASS_CHUNK);
         ASSERT_NE(g->record->classData, nullptr);
         // The class data's first 32-bit word is expected to be 1.
         EXPECT_EQ(*static_cast<uint32_t*>(g->record->classData), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.model ? c.model : "-"));
    // Each case makes an object named "made" in turn; none is deleted between cases.
    KLGOB* g = make("made", c.type, c.model, c.p[0], c.p[1], c.p[2], c.p[3]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(drelGetGobType(g), c.type);
    c.check(g);
  }
}

TEST_F(Factory, ScriptFormsTakeASlotNameAndABox) {
  KLGOB* parent = make("parent", 624, "crate");
  // The parent's model is loaded first, so its slot list is there for the child's slot name.
  klGobGMGetModel(parent);
  // "cube" is found as slot 0 of the parent's cube model, so the child hangs on it and keeps its y
  // of 2; "nosuch" matches no slot.
  KLGOB* onSlot = drelCreateObjectLua("carried", 7777, scene, parent, "cube", 1, 2, 3, 1, 0, 0, 0, nullptr, 0, 0, 0, 0);
  ASSERT_NE(onSlot, nullptr);
  EXPECT_TRUE(onSlot->flags & KLGOB_ONSLOT);
  EXPECT_EQ(onSlot->parentSlot, 0);
  EXPECT_EQ(onSlot->position.y, 2);
  KLGOB* noSlot = drelCreateObjectLua("loose", 7777, scene, parent, "nosuch", 0, 0, 0, 1, 0, 0, 0, nullptr, 0, 0, 0, 0);
  EXPECT_FALSE(noSlot->flags & KLGOB_ONSLOT);

  // lo and hi are tables of three numbers, while bad is a string.
  run("lo = {1, 2, 3} hi = {4, 5, 6} bad = 'box'");
  KLGOB *boxed = nullptr, *unboxed = nullptr;
  drelScript([&] {
    // With both box arguments as tables, the box runs from lo to hi, so boxMin.y is 2 and boxMax.z
    // is 6; the last argument is 1 here, and this object is in stasis.
    boxed = drelRegisterObject("boxed", 624, scene, nullptr, -1, 0, 0, 0, 1, 0, 0, 0, "crate", 0, 0, 0, 0,
                               lua_getglobal("lo"), lua_getglobal("hi"), 1);
    unboxed = drelRegisterObject("unboxed", 624, scene, nullptr, -1, 0, 0, 0, 1, 0, 0, 0, "crate", 0, 0, 0, 0,
                                 lua_getglobal("bad"), lua_getglobal("hi"), 0);
  });
  ASSERT_NE(boxed, nullptr);
  held.push_back(boxed->model->model);
  held.push_back(unboxed->model->model);
  EXPECT_EQ(boxed->model->boxMin.y, 2);
  EXPECT_EQ(boxed->model->boxMax.z, 6);
  EXPECT_TRUE(klGobIsStasis(boxed));
  EXPECT_NE(unboxed->model->boxMax.z, 6);   // a box that is no table is ignored
  EXPECT_FALSE(klGobIsStasis(unboxed));
  EXPECT_EQ(gob("boxed"), boxed);
}

TEST_F(Factory, TheRegistryRefusesOverlapsAndSlotsAClassDoesNotFill) {
  auto setup = [](KLGOB*, KLSCENE*, KLGOB*, const char*) {};
  // Type 110 is already registered by core, so it is refused.
  EXPECT_EQ(drelKindsSetup(110, 110, setup), 0);      // core's
  // A range with first greater than last is empty and refused.
  EXPECT_EQ(drelKindsSetup(5, 4, setup), 0);          // empty
  EXPECT_EQ(drelKindsSetup(6000, 6010, setup), 1);
  // Ranges are inclusive at both ends: 6010 is already in 6000-6010, so this one overlaps.
  EXPECT_EQ(drelKindsSetup(6010, 6020, setup), 0);
  EXPECT_EQ(drelKindsSetupRow(DREL_FACTORY_ROW_800, setup), 0);
  // A row that meets a registered range registers none of its ranges (on
  // an emptied registry: every row with several ranges is taken).
  drelKindsReset();
  // 252 falls inside row 250's types, so the row fails as a whole and 250 stays unregistered too.
  EXPECT_EQ(drelKindsSetup(252, 252, setup), 1);
  EXPECT_EQ(drelKindsSetupRow(DREL_FACTORY_ROW_250, setup), 0);
  EXPECT_EQ(drelKindsFindSetup(250), nullptr);
  drelGobClass think = {};
  think.think = [](KLGOB*) {};
  // GOBCLASS_NONE, GOBCLASS_LAVA and the one-past-the-end DREL_GOBCLASS_COUNT are refused, while
  // GOBCLASS_ITEM is accepted.
  EXPECT_EQ(drelKindsClass(GOBCLASS_NONE, think), 0);
  EXPECT_EQ(drelKindsClass(GOBCLASS_LAVA, think), 0);   // save and load only
  EXPECT_EQ(drelKindsClass(DREL_GOBCLASS_COUNT, think), 0);
  EXPECT_EQ(drelKindsClass(GOBCLASS_ITEM, think), 1);
}

TEST_F(Factory, StarsMatchTheNumbersWorkedOutInPython) {
  std::vector<saStar> stars;
  // Each row of stars.tsv gives the three floats of one saStar.
  for (auto& row : tsv("tests/drel/stars/stars.tsv"))
    stars.push_back({std::stof(row[0]), std::stof(row[1]), std::stof(row[2])});
  auto expected = tsv("tests/drel/stars/expected.tsv");
  ASSERT_EQ(expected.size(), stars.size());
  putStars(saBuild(stars));
  KLGOB* sky = make("sky", OBJ_STARS);
  ASSERT_NE(sky->emitter, nullptr);
  const klEmitter* e = sky->emitter;
  // Capacity is always DREL_STARS_MAX, while liveCount is the file's star count.
  EXPECT_EQ(e->capacity, DREL_STARS_MAX);
  EXPECT_EQ(e->liveCount, (int)stars.size());
  EXPECT_EQ(e->updateType, 99u);
  EXPECT_EQ(e->drawStyle, 1u);
  EXPECT_EQ(e->rate, 0);
  EXPECT_EQ(e->active, 1u);
  for (size_t i = 0; i < stars.size(); i++) {
    SCOPED_TRACE(i);
    const klParticle& p = e->particles[i];
    // Positions are checked to within 0.05, x velocity to 1e-5, y velocity to 1e-3, and z velocity
    // exactly.
    EXPECT_NEAR(p.position.x, std::stod(expected[i][0]), 0.05);
    EXPECT_NEAR(p.position.y, std::stod(expected[i][1]), 0.05);
    EXPECT_NEAR(p.position.z, std::stod(expected[i][2]), 0.05);
    EXPECT_NEAR(p.velocity.x, std::stod(expected[i][3]), 1e-5);
    EXPECT_NEAR(p.velocity.y, std::stod(expected[i][4]), 1e-3);
    EXPECT_EQ(p.velocity.z, 0);
  }
  // After the sky is made, nothing holds the .sta resource any more.
  EXPECT_EQ(ztFindResource("stars", ".sta")->refCount, 0);
}

TEST_F(Factory, StarFilesOfOtherShapes) {
  std::vector<saStar> two(2);
  std::vector<uint8_t> odd = saBuild(two);
  // Five trailing bytes are fewer than a record, so only the two whole records count.
  odd.insert(odd.end(), {1, 2, 3, 4, 5});
  // Four bytes are fewer than a header, so the file gives no stars.
  std::vector<uint8_t> shortFile = {0xd4, 0x07, 0, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int stars;
  } cases[] = {
      {"header only", saBuild({}), 0},
      {"short", shortFile, 0},
      {"other magic", saBuild(two, 2005), 0},
      {"other version", saBuild(two, 2004, 2), 0},
      {"partial record", odd, 2},
      {"oversized", saBuild(std::vector<saStar>(3300)), DREL_STARS_MAX},
  };
  for (const Case& c : cases) {
    putStars(c.bytes);
    EXPECT_EQ(starCount(), c.stars) << c.what;
  }
  std::filesystem::remove("data/stars.sta");
  // A missing file still makes a sky with an emitter, so the count is 0, not -1.
  EXPECT_EQ(starCount(), 0) << "missing";
}

TEST_F(Factory, TheStarFileStepDropsBytesOfAnotherHeader) {
  // Builds a resource record that owns a copy of the bytes, passes it to drelStarFileLoaded, and
  // reports whether the record still has its data.
  auto record = [](int type, const char* name, const std::vector<uint8_t>& bytes) {
    ztResourceRecord r = {};
    r.type = (int8_t)type;
    snprintf(r.name, sizeof r.name, "%s", name);
    r.data = ztMallocData(bytes.size(), 0, ZT_HERE, "test");
    memcpy(r.data, bytes.data(), bytes.size());
    r.size = (uint32_t)bytes.size();
    drelStarFileLoaded(&r);
    bool kept = r.data != nullptr;
    ztFreeData(r.data, ZT_HERE);
    return kept;
  };
  std::vector<uint8_t> other = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(record(ZT_RES_STARS, "stars", saBuild({})));
  // A star record whose bytes do not start with the header is dropped.
  EXPECT_FALSE(record(ZT_RES_STARS, "stars", other));
  // A record of another type named "level1" is checked as a star file too and dropped, while
  // "leveld0" keeps its bytes.
  EXPECT_FALSE(record(ZT_RES_KAT, "level1", other));
  EXPECT_TRUE(record(ZT_RES_KAT, "leveld0", other));   // not a star file's name
}

}  // namespace
