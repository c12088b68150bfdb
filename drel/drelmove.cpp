/*
 * Moves, turns and places game objects for scripts and for the frame. Velocities are built from
 * the object's forward and right axes, and on walkable ground they are tilted into the ground
 * plane. Turns are clamped to rate times the frame's delta time. Every function that takes a named
 * point reads it through drelReadScriptPoint from the script global table points. The Sync calls
 * queue stasis toggles, up to DREL_SYNC_PLACEMENTS placements and one elevator coupling in
 * file-level state; drelGobSyncApply carries them all out in that order and empties the queues,
 * and drelGobSyncInit empties them without applying.
 */
#include "drel/drelmove.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drel/drelbind.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "drel/drelsight.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The smallest up component of a contact normal for the ground to count as walkable.
constexpr float kWalkable = 0.76f;

// A queued placement keeps a handle rather than a pointer, so an object that is gone by apply time
// is skipped.
struct Placement {
  klGobHandle gob;
  float yaw;
  bool headed;   // else the object keeps its orientation
  fvector position;
};

// Handles whose stasis flips once each at apply, so a handle listed twice ends where it began;
// queuedStasis counts its entries to know the outcome.
klList drelSyncStasisList;
// A fixed array: once count reaches DREL_SYNC_PLACEMENTS, further requests are dropped until the
// next apply.
struct {
  Placement entries[DREL_SYNC_PLACEMENTS];
  int count;
} drelSyncPositions;
// A single coupling: each drelElevatorSyncHack call replaces the last, and apply clears it.
struct {
  klGobHandle elevator = KLGOB_NONE, platform = KLGOB_NONE;
  float time = 0;
} drelElevatorCoupling;

// Number field key of the point table t, or nothing. A number that is
// not finite as a float raises the binding door's error for the field,
// which ends the protected read: the table is script data like any
// argument.
bool numberField(lua_Object t, const char* point, const char* key, float* out) {
  lua_pushobject(t);
  lua_pushstring(key);
  lua_Object v = lua_rawgettable();
  // A missing or non-number field answers false, and the caller treats the whole point as missing.
  if (!lua_isnumber(v)) return false;
  const double d = lua_getnumber(v);
  *out = drelBindFloat(d);
  // A double such as 1e300 that no float can hold lands here; "%.64s" caps the point name so
  // "points." plus 64 characters, a dot, a one-letter key and the terminator (74 bytes) fit in
  // field.
  if (!AllFinite(out, 1)) {
    char field[96];
    snprintf(field, sizeof field, "points.%.64s.%s", point, key);
    drelBindFloatField(d, field);
  }
  return true;
}

float wrapAngle(float d) {
  if (d < -kPi) d += 2 * kPi;
  else if (d >= kPi) d -= 2 * kPi;
  return d;
}

// Forward is the orientation's Y axis and right its X axis, the pair every velocity below
// combines.
void forwardRight(const KLGOB* gob, fvector* forward, fvector* right) {
  QuatYDir(forward, &gob->orientation);
  QuatXDir(right, &gob->orientation);
}

fvector combine(const fvector& a, float fa, const fvector& b, float fb) {
  return {a.x * fa + b.x * fb, a.y * fa + b.y * fb, a.z * fa + b.z * fb};
}

void setYaw(KLGOB* gob, float yaw) {
  QuatFromEuler(&gob->orientation, yaw, 0, 0);
}

// Answers 1 only on a frame where the heading is already within 0.01 of the point, so a caller
// stops after a frame with no turn; otherwise it turns one rate-limited step and answers 0.
int turnTo(KLGOB* gob, const fvector& point, float rate) {
  float goal = HeadingTo(&gob->position, &point);
  if (std::fabs(wrapAngle(goal - QuatYaw(&gob->orientation))) < 0.01f) return 1;
  drelTurnToward(gob, goal, rate);
  return 0;
}

// The stasis the object ends in once its queued toggles are applied.
bool queuedStasis(KLGOB* gob) {
  // Parity example: an object in stasis with two queued toggles stays in; with one it comes out.
  bool in = klGobIsStasis(gob) != 0;
  int n = klListCountOf(&drelSyncStasisList, (klListItem)klGobGetHandle(gob));
  return n % 2 ? !in : in;
}

