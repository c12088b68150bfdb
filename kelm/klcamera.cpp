#include "kelm/klcamera.h"
#include "kelm/klgobsnd.h"
#include "zent/ztsnd.h"

#include <cmath>
#include <cstring>

#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "kelm/klxform.h"
#include "zent/zt2d.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

klCamera* klGobGCCreate(void) {
  auto* c = (klCamera*)ZT_ALLOC(sizeof(klCamera), 0);
  if (!c) return nullptr;
  memset(c, 0, sizeof *c);
  c->fov = 50;
  c->viewport[2] = c->viewport[3] = 1;
  c->distanceGoal = 5;
  c->heightGoal = 1;
  c->settings[0] = 5;
  c->settings[1] = 4;
  c->smoothRate = 4;
  c->followRate = 2000;
  c->pitchUpper = 1.0f;
  c->pitchLower = -1.0f;
  c->collisionRadius = 0.25f;
  c->collisionMode = 1;
  c->turnWithTarget = 1;
  c->enabled = 1;
  c->spare = 1;
  c->follow = 1;
  c->target = KLGOB_NONE;
  MatrixIdentity(&c->view);
  c->lightsOn = 1;
  for (int i = 0; i < 4; i++) c->wobble1[i] = c->wobble2[i] = -1;
  klListInit(&c->excluded);
  return c;
}

void klGobGCFree(KLGOB* gob) {
  if (!gob || !gob->camera) return;
  klListFree(&gob->camera->excluded, ZT_HERE);
  ZT_FREE(gob->camera);
  gob->camera = nullptr;
}

int klGobGCIsEnabled(KLGOB* gob) { return gob && gob->camera && gob->camera->enabled ? 1 : 0; }
int klGobGCIsListener(KLGOB* gob) { return gob && gob->camera && gob->camera->listener ? 1 : 0; }
int klGobGCHasOverlay(KLGOB* gob) { return gob && gob->camera && gob->camera->overlay ? 1 : 0; }
klList* klGobGCGetExcluded(KLGOB* gob) { return gob && gob->camera ? &gob->camera->excluded : nullptr; }

