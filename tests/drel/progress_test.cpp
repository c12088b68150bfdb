// The progress record: the empty game handed to the platform, save points
// with their writers per play mode, and the auto-save a restart reads,
// written by Python's struct module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "drel/drelkinds.h"
#include "drel/drellevel.h"
#include "drel/drelmode.h"
#include "drel/drelprogress.h"
#include "gamerig.h"
#include "zent/ztinput.h"

namespace {

// Tests the progress record through a GameRig: the empty game, save points written per play mode,
// and the restart read from an auto-save. Before each test the scene graph starts and writers are
// registered for Kurt and Doc. Each writer records in wrote which player it got and stamps 0x40
// plus the mode into the entry's second state byte, so a test can tell which writer ran and
// whether a save rewrote the entry (0x41 for Kurt, as checked). The helpers at and play set the
// level, checkpoint and mode that saving and finding use, and autoSave writes save/auto.sav for
// drelRestartGame.
KLGOB* wrote[DREL_PLAYMODE_COUNT];
void writerOf(int mode, KLGOB* player, drelSavedPoint* point) {
  wrote[mode] = player;
  point->bytes[DREL_SP_STATE + 1] = (uint8_t)(0x40 + mode);
}
void kurtWriter(KLGOB* p, drelSavedPoint* s) { writerOf(PLAYMODE_KURT, p, s); }
void docWriter(KLGOB* p, drelSavedPoint* s) { writerOf(PLAYMODE_DOC, p, s); }

class Progress : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    drelSceneGraphInit();
    for (KLGOB*& w : wrote) w = nullptr;
    // Only Kurt and Doc get a writer; Max gets none, which lets the Hyde test save the flag alone.
    drelKindsPlayMode(PLAYMODE_KURT, nullptr, kurtWriter);
    drelKindsPlayMode(PLAYMODE_DOC, nullptr, docWriter);
  }
  void TearDown() override {
    drelSceneGraphShutdown();
    GameRig::TearDown();
  }
  void at(int level, int checkpoint) {
    drelSetCurrentLevel(level);
    drelSetCurrentCheckpoint(checkpoint);
  }
  // The pending switch is applied in the same call, so the save that follows already runs under
  // the new mode.
  void play(int mode, KLGOB* player) {
    drelSetPlayModeGobs(mode, player, nullptr);
    drelSwitchPlayMode(mode);
    drelApplyPendingPlayMode();
  }
  // save\auto.sav from a struct format and its values, through Python.
  static void autoSave(const std::string& format, const std::string& values) {
    std::string cmd = "/usr/bin/python3 -c \"import struct; open('save/auto.sav', 'wb').write(struct.pack('" + format +
                      "', " + values + "))\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
};

TEST_F(Progress, AnEmptyGameHasOneSavePointWithoutState) {
  // A byte planted in entry 5 before creation shows that the empty game clears the entries' bytes,
  // not only their count.
  drelGetSavedPointAt(5)->bytes[10] = 9;
  drelCreateEmptyGame();
  int size = 0;
  EXPECT_EQ(ztGetGameData(&size), drelGetProgress());
  EXPECT_EQ(size, 5256);
  EXPECT_EQ(drelGetProgress()->version, 7);
  EXPECT_EQ(drelGetCurrentLevel(), -1);
  EXPECT_EQ(drelGetCurrentCheckpoint(), 0xFFFF);
  EXPECT_EQ(drelGetNumberSavedPoints(), 1);
  EXPECT_EQ(drelGetSavePointLevel(0), 1);
  EXPECT_EQ(drelGetSavedPointCheckpoint(0), 11);
  EXPECT_EQ(drelGetSavePointLevel(1), -1);
  EXPECT_EQ(drelGetSavedPointAt(5)->bytes[10], 0);
  at(1, 11);
  EXPECT_EQ(drelFindCurrentSavedPoint(), nullptr);   // no state: the character's defaults
  // Planted again after creation: loading a game whose one entry has no state leaves the level at
  // -1 and the entries' bytes untouched.
  drelGetSavedPointAt(5)->bytes[10] = 9;
  EXPECT_EQ(drelLoadGame(), 1);
  EXPECT_EQ(drelGetCurrentLevel(), -1);
  EXPECT_EQ(drelGetSavedPointAt(5)->bytes[10], 9);   // the entries' bytes stay
}

