// The camera update at fixed frame times (shake, follow, turning, the
// slot-attached camera) and what klGobGCApply gives OpenGL.
#include <gtest/gtest.h>

#include <cmath>

#include "glmconv.h"
#include "gls/glsgl.h"
#include "glwindow.h"
#include "kelm/klcamera.h"
#include "kelm/klphys.h"
#include "kelm/klxform.h"
#include "scenefix.h"
#include "soundrec.h"
#include "zent/zt2d.h"
#include "zent/zttime.h"

namespace {

// Each update advances by the fixed real delta of 0.1 s, which the ApproachExp expectations below
// rely on. TearDown checks that no sound is left live after the reset.
class Camera : public SceneTest {
 protected:
  void SetUp() override {
    openGLWindow(64, 48);
    SceneTest::SetUp();
    resetSounds();
    ztSetRealDeltaT(0.1f);
    klXformInit();
    klXformLoadIdentity();
  }
  void TearDown() override {
    klSceneReset(scene);
    EXPECT_EQ(sounds.live, 0);
  }
  KLGOB* camera(const char* name, KLGOB* target = nullptr) {
    KLGOB* gob = make(name);
    gob->camera = klGobGCCreate();
    gob->camera->collisionMode = 0;
    klGobGCSetGobInFocus(gob, target);
    return gob;
  }
  // Where the pivot of a follow camera ended: its position less the offset
  // behind and above it.
  fvector pivotOf(KLGOB* gob) {
    // This inverts the follow placement: it rotates (0, -distance, 0) by the camera's turn, takes
    // that from the position, then lowers the result by the height.
    fvector back = {0, -gob->camera->distance, 0};
    QuatRotateVector(&back, &gob->orientation);
    fvector p = gob->position;
    VectorSub(&p, &back);
    p.z -= gob->camera->height;
    return p;
  }
};

TEST_F(Camera, WithoutTargetOnlyTheShakeTurnsIt) {
  KLGOB* target = make("target");
  KLGOB* cam = camera("cam", target);
  fvector start = {1, 2, 3};
  quaternion turn;
  QuatFromEuler(&turn, 0.5f, 0.1f, 0);
  klGobSetTransform(cam, &start, &turn);
  // The target is gone before the update, so the first update must leave position and turn as they
  // were set.
  klGobDelete(target);
  klGobFlushDeleted(scene);
  klGobGCUpdate(scene, cam);
  EXPECT_TRUE(VectorEqual(&cam->position, &start));
  expectNear(cam->orientation, toGlm(turn));
  klSceneShake(scene, 0.1f, 1.0f, 2.0f, nullptr);
  scene->shakeTime = 0.5f;
  klGobGCUpdate(scene, cam);
  // u is the shake time set above; f is the fade the test expects at that time. Each Euler angle
  // is a sine of u at its own rate, times 0.1 and f.
  float f = 0.75f, u = 0.5f;
  quaternion want = turn, s;
  QuatMul(&want, QuatFromEuler(&s, sinf(6 * u) * 0.1f * f, sinf(10 * u) * 0.1f * f, sinf(16 * u) * 0.1f * f));
  expectNear(cam->orientation, toGlm(want));
  EXPECT_TRUE(VectorEqual(&cam->position, &start));
}

TEST_F(Camera, FollowRateMovesThePivot) {
  // Rate 2000 brings the pivot almost all the way to the target in one 0.1 s step, and rate 1 only
  // part way. Distance and height approach 5 and 1 from 0 at rate 4 whatever the follow rate.
  for (float rate : {2000.0f, 1.0f}) {
    KLGOB* target = make("target");
    target->position = {10, 0, 0};
    KLGOB* cam = camera("cam", target);
    cam->camera->followRate = rate;
    klGobGCUpdate(scene, cam);
    fvector pivot = pivotOf(cam);
    EXPECT_NEAR(pivot.x, ApproachExp(0, 10, rate, 0.1f), 1e-4f) << rate;
    EXPECT_NEAR(pivot.y, 0, 1e-4f);
    EXPECT_NEAR(cam->camera->distance, ApproachExp(0, 5, 4, 0.1f), 1e-5f);
    EXPECT_NEAR(cam->camera->height, ApproachExp(0, 1, 4, 0.1f), 1e-5f);
    klGobDelete(cam);
    klGobDelete(target);
    klGobFlushDeleted(scene);
  }
}

TEST_F(Camera, ThePivotRidesTheTargetsPlatform) {
  KLGOB* target = make("target");
  target->physics = klGobPhysicsCreate();
  target->physics->platformDisplacement = {0.5f, -0.25f, 0};
  target->position = {10, 0, 0};
  KLGOB* cam = camera("cam", target);
  cam->camera->followRate = 0;  // the pivot does not close on the target
  klGobGCUpdate(scene, cam);
  // With no follow, the pivot moves only by the platform displacement.
  expectNear(pivotOf(cam), glm::vec3(0.5f, -0.25f, 0), 1e-5f);
}

TEST_F(Camera, HeadingTurnsTheShortWay) {
  KLGOB* target = make("target");
  QuatFromEuler(&target->orientation, 3.0f, 0, 0);
  KLGOB* cam = camera("cam", target);
  QuatFromEuler(&cam->orientation, -3.0f, 0, 0);
  klGobGCUpdate(scene, cam);
  // Target heading 3 and camera heading -3 are 6 rad apart going up. That is more than pi, so the
  // camera turns the other way, by 6 - 2pi, about -0.28.
  float diff = 6.0f - 2 * (float)M_PI;
  EXPECT_NEAR(cam->camera->heading, ApproachExp(-3, -3 + diff, 4, 0.1f), 1e-4f);
  // An offset no number of turns brings into range is no turn at all.
  cam->camera->headingOffset = 1e30f;
  klGobGCUpdate(scene, cam);
  EXPECT_TRUE(std::isfinite(cam->camera->heading));
  cam->camera->headingOffset = INFINITY;
  klGobGCUpdate(scene, cam);
  EXPECT_TRUE(std::isfinite(cam->camera->heading));
}

TEST_F(Camera, PitchGoalIsClampedAndFollowOffOnlyLooks) {
  KLGOB* target = make("target");
  target->position = {0, 10, 0};
  KLGOB* cam = camera("cam", target);
  cam->camera->pitchGoal = 3;
  klGobGCUpdate(scene, cam);
  // A goal of 3 is held at 1.
  EXPECT_FLOAT_EQ(cam->camera->pitchGoal, 1.0f);
  cam->camera->follow = 0;
  cam->camera->height = 0;
  fvector at = {0, 0, 0};
  cam->position = at;
  // With follow off the position stays at the origin, but the camera still turns to face the
  // target at (0, 10, 0), so forward is +y.
  klGobGCUpdate(scene, cam);
  EXPECT_TRUE(VectorEqual(&cam->position, &at));
  fvector fwd;
  QuatYDir(&fwd, &cam->orientation);
  EXPECT_NEAR(fwd.y, 1, 1e-5f);
}

TEST_F(Camera, ShakeSoundPlaysOnceForTwoCamerasAndStopsAtTheEnd) {
  camera("one");
  camera("two");
  klSceneShake(scene, 0.1f, 1.0f, 2.0f, "rumble");
  std::vector<std::string> volumes;
  // A 2 s shake at 0.1 s a frame ends within 25 frames. The log is cleared each frame until the
  // duration reaches 0, so only the last frame's entries remain after the loop.
  for (int i = 0; i < 25; i++) {
    frame();
    for (const std::string& s : sounds.log)
      if (s.rfind("volume:", 0) == 0) volumes.push_back(s);
    if (i == 0) {
      // Only one load and one play appear, though two cameras update.
      EXPECT_EQ(sounds.log, std::vector<std::string>({"load:rumble", "play:rumble:010:0.000000"}));
    }
    if (scene->shakeDuration == 0) break;
    sounds.log.clear();
  }
  EXPECT_EQ(sounds.log, std::vector<std::string>({"free:rumble"}));
  EXPECT_FALSE(klShakeSoundIsLoaded());
  EXPECT_EQ(sounds.live, 0);
  // Lowered through the second half only, both cameras setting it.
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes.front(), "volume:rumble:93");  // at 1.125 s of 2
  EXPECT_EQ(volumes.back(), "volume:rumble:56");   // at 1.875 s
  EXPECT_EQ(volumes.size(), 14u);
}

