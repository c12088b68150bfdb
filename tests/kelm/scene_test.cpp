// Scenes: creation and reset, roots, the fade and the shake, shadows.
#include <cstring>

#include "kelm/klcamera.h"
#include "scenefix.h"

namespace {

// Every expectation reads the fixture's freshly created scene. Shadows are compared with the
// engine-wide getter, not a constant, because a new scene copies that setting.
TEST_F(SceneTest, CreationResetsEveryField) {
  EXPECT_EQ(scene->floorHeight, -1000.0f);
  EXPECT_EQ(scene->gravity.z, -30);
  EXPECT_EQ(scene->gravity.x, 0);
  EXPECT_EQ(scene->worldCollision, 1u);
  EXPECT_EQ(scene->draw, 1u);
  // Summing the four debug switches lets one check show that each of them is zero.
  EXPECT_EQ(scene->meshView + scene->boundingBoxes + scene->wireframe + scene->worldModelDebug, 0u);
  EXPECT_EQ((int)scene->shadows, klSceneGetShadows());
  EXPECT_EQ(scene->fadeType, 2);
  EXPECT_EQ(scene->fadeDuration, 0);
  EXPECT_EQ(scene->roots.count, 0);
  EXPECT_EQ(scene->activeCamera, nullptr);
}

// Two root trees are built: a with child b, and c on its own. The destroy log shows reset walks
// the roots in order and destroys a parent before its child.
TEST_F(SceneTest, ResetDestroysEveryTreeAndRestoresTheDefaults) {
  KLGOB* a = make("a");
  make("b", a);
  make("c");
  KLGOB* loose = klGobCreate("loose");  // in no scene: untouched
  scene->floorHeight = 5;
  scene->meshView = 1;
  // Starts a two-second fade so that reset has a nonzero fadeDuration to clear.
  klSceneFade(scene, 1, 1, 1, 0, 2, 0, 0, 0);
  // Empties the log so that only the destroy events caused by the reset are compared below.
  take();
  klSceneReset(scene);
  EXPECT_EQ(take(), (Log{"destroyed:a", "destroyed:b", "destroyed:c"}));
  EXPECT_EQ(scene->roots.count, 0);
  EXPECT_EQ(scene->floorHeight, -1000.0f);
  EXPECT_EQ(scene->meshView, 0u);
  EXPECT_EQ(scene->fadeDuration, 0);
  // The handle lookup still finds the unattached object, so reset touches only objects attached to
  // this scene.
  EXPECT_EQ(klGobFromHandle(loose->handle), loose);
}

// The active camera is the first listed one that is enabled and listens,
// chosen again by every update.
TEST_F(SceneTest, ActiveCameraIsTheFirstEnabledListener) {
  // Each camera is an ordinary made object with a camera component and a chosen listener value,
  // under parent or at the root.
  auto camera = [&](const char* name, int listener, KLGOB* parent = nullptr) {
    KLGOB* gob = make(name, parent);
    gob->camera = klGobGCCreate();
    gob->camera->listener = (uint32_t)listener;
    return gob;
  };
  KLGOB* frozen = make("frozen");
  camera("asleep", 1, frozen);
  // The stasis flag is set before klSceneBuildLists, which keeps the frozen tree's camera off the
  // list. That leaves three: deaf, first and second.
  frozen->flags |= KLGOB_STASIS;  // not listed
  KLGOB* deaf = camera("deaf", 0);
  KLGOB* first = camera("first", 1);
  KLGOB* second = camera("second", 1);
  klSceneBuildLists(scene);
  ASSERT_EQ(scene->cameraList.count, 3);
  klSceneUpdate(scene);
  EXPECT_EQ(scene->activeCamera, first);
  first->camera->enabled = 0;  // still listed this frame
  // The lists are not rebuilt, so the update picks again from the same three. first is disabled
  // and deaf does not listen, which leaves second.
  klSceneUpdate(scene);
  EXPECT_EQ(scene->activeCamera, second);
  second->camera->listener = 0;
  klSceneUpdate(scene);
  // No listed camera is both enabled and listening, so there is no active camera.
  EXPECT_EQ(scene->activeCamera, nullptr);
  deaf->camera->listener = 1;
  klSceneUpdate(scene);
  EXPECT_EQ(scene->activeCamera, deaf);
}

// klSceneAddGob returns the new root's index, or -1 for a null scene. Adding a twice gives roots
// a, b, a. Removing a drops only the first match, leaving b, a, so index 2 is past the end.
TEST_F(SceneTest, RootsKeepAttachmentOrder) {
  KLGOB* a = klGobCreate("a");
  KLGOB* b = klGobCreate("b");
  EXPECT_EQ(klSceneAddGob(scene, a), 0);
  EXPECT_EQ(klSceneAddGob(scene, b), 1);
  EXPECT_EQ(klSceneAddGob(nullptr, b), -1);
  klSceneAddGob(scene, a);
  klSceneRemoveGob(scene, a);  // the first entry only
  EXPECT_EQ(rootNames(), (Log{"b", "a"}));
  EXPECT_EQ(klSceneGetGob(scene, 2), nullptr);
  EXPECT_EQ(klSceneGetGob(nullptr, 0), nullptr);
}

// Alpha, frame by frame, at dt = 0.125.
std::vector<float> runFade(KLSCENE* scene, int frames) {
  std::vector<float> alpha;
  // Alpha is read after each update, so entry 0 is the value after the first step of 0.125 s.
  for (int i = 0; i < frames; i++) {
    klSceneUpdate(scene);
    alpha.push_back(scene->fadeAlpha);
  }
  return alpha;
}

// For mode 0 with duration 0.5, each 0.125 s frame adds 0.125 / 0.5 = 0.25, so alpha reaches 1 on
// the fifth frame and stays there.
TEST_F(SceneTest, FadeCurvesByMode) {
  struct Case {
    int mode;
    float duration, hold;
    std::vector<float> alpha;
    int framesUntilOver;
  } cases[] = {
      {0, 0.5f, 0, {0, 0.25f, 0.5f, 0.75f, 1, 1}, 6},
      {1, 0.5f, 0.25f, {1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0}, 8},
      // In then out: up over half the duration, down at twice the pace.
      {2, 1, 0, {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.25f, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    klSceneFade(scene, 0.1f, 0.2f, 0.3f, -1, c.duration, c.hold, c.mode, 0);
    std::vector<float> alpha = runFade(scene, (int)c.alpha.size());
    for (size_t i = 0; i < c.alpha.size(); i++) EXPECT_NEAR(alpha[i], c.alpha[i], 1e-6f) << i;
    klSceneFade(scene, 0, 0, 0, 2, c.duration, c.hold, c.mode, 0);
    int frames = 0;
    // The cap of 100 frames keeps a fade that never ends from hanging the test. The count is the
    // number of updates until fadeDuration falls to zero.
    while (scene->fadeDuration > 0 && frames < 100) {
      klSceneUpdate(scene);
      frames++;
    }
    EXPECT_EQ(frames, c.framesUntilOver);
    EXPECT_EQ(scene->fadeTime, 0);
    EXPECT_EQ(scene->fadeHold, 0);
  }
}

TEST_F(SceneTest, FadeInThenOutOverTwoSeconds) {
  // At dt 0.0625, sixteen updates make one second, so alpha[16] is the value after the seventeenth
  // update.
  ztSetDeltaT(0.0625f);
  klSceneFade(scene, 0, 0, 0, 2, 2, 0, 2, 1);
  std::vector<float> alpha = runFade(scene, 40);
  EXPECT_EQ(alpha[16], 1);  // at 1 s
  int zeroAt = 17;
  while (zeroAt < 40 && alpha[zeroAt] > 0) zeroAt++;
  EXPECT_NEAR((zeroAt - 16) * 0.0625f, 0.5f, 0.07f);
}

TEST_F(SceneTest, AFlaggedFadeRunsToTheEndUnlessGivenANegativeDuration) {
  klSceneFade(scene, 1, 0, 0, 2, 1, 0, 0);  // flag defaults to 1
  klSceneUpdate(scene);
  // A flagged fade is running, so a new fade with a positive duration is ignored: the colour stays
  // red and the duration stays 1.
  klSceneFade(scene, 0, 1, 0, 2, 3, 0, 1, 1);
  EXPECT_EQ(scene->fadeColour[0], 1);
  EXPECT_EQ(scene->fadeDuration, 1);
  // A negative duration overrides the running flagged fade, taking its colour and duration.
  klSceneFade(scene, 0, 1, 0, 2, -1, 0, 1, 1);
  EXPECT_EQ(scene->fadeColour[1], 1);
  EXPECT_EQ(scene->fadeDuration, -1);
  // Without the flag any fade replaces it.
  klSceneFade(scene, 0, 0, 1, 2, 1, 0, 0, 0);
  klSceneUpdate(scene);
  // The running fade was unflagged, so this one replaces it and restarts the clock at fadeTime 0.
  klSceneFade(scene, 0.5f, 0, 0, 2, 4, 0, 1, 0);
  EXPECT_EQ(scene->fadeDuration, 4);
  EXPECT_EQ(scene->fadeTime, 0);
}

TEST_F(SceneTest, AnUnknownFadeModeStandsStill) {
  // After three updates in mode 7, fadeTime is still 0 and the duration is still 1: the fade
  // neither advances nor ends.
  klSceneFade(scene, 0, 0, 0, 2, 1, 0, 7, 0);
  runFade(scene, 3);
  EXPECT_EQ(scene->fadeTime, 0);
  EXPECT_EQ(scene->fadeDuration, 1);
}

TEST_F(SceneTest, ShakeStartsAndRunsWhileNotPaused) {
  klSceneShake(scene, 0.2f, 10, 1, "rumble_very_long_name");
  EXPECT_EQ(memcmp(scene->shakeSound, "rumble_very_long", 16), 0);  // 16 bytes, no terminator
  EXPECT_EQ(scene->shakeAmplitude, 0.2f);
  // The shake clock is advanced by klSceneRender, one dt of 0.125 s per call, and stays still
  // while hooks report the game paused.
  klSceneRender(scene);
  EXPECT_EQ(scene->shakeTime, 0.125f);
  hooks.paused = 1;
  klSceneRender(scene);
  EXPECT_EQ(scene->shakeTime, 0.125f);
  // A new shake restarts the clock and takes the new duration. A null sound name clears the stored
  // name, while a short name is stored with its terminator.
  klSceneShake(scene, 0.1f, 5, 2, nullptr);
  EXPECT_EQ(scene->shakeSound[0], 0);
  EXPECT_EQ(scene->shakeTime, 0);
  EXPECT_EQ(scene->shakeDuration, 2);
  klSceneShake(scene, 0.1f, 5, 2, "boom");
  EXPECT_STREQ(scene->shakeSound, "boom");
}

TEST_F(SceneTest, ShadowsAreEngineWideAndCopiedIntoTheGameScene) {
  // The gui scene is not the game scene. Setting shadows updates the engine-wide value and the
  // game scene's copy at once, while other scenes take the value only when reset.
  KLSCENE* gui = klSceneCreate();
  hooks.gameScene = scene;
  klSceneSetShadows(0);
  EXPECT_EQ(klSceneGetShadows(), 0);
  EXPECT_EQ(scene->shadows, 0u);
  EXPECT_EQ(gui->shadows, 1u);
  klSceneReset(gui);
  EXPECT_EQ(gui->shadows, 0u);
  hooks.gameScene = nullptr;
  // With no game scene set, only the engine-wide value changes, so scene keeps its 0.
  klSceneSetShadows(1);  // no game scene yet: only the setting
  EXPECT_EQ(klSceneGetShadows(), 1);
  EXPECT_EQ(scene->shadows, 0u);
}

}  // namespace