// True only for a hit whose normal is walkable; it overwrites c either way.
bool probe(KLSCENE* scene, KLGOB* gob, int kind, const fvector& from, const fvector& to, klContact* c) {
  return klCollisionQuerySolid(scene, kind, &from, &to, c, gob) && c->normal.z > kWalkable;
}

// Sets listener on every camera among all descendants, not only direct children; depth stops at
// 64.
void eachDescendantCamera(KLGOB* gob, int on, int depth) {
  if (depth > 64) return;   // a cycle in bad data
  KLGOB* child;
  for (int i = 0; (child = klGobGetChild(gob, i)); i++) {
    if (child->camera) child->camera->listener = (uint32_t)on;
    eachDescendantCamera(child, on, depth + 1);
  }
}

// An object's own sounds are flagged and switched to 3D only when it has at least one child; the
// recursion then does the same for each child down to depth 64.
void enable3D(KLGOB* gob, int depth) {
  if (depth > 64 || klGobGetChildCount(gob) == 0) return;
  for (int i = 0; i < gob->sounds.count; i++) {
    auto* s = reinterpret_cast<KLGOBSOUND*>(klListGet(&gob->sounds, i));
    if (!s) continue;
    s->flags |= 0x10;
    if (s->instance) ztSndSet3DEnabled(s->instance, 1);
  }
  KLGOB* child;
  for (int i = 0; (child = klGobGetChild(gob, i)); i++) enable3D(child, depth + 1);
}

}  // namespace

int drelReadScriptPoint(fvector* position, float* yaw, const char* name, int* headed) {
  if (headed) *headed = 0;
  if (!name) return DREL_POINT_MISSING;
  int found = DREL_POINT_MISSING;
  // drelScript runs the body as a protected read; whatever found last held when the body ends, by
  // return or by a refusal, is the answer.
  drelScript([&] {
    lua_Object points = lua_rawgetglobal("points");
    if (!lua_istable(points)) return;
    lua_pushobject(points);
    lua_pushstring(name);
    lua_Object p = lua_rawgettable();
    if (!lua_istable(p)) return;
    fvector at;
    float f = 0;
    found = DREL_POINT_REFUSED;   // what a field's refusal, which ends the body here, leaves
    if (!numberField(p, name, "x", &at.x) || !numberField(p, name, "y", &at.y) ||
        !numberField(p, name, "z", &at.z)) {
      found = DREL_POINT_MISSING;
      return;
    }
    // The heading is read only when the caller passed a yaw; a non-number f leaves hasHeading
    // false and the yaw untouched.
    const bool hasHeading = yaw && numberField(p, name, "f", &f);
    // Nothing reaches the caller until x, y and z have all been read, so a missing or refused
    // point writes only the headed = 0 set at the start.
    if (position) *position = at;
    // For example, f = 90 reads as about 1.5708.
    if (hasHeading) *yaw = DegToRad(f);
    if (headed) *headed = hasHeading;
    found = DREL_POINT_FOUND;
  });
  return found;
}

int drelGetScriptPoint(fvector* position, float* yaw, const char* name) {
  // A refused point answers 0 just like a missing one.
  return drelReadScriptPoint(position, yaw, name) == DREL_POINT_FOUND;
}

