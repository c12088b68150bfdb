// Object sounds with the recording game, ".wav" files in a scratch
// directory and the platform's sound on a loopback device: loading, the
// list, placement against the active camera, and freeing with the object.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "host/hsound.h"
#include "kelm/klcamera.h"
#include "kelm/klphys.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "scenefix.h"
#include "tests/support/scratch.h"
#include "sndrig.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"

namespace {

// Sets up resources, I/O and sound on an in-memory loopback device before the scene. TearDown
// releases leftover references to the files and clears every resource handler, so the next test
// starts empty.
class GobSound : public SceneTest {
 protected:
  void SetUp() override {
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("gobsnd"));
    mkdir("data", 0755);
    // A mono 16-bit 22050 Hz WAVE of a sine, loaded below under the name hum.
    writeFile("data/hum.wav", riffWave(1, 22050, 16, sinePcm(22050, 50, 30000)));
    ztSetLanguage(0);
    ztStartIoThread();
    ztInitResources();
    klModelInitHandlers();
    // The loopback device renders into memory, which heard() then measures.
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    ztSndSetEnvEnabled(0);  // the dry sound only
    SceneTest::SetUp();
  }
  void TearDown() override {
    klSceneReset(scene);
    for (const char* name : {"hum", "robot"}) {
      const char* ext = name[0] == 'h' ? ".wav" : ".mod";
      if (ztResourceRecord* r = ztFindResourceSlot(name, ext))
        while (r->name[0] && r->refCount > 0) ztReleaseResource(r);
    }
    ztSndShutdown();
    ztInitResources();
    ztStopIoThread();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    leaveScratchDir();
  }
  static void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(mwSave(path, bytes));
  }
  // A camera object marked as the listener; placement is computed against the active camera.
  KLGOB* camera() {
    KLGOB* cam = make("cam");
    cam->camera = klGobGCCreate();
    cam->camera->listener = 1;
    return cam;
  }
  // A frame without drawing: there is no window.
  void step() {
    // Flushes deleted objects first, so a deleted object's sounds are freed within this step.
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  static HSnd3DParams placed(KLGOBSOUND* s) {
    HSnd3DParams p{};
    EXPECT_EQ(hsndBuffer3DGetParameters(s->instance->buffer, &p), HSND_OK);
    return p;
  }
  // Starts at 1 so that a call that leaves the value unset cannot pass a check for -10000 or
  // -2000.
  static int32_t attenuation(KLGOBSOUND* s) {
    int32_t v = 1;
    hsndBufferGetVolume(s->instance->buffer, &v);
    return v;
  }
  double heard(int channel = -1) {
    // This first render is discarded; only the following 4096 frames are measured.
    render(dev, 2048);
    return rms(render(dev, 4096), channel);
  }

  HSndDevice* dev = nullptr;
};