TEST_F(Camera, ResetFreesTheShakeSound) {
  camera("one");
  klSceneShake(scene, 0.1f, 1.0f, 2.0f, "rumble");
  frame();
  EXPECT_TRUE(klShakeSoundIsLoaded());
  // The reset alone, with no frame run, must free the sound.
  klSceneReset(scene);
  EXPECT_FALSE(klShakeSoundIsLoaded());
  EXPECT_EQ(sounds.live, 0);
}

TEST_F(Camera, SlotAttachedFacesAwayFromTheViewer) {
  KLGOB* viewer = make("viewer");
  viewer->position = {5, 10, 0};
  klSetViewerGob(viewer->handle);
  KLGOB* parent = make("parent");
  parent->position = {5, 0, 0};
  QuatFromEuler(&parent->orientation, 0.7f, 0, 0);
  KLGOB* cam = camera("cam");
  klGobAttach(scene, parent, cam, 0);
  cam->camera->slotAttached = 1;
  klSceneShake(scene, 1, 1, 2, nullptr);
  scene->shakeTime = 0.5f;
  klGobGCUpdate(scene, cam);
  // The camera sits at its parent's position.
  EXPECT_TRUE(VectorEqual(&cam->position, &parent->position));
  // Facing away, upright (no roll): the right axis stays level.
  fvector fwd, right;
  QuatYDir(&fwd, &cam->orientation);
  QuatXDir(&right, &cam->orientation);
  // The viewer is at (5, 10, 0) and the camera at (5, 0, 0), so facing away means -y. The parent's
  // 0.7 turn and the shake must not change that.
  EXPECT_NEAR(fwd.x, 0, 1e-5f);
  EXPECT_NEAR(fwd.y, -1, 1e-5f);
  EXPECT_NEAR(right.z, 0, 1e-5f);
}