void drelGobSetMoveVelocity(KLGOB* gob, float f, float s, float g, float k) {
  if (!gob || !gob->physics || !gob->record) return;
  fvector forward, right;
  forwardRight(gob, &forward, &right);
  const klContact& ground = gob->record->groundContact;
  // In the air, the velocity is the plain forward and right mix, and the vertical part comes from
  // the axes alone.
  if (ground.gob == KLGOB_NONE) {
    gob->physics->inputVelocity = combine(forward, f, right, s);
    return;
  }
  fvector n = ground.normal;
  bool walkable = n.z >= kWalkable;
  fvector slopeForward = forward, slopeRight = right;
  // Cross products with the ground normal give directions perpendicular to it, so on a slope the
  // walk follows the ground's surface.
  if (walkable) {
    slopeForward = n;
    VectorCross(&slopeForward, &right);
    slopeRight = forward;
    VectorCross(&slopeRight, &n);
  }
  fvector v = combine(slopeForward, f, slopeRight, s);
  // Gravity's part along the ground plane is pull - (pull·n)n. On flat ground n = (0,0,1), so
  // pull·n = -g, along = (0,0,-g) and pull becomes zero. It is added only when its length exceeds
  // g * k, so slopes below that threshold hold the object still.
  if (walkable) {
    fvector pull = {0, 0, -g};
    fvector along = n;
    VectorMul(&along, VectorDot(&pull, &n));
    VectorSub(&pull, &along);
    if (VectorLength(&pull) > g * k) VectorAdd(&v, &pull);
  }
  gob->physics->inputVelocity = v;
  klGobPhysicsAddRise(drelGetScene(), gob, &v);
}

void drelGobSetPlanarVelocity(KLGOB* gob, float f, float s) {
  if (!gob || !gob->physics) return;
  fvector forward, right;
  forwardRight(gob, &forward, &right);
  // The vertical component is kept, so a jump or fall in progress is not cut off.
  float z = gob->physics->inputVelocity.z;
  gob->physics->inputVelocity = combine(forward, f, right, s);
  gob->physics->inputVelocity.z = z;
}

float drelTurnToward(KLGOB* gob, float target, float rate) {
  if (!gob) return 0;
  float d = target - QuatYaw(&gob->orientation);
  // An exact match returns before wrapping and clamping.
  if (d == 0) return 0;
  d = wrapAngle(d);
  float limit = rate * ztGetDeltaT();
  // An infinite rate of either sign turns at once: clamping to a negative
  // infinity would make the angle infinite.
  if (std::isinf(limit)) limit = INFINITY;
  // With rate 2 and a delta time of 0.05, limit is 0.1, so a difference of 0.5 turns only 0.1 this
  // frame; the turned amount is returned.
  if (d > limit) d = limit;
  if (d < -limit) d = -limit;
  QuatRotateZ(&gob->orientation, d);
  return d;
}

float drelApproachValue(float v, float t, float a, float b) {
  float dt = ztGetDeltaT();
  // Rate a applies while v moves away from zero and b while it moves toward zero; fmin and fmax
  // stop at t. For example, v = 0, t = 10, a = 4 and dt = 0.5 give 2. Moving from v = 5 toward t =
  // -3 uses b until v reaches 0, and a below 0.
  if (t <= 0) {
    if (v <= t) return std::fmin(v + b * dt, t);
    return std::fmax(v - (v <= 0 ? a : b) * dt, t);
  }
  if (v < t) return std::fmin(v + (v >= 0 ? a : b) * dt, t);
  return std::fmax(v - b * dt, t);
}

void drelAimOrientation(KLGOB* gob, quaternion* out) {
  float yaw = gob ? QuatYaw(&gob->orientation) : 0, pitch = 0;
  KLGOB* camera = drelGetCameraGob();
  if (!drelCameraCheatIsOn() && camera && camera->camera) {
    const klCamera* c = camera->camera;
    float lo = c->pitchLower, hi = c->pitchUpper;
    const float floor = 0.5235988f;
    // Maps the camera pitch linearly from [lo, hi] onto [-floor, hi]: pitch == lo gives -floor and
    // pitch == hi gives hi. Equal limits leave the pitch at 0 instead of dividing by zero.
    if (hi != lo) pitch = (c->pitch - lo) * (hi + floor) / (hi - lo) - floor;
  }
  QuatFromEuler(out, yaw, pitch, 0);
}