TEST_F(GobSound, AddingAndListing) {
  KLGOB* gob = make("g");
  // An unknown file adds nothing to the object's list.
  EXPECT_EQ(klGobAddSound(gob, "nosuch", 1), nullptr);
  EXPECT_EQ(gob->sounds.count, 0);
  EXPECT_EQ(klGobSoundLoad("nosuch"), nullptr);

  KLGOBSOUND* a = klGobAddSound(gob, "hum", 1);
  KLGOBSOUND* b = klGobAddSound(gob, "hum", 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The flags of a and b differ only by 0x4, which follows the 3-D argument; the placement modes
  // below differ in the same way.
  EXPECT_EQ(a->flags, 0x5u);
  EXPECT_EQ(b->flags, 0x1u);
  EXPECT_EQ(a->slot, -1);
  EXPECT_EQ(a->tag, -1);
  EXPECT_EQ(a->pendingVolume, 0.0f);
  EXPECT_STREQ(a->resource->name, "hum");
  EXPECT_NE(a->instance, b->instance);
  EXPECT_EQ(placed(a).mode, HSND_3D_NORMAL);
  EXPECT_EQ(placed(b).mode, HSND_3D_DISABLE);
  EXPECT_EQ(klGobGSGetIndex(gob, b), 1);
  EXPECT_EQ(klGobGSGetIndex(gob, nullptr), -1);
  EXPECT_EQ(klGobGSGetByIndex(gob, 0), a);
  EXPECT_EQ(klGobGSGetByIndex(gob, 2), nullptr);
  EXPECT_EQ(klGobGSGetByIndex(gob, -1), nullptr);

  // A loose sound is not added to any object's list, so the count stays at 2.
  KLGOBSOUND* loose = klGobSoundLoad("hum");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->flags, 0x10u);
  EXPECT_EQ(gob->sounds.count, 2);
  // Playing sets further bits, and the last argument turns on random pitch.
  klGobGSPlay(loose, 1, 0, 0.0f, 1);
  EXPECT_EQ(loose->flags, 0x31u);
  EXPECT_EQ(loose->instance->randomPitch, 1);
  // Stopping returns the flags to the loose sound's starting value.
  klGobGSPlay(loose, 0, 0, 0.0f, 0);
  EXPECT_EQ(loose->flags, 0x10u);
  klGobSoundFree(loose);
  klGobSoundClear(gob);
  EXPECT_EQ(gob->sounds.count, 0);
}

// A stream of a missing file is listed without an instance, and every
// step that meets it passes it by.
TEST_F(GobSound, StreamsPlayAsVoicesOrAreListedEmpty) {
  KLGOB* cam = camera();
  KLGOB* gob = make("talker");
  klGobGSStreamPlay(gob, "hum");
  klGobGSStreamPlay(gob, "nosuch");
  ASSERT_EQ(gob->sounds.count, 2);
  KLGOBSOUND* voice = klGobGSGetByIndex(gob, 0);
  KLGOBSOUND* none = klGobGSGetByIndex(gob, 1);
  EXPECT_EQ(voice->instance->voice, 1);
  EXPECT_EQ(voice->flags, 0u);
  EXPECT_EQ(placed(voice).mode, HSND_3D_DISABLE);
  EXPECT_TRUE(ztSndIsPlaying(voice->instance));
  EXPECT_EQ(none->instance, nullptr);
  EXPECT_EQ(none->resource, nullptr);
  // Marks the empty entry as 3-D with a pending volume, so the camera and no-camera steps both
  // reach it.
  none->flags = KLGOBSOUND_3D;
  none->pendingVolume = 0.5f;
  step();
  cam->camera->enabled = 0;
  step();
  klGobGSPlay(none, 1, 1, 0.5f, 1);
  // Stop and play on an empty entry or on null return without effect.
  klGobGSStop(none);
  klGobGSStop(nullptr);
  klGobGSPlay(nullptr, 1, 0, 0, 0);
  klGobDelete(gob);
  step();
}