TEST_F(Camera, SnapPlacesItAtTheGoals) {
  KLGOB* target = make("target");
  target->position = {1, 1, 0};
  KLGOB* cam = camera("cam", target);
  klGobGCSnapToTarget(cam);
  // Target (1, 1, 0), distance 5 behind and height 1 above give (1, -4, 1).
  expectNear(cam->position, glm::vec3(1, -4, 1));
  EXPECT_FLOAT_EQ(cam->camera->distance, 5);
  klGobGCExcludeGob(cam, target);
  EXPECT_EQ(klGobGCGetExcluded(cam)->count, 1);
  klGobGCClearExcluded(cam);
  EXPECT_EQ(klGobGCGetExcluded(cam)->count, 0);
}

// The projection klGobGCApply leaves in OpenGL, against GLM's.
glm::mat4 glProjection() {
  GLfloat gl[16];
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  glm::mat4 m;
  // OpenGL returns the matrix column by column, so element i goes to column i / 4, row i % 4, the
  // same layout as glm.
  for (int i = 0; i < 16; i++) m[i / 4][i % 4] = gl[i];
  return m;
}

void expectMatrix(const glm::mat4& a, const glm::mat4& b, float tol = 1e-5f) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) EXPECT_NEAR(a[c][r], b[c][r], tol) << c << "," << r;
}