int drelGobProbeGround(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return 0;
  klContact* c = &gob->record->groundContact;
  KLSCENE* scene = drelGetScene();
  // An object rising faster than the limit gets no ground: at a delta time of 1/30 that is a
  // vertical speed above 0.2. Clearing the contact sends drelGobSetMoveVelocity down its airborne
  // branch.
  if (!gob->physics || !scene || ztGetDeltaT() * gob->physics->measuredVelocity.z * 30.0f > 0.2f) {
    klContactInit(c);
    return 0;
  }
  bool shape = gob->physics->worldMode == 3;
  int kind = shape ? 2 : 1;
  float step = shape ? 1.6f : 0.75f;
  fvector from = gob->position, to = from;
  // The probe casts 0.3 straight down from the object's position.
  to.z -= 0.3f;
  if (klCollisionQuerySolid(scene, kind, &from, &to, c, gob)) {
    if (c->normal.z > kWalkable) return 1;
    // A steep hit retries once from a point moved by step * 0.33 (0.528 or 0.2475) along the
    // horizontal part of the hit normal.
    fvector shift = {c->normal.x, c->normal.y, 0};
    if (!VectorIsZero(&shift)) {
      VectorNormalize(&shift);
      VectorMul(&shift, step * 0.33f);
      VectorAdd(&from, &shift);
      VectorAdd(&to, &shift);
      if (probe(scene, gob, kind, from, to, c)) return 1;
    }
  }
  klContactInit(c);
  return 0;
}

void drelSceneProbeGround(KLSCENE* scene) {
  if (!scene) return;
  KLGOB* gob;
  for (int i = 0; (gob = klGobResolveAt(&scene->physicsList, i)); i++)
    if (drelGobHasRecord(gob) && (gob->record->flags & DREL_GOBF_PROBEGROUND)) drelGobProbeGround(gob);
}

void drelGobEnable3DSounds(KLGOB* gob) {
  if (gob) enable3D(gob, 0);
}

void drelGobReplaceSound(KLGOB* gob, const char* sound, const char* resource) {
  if (!gob || !sound || !resource) return;
  for (int i = 0; i < gob->sounds.count; i++) {
    auto* s = reinterpret_cast<KLGOBSOUND*>(klListGet(&gob->sounds, i));
    if (!s || !s->resource || strcmp(s->resource->name, sound) != 0) continue;
    // Each matching entry loads its own sound. The fresh instance and resource move into the old
    // entry and the loaded wrapper is freed, so the entry's other settings stay.
    KLGOBSOUND* fresh = klGobSoundLoad(resource);
    if (!fresh) continue;   // the old sound stays
    ztSndFree(s->instance);
    s->resource = fresh->resource;
    s->instance = fresh->instance;
    ZT_FREE(fresh);
  }
}

int drelFinitePlacement(const char* function, const float* v, int n) {
  if (AllFinite(v, n)) return 1;
  kluConsolePrint("%s refused: a value is not a finite number", function);
  return 0;
}

void drelGobSetPositionXYZ(KLGOB* gob, float x, float y, float z) {
  const float v[] = {x, y, z};
  if (gob && drelFinitePlacement("drelGobSetPositionXYZ", v, 3)) gob->position = {x, y, z};
}

void drelGobSetPosition(KLGOB* gob, const char* point) {
  fvector at;
  float yaw;
  int headed;
  if (!gob || drelReadScriptPoint(&at, &yaw, point, &headed) != DREL_POINT_FOUND) return;
  gob->position = at;
  if (headed) setYaw(gob, yaw);
  // After placing, the class's placed answer gets the position plus the new forward axis, a point
  // straight ahead.
  if (void (*placed)(KLGOB*, const fvector*) = drelKindsFindAnswers(drelGobClassId(gob)).placed) {
    fvector ahead;
    QuatYDir(&ahead, &gob->orientation);
    VectorAdd(&ahead, &at);
    placed(gob, &ahead);
  }
}

void drelGobAlignWith(KLGOB* gob, KLGOB* other, int withOrientation) {
  if (!gob || !other) return;
  gob->position = other->position;
  if (withOrientation != 0) gob->orientation = other->orientation;
}

void drelGobSetOrientation(KLGOB* gob, float yaw, float pitch, float roll) {
  const float v[] = {yaw, pitch, roll};
  if (gob && drelFinitePlacement("drelGobSetOrientation", v, 3)) QuatFromEuler(&gob->orientation, yaw, pitch, roll);
}