TEST_F(Progress, TheFirstVisitIsKeptUnlessForcedAndTheTableIsCapped) {
  KLGOB* kurt = make("kurt", 7000);
  play(PLAYMODE_KURT, kurt);
  at(2, 3);
  EXPECT_EQ(drelSavePoint(), 1);
  drelSavedPoint* p = drelFindCurrentSavedPoint();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(wrote[PLAYMODE_KURT], kurt);
  EXPECT_EQ(p->bytes[DREL_SP_HASSTATE], 1);
  // The stamp is cleared so the unforced save's 0 can be told from a rewrite: the first visit is
  // kept, and only the forced save stamps 0x41 again.
  p->bytes[DREL_SP_STATE + 1] = 0;
  EXPECT_EQ(drelSavePoint(), 0);
  EXPECT_EQ(p->bytes[DREL_SP_STATE + 1], 0);
  EXPECT_EQ(drelSavePoint(1), 1);
  EXPECT_EQ(p->bytes[DREL_SP_STATE + 1], 0x41);
  EXPECT_EQ(drelGetNumberSavedPoints(), 2);

  // No checkpoint (0xFFFF) meets an entry's 0xFF.
  at(2, DREL_NO_CHECKPOINT);
  drelSavePoint();
  // The entry holds the checkpoint in one byte, so 0xFFFF comes back as -1, and asking for
  // checkpoint 0xFF then finds that same entry.
  EXPECT_EQ(drelGetSavedPointCheckpoint(2), -1);
  at(2, 0xFF);
  EXPECT_NE(drelFindCurrentSavedPoint(), nullptr);

  // Fills the remaining entries on level 3, so a new point on level 4 finds the table full and is
  // refused.
  for (int i = drelGetNumberSavedPoints(); i < DREL_SAVED_POINTS; i++) {
    at(3, i);
    EXPECT_EQ(drelSavePoint(), 1);
  }
  at(4, 0);
  EXPECT_EQ(drelSavePoint(), 0);
  EXPECT_EQ(drelGetNumberSavedPoints(), DREL_SAVED_POINTS);
  EXPECT_NE(consoleText().find("refused"), std::string::npos);
}

TEST_F(Progress, HydeSavesTheDoctorAndNoPlayerSavesNoState) {
  KLGOB* doc = make("doc", 7000);
  KLGOB* hyde = make("hyde", 7000);
  drelSetPlayModeGobs(PLAYMODE_DOC, doc, nullptr);
  play(PLAYMODE_HYDE, hyde);
  at(5, 1);
  drelSavePoint();
  // In Hyde's mode the save goes through Doc's writer with the doctor's gob, hence the stamp 0x43.
  EXPECT_EQ(wrote[PLAYMODE_DOC], doc);
  EXPECT_EQ(drelFindCurrentSavedPoint()->bytes[DREL_SP_STATE + 1], 0x43);
  play(PLAYMODE_MAX, make("max", 7000));   // no writer registered: the flag alone
  at(5, 2);
  drelSavePoint();
  EXPECT_NE(drelFindCurrentSavedPoint(), nullptr);
  // With no player object even a forced save leaves the current point without state, so none is
  // found.
  drelScene.playerObject = KLGOB_NONE;
  drelSavePoint(1);
  EXPECT_EQ(drelFindCurrentSavedPoint(), nullptr);
}

TEST_F(Progress, TheRestartFollowsTheAutoSave) {
  // current is the level set before the restart, level and checkpoint what the restart then
  // requests, and difficulty what it leaves. A rejected file yields 0, 0 and the 0.5 set before:
  // the "another level" row's level 3 differs from the current 4 and is rejected, while level 10
  // is taken from level 12.
  struct Case {
    const char* what;
    const char* format;
    const char* values;
    int current;
    int level, checkpoint;   // requested
    float difficulty;        // after
  } cases[] = {
      {"good", "<IIiif", "0, 9, 4, 7, 0.75", 4, 4, 7, 0.75f},
      {"another level", "<IIiif", "0, 0, 3, 7, 0.75", 4, 0, 0, 0.75f},
      {"level 10 from later levels", "<IIiif", "0, 0, 10, 2, 0.25", 12, 10, 2, 0.25f},
      {"short", "<IIii", "0, 0, 4, 7", 4, 0, 0, 0.5f},
      {"long", "<IIiifI", "0, 0, 4, 7, 0.75, 0", 4, 0, 0, 0.5f},
      {"another first word", "<IIiif", "1, 0, 4, 7, 0.75", 4, 0, 0, 0.5f},
      {"NaN", "<IIiif", "0, 0, 4, 7, float('nan')", 4, 0, 0, 0.5f},
      {"the options' lowest difficulty", "<IIiif", "0, 0, 4, 7, 0", 4, 4, 7, 0.0f},
      {"the options' highest difficulty", "<IIiif", "0, 0, 4, 7, 1", 4, 4, 7, 1.0f},
      {"difficulty above the options' range", "<IIiif", "0, 0, 4, 7, 1e38", 4, 0, 0, 0.5f},
      {"difficulty just above it", "<IIiif", "0, 0, 4, 7, 1.0001", 4, 0, 0, 0.5f},
      {"negative difficulty", "<IIiif", "0, 0, 4, 7, -1e38", 4, 0, 0, 0.5f},
      {"level out of range", "<IIiif", "0, 0, 128, 7, 0.75", 128, 0, 0, 0.5f},
      {"negative level", "<IIiif", "0, 0, -1, 7, 0.75", -1, 0, 0, 0.5f},
      {"checkpoint out of range", "<IIiif", "0, 0, 4, 50, 0.75", 4, 0, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    autoSave(c.format, c.values);
    // Difficulty and a 99, 99 request are reset each round so a previous case's result cannot pass
    // for this one's.
    drelSetDifficulty(0.5f);
    drelSetCurrentLevel(c.current);
    drelRequestLevel(99, 99);
    drelRestartGame();
    EXPECT_EQ(drelGetLevel(), c.level);
    EXPECT_EQ(drelGetRequestedCheckpoint(), c.checkpoint);
    EXPECT_FLOAT_EQ(drelGetDifficulty(), c.difficulty);
  }
  // With no auto-save at all the restart requests level 0.
  std::remove("save/auto.sav");
  drelRequestLevel(99, 99);
  drelRestartGame();
  EXPECT_EQ(drelGetLevel(), 0);
}

}  // namespace