TEST_F(Camera, ApplySetsViewAndProjection) {
  KLGOB* cam = camera("cam");
  cam->position = {1, 2, 3};
  QuatFromEuler(&cam->orientation, 0.4f, 0.2f, 0);
  cam->camera->viewport[2] = 0.5f;
  klXformPush(nullptr);
  klGobGCApply(cam);
  klXformPop();
  // The window's 64/48 times the viewport's width fraction of 0.5 gives about 0.667. The expected
  // projection is 50 degrees, near 0.3, far 5000.
  float aspect = (64.0f / 48.0f) * 0.5f;
  expectMatrix(glProjection(), glm::perspective(glm::radians(50.0f), aspect, 0.3f, 5000.0f), 1e-4f);
  // The view looks down the camera's forward axis from its position.
  glm::mat4 view = toGlm(cam->camera->view);
  fvector fwd;
  QuatYDir(&fwd, &cam->orientation);
  // A point one unit ahead of the camera must land on (0, 0, -1) in eye space, straight down
  // OpenGL's -z.
  glm::vec4 eye = view * glm::vec4(1 + fwd.x, 2 + fwd.y, 3 + fwd.z, 1);
  EXPECT_NEAR(eye.x, 0, 1e-5f);
  EXPECT_NEAR(eye.y, 0, 1e-5f);
  EXPECT_NEAR(eye.z, -1, 1e-5f);
  EXPECT_NEAR(ztGetLastViewport().w, 0.5f, 1e-5f);
  cam->camera->projection = 1;
  klGobGCApply(cam);
  // The orthographic projection has half-height 25, half-width 25 * 4 / 3, near 1 and far 100.
  expectMatrix(glProjection(), glm::ortho(-25 * 4 / 3.0f, 25 * 4 / 3.0f, -25.0f, 25.0f, 1.0f, 100.0f));
  // No GL error may be raised by either projection.
  EXPECT_EQ(glErrors(), "");
}

// A camera far out along two axes and turned: each of its coordinates is
// finite, but the view's translation, their turned sum, is not. The view is
// left as it was.
TEST_F(Camera, ApplyKeepsTheViewWhereTheNewOneLeavesTheFloatRange) {
  KLGOB* cam = camera("cam");
  cam->position = {1, 2, 3};
  klXformPush(nullptr);
  klGobGCApply(cam);
  klXformPop();
  const klMatrix before = cam->camera->view;
  // Each coordinate is near the float limit but finite. Turned by 0.53, their combination in the
  // translation overflows.
  cam->position = {3e38f, 3e38f, 1e20f};
  QuatFromEuler(&cam->orientation, 0.53f, 0, 0);
  klXformPush(nullptr);
  klGobGCApply(cam);
  klMatrix current;
  klXformGetMatrix(&current);
  klXformPop();
  EXPECT_TRUE(AllFinite(cam->camera->view.m, 16));
  EXPECT_TRUE(AllFinite(current.m, 16));
  // The stored view must be byte for byte the one from the first apply.
  EXPECT_EQ(memcmp(&before, &cam->camera->view, sizeof before), 0);
}

TEST_F(Camera, WobbleStretchesAndStopsToThePlainProjection) {
  KLGOB* cam = camera("cam");
  glm::mat4 plain = glm::perspective(glm::radians(50.0f), 64.0f / 48.0f, 0.3f, 5000.0f);
  klGobGCStartWobble(cam->camera);
  ztSetDeltaT(1.0f);
  klGobGCApply(cam);  // wobble 1 at phase 0: factor 1; wobble 2 at phase 1
  // w2 scales the field of view and divides the aspect in the expected wobbling projection.
  float w2 = 1 - (sinf(1 + 3 * (float)M_PI / 2) + 1) * 0.14535f;
  expectMatrix(glProjection(), glm::perspective(glm::radians(50.0f * w2), 64.0f / 48.0f / w2, 0.3f, 5000.0f), 1e-4f);
  // After 1 s the first wobble's phase is 2pi * 0.25.
  EXPECT_NEAR(cam->camera->wobble1[0], 2 * M_PI * 0.25f, 1e-5f);
  klGobGCStopWobble(cam->camera);
  klGobGCApply(cam);
  // Once the wobble is stopped, the next apply gives the plain projection again.
  expectMatrix(glProjection(), plain, 1e-4f);
}

}  // namespace