void drelGobPointToXYZ(KLGOB* gob, float x, float y, float z) {
  fvector dir = {x, y, z};
  const float v[] = {x, y, z};
  if (gob && drelFinitePlacement("drelGobPointToXYZ", v, 3)) QuatFromDir(&gob->orientation, &dir);
}

int drelGobCanBeSeen(KLGOB* gob, float fov, float range) {
  KLGOB* player = drelGetPlayerGob();
  if (!gob || !player) return 0;
  // The object must lie inside the cone the dot test allows and within range; with fov = pi/2 the
  // dot must exceed cos(pi/4), about 0.707.
  return cosf(fov / 2) < drelAIFacingDot(player, gob) && Distance(&player->position, &gob->position) <= range;
}

float drelGobDistance(KLGOB* gob, KLGOB* other) {
  return gob && other ? Distance(&gob->position, &other->position) : 0;
}

float drelGobDistancePoint(KLGOB* gob, const char* point) {
  fvector at;
  return gob && drelGetScriptPoint(&at, nullptr, point) ? Distance(&gob->position, &at) : 0;
}

float drelGobDisplacementVertical(KLGOB* gob, KLGOB* other) {
  return gob && other ? gob->position.z - other->position.z : 0;
}

int drelGobOnMagicSpot(KLGOB* gob, const char* point, float range, float tolerance) {
  if (!gob) return 0;
  fvector at;
  // Presetting the current yaw makes a point without a heading pass the angle test, since the
  // difference is 0.
  float yaw = QuatYaw(&gob->orientation);   // a point without a heading takes any
  if (!drelGetScriptPoint(&at, &yaw, point)) return 0;
  return Distance(&gob->position, &at) < range &&
         std::fabs(wrapAngle(QuatYaw(&gob->orientation) - yaw)) < tolerance;
}

int drelGobMoveToPoint(KLGOB* gob, const char* point, float speed) {
  fvector at;
  if (!gob || !drelGetScriptPoint(&at, nullptr, point)) return 0;
  float step = speed * ztGetDeltaT(), left = Distance(&gob->position, &at);
  // The object snaps onto the point and answers 1 once a frame's step covers the rest: speed 10 at
  // a delta time of 0.1 steps 1, so 0.6 left arrives. Otherwise it moves one step and answers 0.
  if (step > left) {
    gob->position = at;
    return 1;
  }
  fvector d = at;
  VectorSub(&d, &gob->position);
  VectorToUnit(&d);   // far points keep their direction
  VectorMul(&d, step);
  // A step away (a negative speed) may run past the float range: it stops.
  fvector to = gob->position;
  VectorAdd(&to, &d);
  if (VectorIsFinite(&to)) gob->position = to;
  return 0;
}

int drelGobTurnToPoint(KLGOB* gob, const char* point, float rate) {
  fvector at;
  if (!gob || !drelGetScriptPoint(&at, nullptr, point)) return 0;
  return turnTo(gob, at, rate);
}

int drelGobTurnToGob(KLGOB* gob, KLGOB* other, float rate) {
  return gob && other ? turnTo(gob, other->position, rate) : 0;
}

int drelGetSlotPosition(KLGOB* gob, const char* slot, fvector* out) {
  int index = gob && slot ? klGobGMGetSltIndexByName(gob, slot) : -1;
  if (index < 0) return 0;
  quaternion q;
  // Only the slot's world position is returned; its orientation is discarded.
  klGobGMGetSlotWorld(gob, index, out, &q);
  return 1;
}

void drelGetSlotPositionLua(KLGOB* gob, const char* slot) {
  fvector at;
  if (!drelGetSlotPosition(gob, slot, &at)) return;
  lua_pushnumber(at.x);
  lua_pushnumber(at.y);
  lua_pushnumber(at.z);
}

void drelSetCameraRoll(KLGOB* camera, float roll) {
  if (camera && camera->camera) camera->camera->roll = roll;
}