namespace {

const float kTwoPi = 2 * klPi;

// The object slot-attached cameras face away from.
klGobHandle viewerGob = KLGOB_NONE;

// Faces away from the viewer object from the parent's slot, upright.
void placeOnSlot(KLGOB* gob) {
  KLGOB* viewer = klGobFromHandle(viewerGob);
  KLGOB* parent = klGobFromHandle(gob->parent);
  if (!viewer || !parent) return;
  fvector s;
  quaternion q, inv, o;
  klGobGMGetSlotWorld(parent, gob->flags & KLGOB_ONSLOT ? gob->parentSlot : -1, &s, &q);
  fvector d = viewer->position;
  VectorSub(&d, &s);
  inv = q;
  QuatRotateVector(&d, QuatInverse(&inv));
  d.z = -d.z;
  VectorNegate(&d);
  QuatFromDir(&o, &d);
  QuatMul(&o, &q);
  QuatFromEuler(&gob->orientation, QuatYaw(&o), QuatPitch(&o), 0);
  gob->position = s;
}

// The scene's shake for this camera: roll a, pitch b, heading h. The first
// camera to meet the shake's start plays its sound; the last frame of the
// shake frees it.
void shake(KLSCENE* scene, const klCamera* c, float* a, float* b, float* h) {
  *a = *b = *h = 0;
  if (!(scene->shakeDuration > 0) || c->overlay || drelIsGamePaused()) return;
  if (scene->shakeTime >= scene->shakeDuration) {
    klShakeSoundStop();
    scene->shakeDuration = scene->shakeTime = 0;
    return;
  }
  bool named = scene->shakeSound[0] != 0;
  if (scene->shakeTime == 0 && named) {
    char name[sizeof scene->shakeSound + 1];
    memcpy(name, scene->shakeSound, sizeof scene->shakeSound);
    name[sizeof scene->shakeSound] = 0;
    klShakeSoundStart(name);
  }
  float f = 1 - scene->shakeTime / scene->shakeDuration;
  float u = scene->shakeFrequency * scene->shakeTime, amp = scene->shakeAmplitude * f;
  const float angles[] = {sinf(16 * u) * amp, sinf(10 * u) * amp, sinf(6 * u) * amp};
  // A frequency or amplitude far out of scale leaves the float range on
  // the way: such a frame is not shaken.
  if (AllFinite(angles, 3)) {
    *a = angles[0];
    *b = angles[1];
    *h = angles[2];
  }
  if (f < 0.5f && named) klShakeSoundSetVolume(ToIntSaturated(50.0 - std::trunc(-100.0f * f)));
}

// Into [-pi, pi]; a value no turning can bring there (not finite) is no turn.
float wrapAngle(float d) {
  if (!std::isfinite(d)) return 0;
  if (d > 4 * kTwoPi || d < -4 * kTwoPi) d = std::remainder(d, kTwoPi);
  while (d > klPi) d -= kTwoPi;
  while (d < -klPi) d += kTwoPi;
  return d;
}

void follow(KLGOB* gob, klCamera* c, KLGOB* t, float a, float b, float h) {
  fvector pivot;
  QuatYDir(&pivot, &gob->orientation);
  VectorMul(&pivot, c->distance);
  VectorAdd(&pivot, &gob->position);
  if (t->physics) VectorAdd(&pivot, &t->physics->platformDisplacement);
  pivot.z -= c->height;
  if (c->pitchGoal > c->pitchUpper) c->pitchGoal = c->pitchUpper;
  if (c->pitchGoal < c->pitchLower) c->pitchGoal = c->pitchLower;
  float dt = ztGetRealDeltaT(), rate = c->smoothRate;
  if (c->turnWithTarget) {
    float y = QuatYaw(&gob->orientation);
    float diff = wrapAngle(QuatYaw(&t->orientation) - y + c->headingOffset);
    c->heading = ApproachExp(y, y + diff, rate, dt);
  }
  c->distance = ApproachExp(c->distance, c->distanceGoal, rate, dt);
  c->pitch = ApproachExp(c->pitch, c->pitchGoal, rate, dt);
  c->height = ApproachExp(c->height, c->heightGoal, rate, dt);
  QuatFromEuler(&gob->orientation, h + c->heading, b + c->pitch, a + c->roll);
  pivot.x = ApproachExp(pivot.x, t->position.x, c->followRate, dt);
  pivot.y = ApproachExp(pivot.y, t->position.y, c->followRate, dt);
  pivot.z = ApproachExp(pivot.z, t->position.z, c->followRate, dt);
  fvector back = {0, -c->distance, 0};
  QuatRotateVector(&back, &gob->orientation);
  gob->position = *VectorAdd(&back, &pivot);
  gob->position.z += c->height;
}

// One wobble oscillator's factor for this frame; it then runs on.
float wobble(float* w) {
  float factor = w[0] < kTwoPi ? 1 - (sinf(w[0] + 3 * klPi / 2) + 1) * w[3] : 1.0f;
  w[0] += ztGetDeltaT() * w[1] * w[2];
  if (w[0] > w[1]) w[0] -= w[1];
  return factor;
}

void update(KLSCENE* scene, KLGOB* gob) {
  klCamera* c = gob->camera;
  if (c->slotAttached) return placeOnSlot(gob);
  float a, b, h;
  shake(scene, c, &a, &b, &h);
  KLGOB* t = klGobFromHandle(c->target);
  if (t && (t->flags & KLGOB_DELETED)) t = nullptr;
  if (!t) {
    quaternion s;
    QuatMul(&gob->orientation, QuatFromEuler(&s, h, b, a));
    return;
  }
  if (c->follow) {
    follow(gob, c, t, a, b, h);
  } else {
    fvector aim = t->position;
    aim.z += c->height;
    VectorSub(&aim, &gob->position);
    if (!VectorIsFinite(&aim)) {
      // Places far apart overflow in the difference; halves do not, and
      // point the same way.
      fvector half = gob->position;
      VectorMul(&half, -0.5f);
      aim = t->position;
      aim.z += c->height;
      VectorAdd(VectorMul(&aim, 0.5f), &half);
    }
    quaternion q;
    QuatFromDir(&q, &aim);
    c->pitch = QuatPitch(&q);
    c->heading = QuatYaw(&q);
    QuatFromEuler(&gob->orientation, h + c->heading, b + c->pitch, a + c->roll);
  }
  klGobGCCollide(scene, gob, t);
}

}  // namespace