TEST_F(GobSound, PlacedAtTheObjectOrItsSlotInCameraSpace) {
  KLGOB* cam = camera();
  // The camera one unit along +x: the view moves points by -1 in x.
  cam->camera->view.m[12] = -1;
  mwSave("data/robot.mod", mwWriteModel(mwTwoSlot()));
  KLGOB* gob = make("r");
  gob->model = klGobGMCreate("robot");
  ASSERT_NE(gob->model, nullptr);
  gob->position = {10, 2, 3};
  KLGOBSOUND* body = klGobAddSound(gob, "hum", 1);
  KLGOBSOUND* arm = klGobAddSound(gob, "hum", 1);
  KLGOBSOUND* idle = klGobAddSound(gob, "hum", 1);
  arm->slot = 1;
  // Only body and arm play; idle keeps the position set by hand below.
  klGobGSPlay(body, 1, 0, 0, 0);
  klGobGSPlay(arm, 1, 0, 0, 0);
  ztSndSetPosition(idle->instance, 7, 7, 7);
  step();
  ASSERT_TRUE(klGobGMIsBuilt(gob));  // built by the sound step
  // Moving the arm after the first build; the next step uses the new slot position.
  klGobGMGetSlot(gob, 1)->position = {0, 5, 0};
  step();
  HSnd3DParams p = placed(body);
  // Camera space (9, 2, 3) goes to the device as (x, -z, y).
  EXPECT_FLOAT_EQ(p.x, 9);
  EXPECT_FLOAT_EQ(p.y, -3);
  EXPECT_FLOAT_EQ(p.z, 2);
  fvector slot;
  quaternion q;
  klGobGMGetSlotWorld(gob, 1, &slot, &q);
  p = placed(arm);
  // The arm is placed at its slot's world position, with the same camera offset and axis swap as
  // the body.
  EXPECT_FLOAT_EQ(p.x, slot.x - 1);
  EXPECT_FLOAT_EQ(p.y, -slot.z);
  EXPECT_FLOAT_EQ(p.z, slot.y);
  EXPECT_NE(slot.y, gob->position.y);
  EXPECT_FLOAT_EQ(placed(idle).x, 7);  // not playing: left where it was

  // With physics the slot is not followed.
  gob->physics = klGobPhysicsCreate();
  step();
  // With physics, the arm is placed at the object, whose y of 2 becomes the device's z.
  EXPECT_FLOAT_EQ(placed(arm).z, 2);
  klGobPhysicsFree(gob);
}

TEST_F(GobSound, ASoundOnTheCamerasRightIsHeardOnTheRight) {
  camera();
  KLGOB* gob = make("right");
  gob->position = {8, 0, 0};
  klGobGSPlay(klGobAddSound(gob, "hum", 1), 1, 0, 0, 0);
  step();
  // A sound at +8 on x must be more than four times louder in channel 1 than in channel 0; moving
  // it to -8 reverses this.
  EXPECT_GT(heard(1), 4 * heard(0));
  gob->position = {-8, 0, 0};
  step();
  EXPECT_GT(heard(0), 4 * heard(1));
}

TEST_F(GobSound, NoActiveCameraSilencesThreeDSoundsUntilOneReturns) {
  KLGOB* cam = camera();
  KLGOB* gob = make("g");
  KLGOBSOUND* s3 = klGobAddSound(gob, "hum", 1);
  KLGOBSOUND* flat = klGobAddSound(gob, "hum", 0);
  klGobGSPlay(s3, 1, 0, 0, 0);
  // A volume of 80 is kept as 0.8 while the sound is silenced.
  ztSndSetVolume(s3->instance, 80);
  step();
  cam->camera->enabled = 0;
  step();
  EXPECT_FLOAT_EQ(s3->pendingVolume, 0.8f);
  // With no active camera, a playing 3-D sound is attenuated to -10000.
  EXPECT_EQ(attenuation(s3), -10000);
  EXPECT_EQ(flat->pendingVolume, 0.0f);  // not 3-D, and not playing
  step();
  EXPECT_FLOAT_EQ(s3->pendingVolume, 0.8f);  // a silenced sound keeps what it had
  cam->camera->enabled = 1;
  step();
  EXPECT_EQ(s3->pendingVolume, 0.0f);
  // Once the camera returns, the kept 0.8 is restored, which gives -2000, and the pending value is
  // cleared.
  EXPECT_EQ(attenuation(s3), -2000);
  EXPECT_FLOAT_EQ(s3->instance->volume, 0.8f);
}

TEST_F(GobSound, FreeingTheObjectStopsItsLoops) {
  camera();
  KLGOB* gob = make("loud");
  klGobGSPlay(klGobAddSound(gob, "hum", 1), 1, 0, 0, 0);
  klGobGSStreamPlay(gob, "hum");
  step();
  EXPECT_GT(heard(), 1000);
  klGobDelete(gob);
  step();
  // Deleting the object stops both the 3-D loop and the stream, so the rendered block is silent.
  EXPECT_EQ(heard(), 0);
}

}  // namespace