void drelSetHyperspace(KLGOB* gob) {
  KLGOB* child;
  // Only direct children with a camera get the wobble values; deeper descendants are not visited.
  for (int i = 0; gob && (child = klGobGetChild(gob, i)); i++) {
    if (!child->camera) continue;
    float* w = child->camera->wobble1;
    w[0] = 6.2831855f;
    w[1] = 0.25f;
    w[2] = 4.0f;
    w[3] = 0.2f;
  }
}

void drelGobMakePhysics(KLGOB* gob) {
  if (!gob) return;
  // Components are created only when missing, but the settings below are applied to existing ones
  // as well.
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  if (gob->physics) {
    gob->physics->keepInput = 1;
    gob->physics->worldMode = 5;
    gob->physics->cylDiameter = 4.0f;
  }
  if (!gob->rigidBody) gob->rigidBody = klGobRigidBodyCreate();
  if (gob->rigidBody) gob->rigidBody->restitution = 0.75f;
}

void drelGobSetMicrophone(KLGOB* gob, int on) {
  if (gob) eachDescendantCamera(gob, on, 0);
}

void drelGiveModel(KLGOB* gob, const char* model) {
  if (!gob || !model) return;
  // The new model is created before the old one is freed, so a failed load keeps the old model.
  klModelInstance* m = klGobGMCreate(model);
  if (!m) return;
  if (gob->model) klGobGMFree(gob);
  gob->model = m;
  if (void (*changed)(KLGOB*) = drelKindsFindAnswers(drelGobClassId(gob)).modelChanged) changed(gob);
}

void drelGobSyncInit(void) {
  klListClear(&drelSyncStasisList, ZT_HERE);
  drelSyncPositions.count = 0;
  drelElevatorCoupling = {};
}

void drelGobSyncEnterStasis(KLGOB* gob) {
  // An entry is added only when the queued outcome differs, so enter called twice on an object
  // outside stasis adds one entry: the second call already sees it queued in.
  if (gob && !queuedStasis(gob)) klListAppend(&drelSyncStasisList, (klListItem)klGobGetHandle(gob), ZT_HERE);
}

void drelGobSyncExitStasis(KLGOB* gob) {
  if (gob && queuedStasis(gob)) klListAppend(&drelSyncStasisList, (klListItem)klGobGetHandle(gob), ZT_HERE);
}

void drelGobSyncSetPosition(KLGOB* gob, const char* point) {
  fvector at;
  float yaw = 0;
  int headed;
  // Yaw stays 0 when the point has no heading; headed then tells apply to keep the object's
  // orientation. The same object may be queued twice, and the later placement wins.
  if (!gob || drelSyncPositions.count == DREL_SYNC_PLACEMENTS ||
      drelReadScriptPoint(&at, &yaw, point, &headed) != DREL_POINT_FOUND)
    return;
  drelSyncPositions.entries[drelSyncPositions.count++] = {klGobGetHandle(gob), yaw, headed != 0, at};
}

void drelElevatorSyncHack(KLGOB* elevator, KLGOB* platform, float time) {
  drelElevatorCoupling.elevator = elevator ? klGobGetHandle(elevator) : KLGOB_NONE;
  drelElevatorCoupling.platform = platform ? klGobGetHandle(platform) : KLGOB_NONE;
  drelElevatorCoupling.time = time;
}