// An update that would leave the float range (a target or a camera far
// out of scale) leaves the camera as it was.
void klGobGCUpdate(KLSCENE* scene, KLGOB* gob) {
  if (!scene || !gob || !gob->camera) return;
  klCamera* c = gob->camera;
  const fvector position = gob->position;
  const quaternion orientation = gob->orientation;
  const float heading = c->heading, pitch = c->pitch, distance = c->distance, height = c->height;
  update(scene, gob);
  const float now[] = {gob->position.x,    gob->position.y,    gob->position.z,    gob->orientation.w,
                       gob->orientation.x, gob->orientation.y, gob->orientation.z, c->heading,
                       c->pitch,           c->distance,        c->height};
  if (AllFinite(now, 11)) return;
  gob->position = position;
  gob->orientation = orientation;
  c->heading = heading;
  c->pitch = pitch;
  c->distance = distance;
  c->height = height;
}

static void composeView(const quaternion* turn, const fvector* position) {
  klXformRotate(turn);
  klXformTranslate(-position->x, -position->y, -position->z);
}

void klGobGCApply(KLGOB* gob) {
  if (!gob || !gob->camera) return;
  klCamera* c = gob->camera;
  fvector x = {1, 0, 0};
  quaternion q;
  QuatFromAxisAngle(&q, &x, klPi / 2);
  QuatMul(&q, &gob->orientation);
  QuatInverse(&q);
  // Finite places far out, turned, can sum past the float range in the
  // view's translation: such a view is tried on a saved transform and, not
  // finite, neither composed nor kept; the view is left as it was.
  int fits = 1;
  if (klXformGetDepth() < KL_XFORM_DEPTH) {
    klMatrix trial;
    klXformPush(nullptr);
    composeView(&q, &gob->position);
    klXformGetMatrix(&trial);
    klXformPop();
    fits = AllFinite(trial.m, 16);
  }
  if (fits) {
    composeView(&q, &gob->position);
    klMatrix view;
    klXformGetMatrix(&view);
    if (AllFinite(view.m, 16)) c->view = view;
  }
  ztSetViewport(c->viewport[0], c->viewport[1], c->viewport[2], c->viewport[3]);
  // A window or viewport of no height draws nothing; its aspect is left at 1.
  int w = ztGetVideoWidth(), ht = ztGetVideoHeight();
  float aspect = 1, fov = c->fov;
  if (w > 0 && ht > 0 && c->viewport[3] != 0) aspect = ((float)w / (float)ht) * (c->viewport[2] / c->viewport[3]);
  if (c->wobble1[1] >= 0) aspect *= wobble(c->wobble1);
  if (c->wobble2[1] >= 0) {
    float w2 = wobble(c->wobble2);
    fov *= w2;
    if (w2 != 0) aspect /= w2;
  }
  if (c->projection == 1)
    klXformOrthoHeight(fov, aspect, 1, 100);
  else
    klXformPerspective(fov, aspect, 0.3f, 5000);
}

void klGobGCSnapToTarget(KLGOB* gob) {
  klCamera* c = gob ? gob->camera : nullptr;
  KLGOB* t = c ? klGobFromHandle(c->target) : nullptr;
  if (!t) return;
  c->distance = c->distanceGoal;
  c->height = c->heightGoal;
  c->pitch = c->pitchGoal;
  c->heading = QuatYaw(&t->orientation) + c->headingOffset;
  QuatFromEuler(&gob->orientation, c->heading, c->pitch, 0);
  fvector back = {0, -c->distance, 0};
  QuatRotateVector(&back, &gob->orientation);
  gob->position = *VectorAdd(&back, &t->position);
  gob->position.z += c->height;
}

void klGobGCExcludeGob(KLGOB* camera, KLGOB* gob) {
  if (camera && camera->camera && gob) klListAppend(&camera->camera->excluded, gob->handle, ZT_HERE);
}

void klGobGCClearExcluded(KLGOB* camera) {
  if (camera && camera->camera) klListClear(&camera->camera->excluded, ZT_HERE);
}

void klGobGCSetGobInFocus(KLGOB* camera, KLGOB* target) {
  if (camera && camera->camera) camera->camera->target = target ? target->handle : KLGOB_NONE;
}

void klGobGCStartWobble(klCamera* c) {
  if (!c) return;
  const float w1[4] = {0, kTwoPi, 0.25f, 0.14536f}, w2[4] = {1.0f, kTwoPi, 0.25f, 0.14535f};
  memcpy(c->wobble1, w1, sizeof w1);
  memcpy(c->wobble2, w2, sizeof w2);
}

void klGobGCStopWobble(klCamera* c) {
  if (!c) return;
  for (int i = 0; i < 4; i++) c->wobble1[i] = c->wobble2[i] = -1;
}

void klSetViewerGob(klGobHandle handle) { viewerGob = handle; }
klGobHandle klGetViewerGob(void) { return viewerGob; }