void drelGobSyncApply(void) {
  // Stasis toggles run first, then placements, then the elevator, and each queue is emptied after
  // its pass.
  for (int i = 0; i < drelSyncStasisList.count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(&drelSyncStasisList, i));
    if (!gob) continue;
    if (klGobIsStasis(gob)) klGobExitStasis(gob);
    else klGobEnterStasis(gob);
  }
  klListClear(&drelSyncStasisList, ZT_HERE);

  for (int i = 0; i < drelSyncPositions.count; i++) {
    const Placement& p = drelSyncPositions.entries[i];
    KLGOB* gob = klGobFromHandle(p.gob);
    if (!gob) continue;
    quaternion q = gob->orientation;
    if (p.headed) QuatFromEuler(&q, p.yaw, 0, 0);
    klGobSetTransform(gob, &p.position, &q);
  }
  drelSyncPositions.count = 0;

  KLGOB* elevator = klGobFromHandle(drelElevatorCoupling.elevator);
  KLGOB* platform = klGobFromHandle(drelElevatorCoupling.platform);
  if (elevator) {
    // The platform's position is taken before the elevator is posed, so the difference afterwards
    // is how far posing moved it.
    fvector before = platform ? platform->position : fvector{0, 0, 0};
    if (klAnimState* a = klGobGMFindAnim(elevator, 30)) {
      // Posed at the coupling time: no step of its own.
      klAnimState saved = *a;
      a->playing = 1;
      // The animation is posed at the coupling time with zero speed; afterwards only speed is
      // restored, and playing is left off.
      a->time = a->prevTime = drelElevatorCoupling.time;
      a->weightRate = 0;
      a->weight = 1.0f;
      a->speed = 0;
      klGobGMUpdateAnims(elevator);
      klGobPlaceSlotChildren(drelGetScene(), elevator);
      klGobPlaceSlotChildren(drelGetScene(), elevator);
      a->playing = 0;
      a->speed = saved.speed;
    }
    if (platform) {
      fvector shift = platform->position;
      VectorSub(&shift, &before);
      // Adding the shift to the current, previous and pre-move positions carries the player and
      // camera along with the platform.
      for (KLGOB* moved : {drelGetPlayerGob(), drelGetCameraGob()}) {
        if (!moved) continue;
        VectorAdd(&moved->position, &shift);
        VectorAdd(&moved->prevPosition, &shift);
        VectorAdd(&moved->preMovePosition, &shift);
      }
    }
  }
  drelElevatorCoupling = {};
}

// A chunk of something standing on the ground never falls below that ground.
static void chunkFloor(KLGOB* gob) {
  klPhysics* p = gob->physics;
  if (!p) return;
  p->floorHeight = -FLT_MAX;
  KLGOB* parent = klGobFromHandle(gob->parent);
  KLGOB* base = parent ? parent : gob;
  if (drelGobHasRecord(base) && base->record->groundContact.gob != KLGOB_NONE && base->record->groundContact.flags == 0)
    p->floorHeight = base->position.z + (gob->model ? gob->model->boxMin.z : 0);
}

void drelChunkSetModel(KLGOB* gob, const char* model) {
  // Requires physics, and recomputes the floor for the new model's box.
  if (!gob || !gob->physics) return;
  drelGiveModel(gob, model);
  chunkFloor(gob);
}

void drelChunkCreate(KLGOB* gob, const char* model) {
  if (!gob) return;
  drelGiveModel(gob, model);
  klPhysics* p = klGobPhysicsCreate();
  if (p) {
    gob->physics = p;
    p->worldMode = 0;
    p->objectMode = 0;
    chunkFloor(gob);
  }
  klRigidBody* body = klGobRigidBodyCreate();
  if (body) {
    gob->rigidBody = body;
    body->integrator = 0;
    body->restitution = 0.8f;
    body->friction = 0;
    // Each r is one ztRand value. P.x and P.y move by r * 15 - 7.5 and P.z by r * 20, and each
    // component of L is r * 4 - 2; for r in [0, 1] that spans ±7.5, 0 to 20 and ±2.
    auto r = [] { return (float)ztRand(ZT_HERE); };
    float r1 = r(), r2 = r(), r3 = r();
    body->state.P.x += r1 * 15 - 7.5f;
    body->state.P.y += r2 * 15 - 7.5f;
    body->state.P.z += r3 * 20;
    float r4 = r(), r5 = r(), r6 = r();
    body->state.L = {r4 * 4 - 2, r5 * 4 - 2, r6 * 4 - 2};
  }
  drelGobSetClass(gob, GOBCLASS_CHUNK);
  // The class data is allocated only once and holds 1.
  if (drelGobHasRecord(gob) && !gob->record->classData) {
    auto* data = static_cast<uint32_t*>(ZT_ALLOC(sizeof(uint32_t), "drelChunkData"));
    if (data) *data = 1;
    gob->record->classData = data;
  }
}
