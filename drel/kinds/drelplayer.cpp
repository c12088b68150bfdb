/*
 * Shared steps of the player characters' per-frame thinks and damage handling, plus the script
 * routines that steer a character. The numbers table holds one row per character class, looked up
 * by class id, and a record's class data is read as intents only when its class has a row. The
 * on-ground flag lives in the physics wall-slide field: drelPlayerUpdateGround writes it from the
 * record's ground contact, and IsOnGround, TurnGoal, Move and DocIsOnGround read it, so they see
 * this frame's contact only when the update runs first.
 */
#include "drel/kinds/drelplayer.h"

#include <cmath>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelobject.h"
#include "drel/dreloptions.h"
#include "kelm/klcamera.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "zent/zttime.h"

namespace {

// Fields follow drelPlayerNumbers in order: Kurt eases at 14 and 16 in the air and 60 and 120 on
// the ground, is hurt by landings above 45 and jumps at 15.5. The Doctor's fall threshold is 20
// and his jump 10. Hyde's script turn rate of 100 and speed factor of 1 differ from the others' 4
// and 0.6. Only Kurt's two rows have mouseTurn 0.
const drelPlayerNumbers numbers[] = {
    {GOBCLASS_KURT, drelKurtMoveSpeeds[0], drelKurtMoveSpeeds[1], 14, 16, 60, 120, 21.0f, 0.57f, 45, 15.5f, 3, 0,
     100, 4, 0.6f},
    {GOBCLASS_KURTSNIPER, drelKurtMoveSpeeds[0], drelKurtMoveSpeeds[1], 14, 16, 60, 120, 21.0f, 0.57f, 45, 15.5f,
     3, 0, 100, 4, 0.6f},
    {GOBCLASS_DOC, drelDocMoveSpeeds[0], drelDocMoveSpeeds[1], 14, 16, 60, 120, 14.0f, 0.57f, 20, 10.0f, 3, 30, 100,
     4, 0.6f},
    {GOBCLASS_HYDE, drelHydeMoveSpeeds[0], drelHydeMoveSpeeds[1], 14, 16, 60, 120, 14.0f, 0.57f, 45, 15.0f, 3, 30,
     100, 100, 1.0f},
    {GOBCLASS_MAX, drelMaxMoveSpeeds[0], drelMaxMoveSpeeds[1], 14, 16, 60, 120, 14.0f, 0.57f, 45, 15.5f, 4.5f, 30,
     100, 4, 0.6f},
};

constexpr float kTwoPi = 6.2831853f;

// The yaw that faces p, as QuatYaw measures it (the facing is +Y at 0).
float headingTo(const KLGOB* gob, fvector p) { return std::atan2(-(p.x - gob->position.x), p.y - gob->position.y); }

}  // namespace

// A linear search where the first row with the class id wins; null when no row has it.
const drelPlayerNumbers* drelPlayerNumbersOf(int classId) {
  for (const drelPlayerNumbers& n : numbers)
    if (n.classId == classId) return &n;
  return nullptr;
}

drelPlayerIntent* drelPlayerIntentOf(KLGOB* gob) {
  // Both checks are needed: a non-character's class data must never be read as intents.
  if (!drelGobHasRecord(gob) || !gob->record->classData) return nullptr;
  if (!drelPlayerNumbersOf(drelGobClassId(gob))) return nullptr;
  return static_cast<drelPlayerIntent*>(gob->record->classData);
}

int drelPlayerUpdateGround(KLGOB* gob) {
  if (!drelGobHasRecord(gob) || !gob->physics) return 0;
  // Reports only the edge. Was 0 with a contact found gives 1, a landing; was 1 and still in
  // contact gives 0.
  uint32_t was = gob->physics->wallSlide;
  uint32_t now = gob->record->groundContact.gob != KLGOB_NONE ? 1 : 0;
  gob->physics->wallSlide = now;
  return !was && now;
}

int drelPlayerIsOnGround(KLGOB* gob) { return gob && gob->physics && gob->physics->wallSlide ? 1 : 0; }

int drelPlayerReadMove(void) {
  // Forward wins when both keys are held.
  if (klGetCommandValue(COM_FORWARD) > 0) return DREL_MOVE_FORWARD;
  if (klGetCommandValue(COM_BACKWARD) > 0) return DREL_MOVE_BACKWARD;
  return DREL_MOVE_NONE;
}

int drelPlayerReadStrafe(void) {
  // Right wins when both keys are held.
  if (klGetCommandValue(COM_STRAFERIGHT) > 0) return DREL_STRAFE_RIGHT;
  if (klGetCommandValue(COM_STRAFELEFT) > 0) return DREL_STRAFE_LEFT;
  return DREL_STRAFE_NONE;
}

int drelPlayerGroundIsLevel(KLGOB* gob) {
  KLSCENE* scene = drelGetScene();
  if (!drelGobHasRecord(gob) || !scene) return 0;
  fvector down = scene->gravity;
  // Zero gravity has no down direction, so the ground counts as not level instead of normalizing a
  // zero vector.
  if (VectorLength(&down) == 0) return 0;
  VectorNormalize(&down);
  // With gravity as a unit vector, a flat floor's normal gives a dot of -1. Below -0.707, which is
  // cos 45 degrees, the normal lies within 45 degrees of straight against gravity.
  return VectorDot(&down, &gob->record->groundContact.normal) < -0.707f;
}

void drelPlayerJump(KLGOB* gob, float speed) {
  if (!gob || !gob->physics) return;
  gob->physics->inputVelocity.z += speed;
  // Clearing the flag puts the character in the air at once, so this frame's move uses the air
  // rates.
  gob->physics->wallSlide = 0;
  gob->physics->carriedVelocity = {0, 0, 0};
}

float drelPlayerTurnGoal(KLGOB* gob, const drelPlayerNumbers* n, float dt) {
  float axis = klGetAxisValue(AXIS_MOUSELEFTRIGHT);
  // With mouseTurn 30, axis 0.1 and dt 0.02, the goal moves 0.06 radians. With mouseTurn 0 the
  // whole 0.1 is added.
  float goal = QuatYaw(&gob->orientation) + (n->mouseTurn > 0 ? axis * dt * n->mouseTurn : axis);
  // On the ground the turn keys are also scaled by groundTurn (3 for Kurt, 4.5 for Max); in the
  // air the turn factor is used alone.
  float t = drelGetTurnFactor() * (drelPlayerIsOnGround(gob) ? n->groundTurn : 1.0f);
  float right = klGetCommandValue(COM_TURNRIGHT), left = klGetCommandValue(COM_TURNLEFT);
  // Right lowers the yaw and left raises it; right wins when both are held.
  if (right > 0)
    goal -= t * right * dt;
  else if (left > 0)
    goal += t * left * dt;
  return goal;
}

void drelPlayerLook(float dt) {
  KLGOB* camera = drelGetCameraGob();
  if (!camera || !camera->camera) return;
  float keys = klGetCommandValue(COM_LOOKUP) - klGetCommandValue(COM_LOOKDOWN);
  // Key look scales with dt, while axis look is added as it is. The sum is then scaled by fov /
  // 45, so at a fov of 90 the pitch goal moves twice as far, and it is signed by the inversion
  // setting.
  float change = drelGetLookFactor() * keys * dt * 2.25f + klGetAxisValue(AXIS_LOOKUPDOWN);
  camera->camera->pitchGoal += drelGetLookInversion() * camera->camera->fov * change / 45.0f;
}

void drelPlayerCameraFollow(float rate) {
  KLGOB* camera = drelGetCameraGob();
  if (camera && camera->camera) camera->camera->followRate = rate;
}

float drelPlayerTurn(KLGOB* gob, float* goal, float rate) {
  // A single step of 2 pi: 6.5 becomes about 0.217 and -0.5 about 5.783. Writing the value back
  // keeps the caller's stored goal in range too.
  if (*goal >= kTwoPi)
    *goal -= kTwoPi;
  else if (*goal < 0)
    *goal += kTwoPi;
  return drelTurnToward(gob, *goal, rate);
}

void drelPlayerMove(KLGOB* gob, const drelPlayerNumbers* n, int i, float factor, float* forward, float* strafe) {
  // A bad index falls to 4, the row for no move and no strafe.
  if (i < 0 || i >= DREL_PLAYER_MOVES) i = DREL_PLAYER_MOVES / 2;
  // On the ground the ground easing rates apply and the full move velocity is set with the row's
  // gravity and slide. In the air only the planar velocity is set, with the air rates.
  if (drelPlayerIsOnGround(gob)) {
    *forward = drelApproachValue(*forward, n->forward[i] * factor, n->groundRise, n->groundFall);
    *strafe = drelApproachValue(*strafe, n->strafe[i] * factor, n->groundRise, n->groundFall);
    drelGobSetMoveVelocity(gob, *forward, *strafe, n->gravity, n->slide);
  } else {
    *forward = drelApproachValue(*forward, n->forward[i] * factor, n->airRise, n->airFall);
    *strafe = drelApproachValue(*strafe, n->strafe[i] * factor, n->airRise, n->airFall);
    drelGobSetPlanarVelocity(gob, *forward, *strafe);
  }
}

void drelPlayerFallDamage(KLGOB* gob, const drelPlayerNumbers* n) {
  if (!drelGobHasRecord(gob) || !gob->physics) return;
  // Downward speed at the step, positive when falling.
  float v = -gob->physics->stepVelocity.z;
  if (!(v > n->fallThreshold)) return;
  // 10 damage for each whole 5 units over the threshold. Kurt landing at 55 gives floor(10 x 0.2)
  // = 2, so 20; landing at 49 gives floor(0.8) = 0, and a blow of 0 is still dealt.
  int amount = ToIntSaturated(10.0 * std::floor((v - n->fallThreshold) * 0.2f));
  // The ground object the character landed on is the attacker.
  drelDealDamage(klGobFromHandle(gob->record->groundContact.gob), gob, amount, DAMAGE_FALLING, -1);
}

int drelPlayerDamageReaches(KLGOB* gob, int* amount, int type, int lethalMask) {
  *amount = drelDiffScale(*amount);
  // A blow is lethal when its type shares a bit with lethalMask.
  const int lethal = type & lethalMask;
  const int dying = drelDeathGetState();
  // While a death runs, a lethal blow never goes further. A blow whose death kind differs from the
  // running one also cancels it.
  if (dying && lethal) {
    if (drelDeathKindForDamage(type) != dying) drelDeathCancel();
    return 0;
  }
  // Otherwise the blow needs hit points left, and blinking stops every blow that is not lethal.
  return gob->record->hitPoints > 0 && (gob->record->blinkTimer <= 0 || lethal);
}

void drelPlayerHurtFlash(int heavy) {
  if (heavy)
    drelDamageFlash(1, 0, 0, 1.5f);
  else
    drelDamageFlash(0.7f, 0, 0, 0.3f);
}

int drelPlayerContact(KLGOB* gob, KLGOB* other, klContact* contact) {
  // Objects without a record are ignored. Lava is touched but reports 0, since the lava deals its
  // own damage.
  if (!drelGobHasRecord(other)) return 0;
  int cls = drelGobClassId(other);
  if (cls == GOBCLASS_LAVA) {
    drelLavaTouch(other, gob, contact);
    return 0;
  }
  if (cls != GOBCLASS_WALKER && cls != GOBCLASS_SPHEREOFDOOM) return 0;
  // A dead walker, or a player who is still blinking, deals nothing.
  if (other->record->hitPoints <= 0 || gob->record->blinkTimer > 0) return 0;
  // With r from 0 up to 1, trunc(-3r) is 0, -1 or -2, so the blow is 2, 3 or 4.
  int amount = 2 - (int)std::trunc(-3.0 * ztRand(ZT_HERE));
  drelDealDamage(other, gob, amount, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  return 1;
}

void drelPlayerRecord(KLGOB* gob, int classId, float bullseye, int filter, int hitpoints) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  drelGobSetClass(gob, classId);
  drelGobSetBullseye(gob, bullseye);
  drelGobSetDamageFilter(gob, filter);
  // One value sets both hit points and the maximum, narrowed to int16_t.
  r->hitPoints = r->maximumHitPoints = (int16_t)hitpoints;
  r->flags |= DREL_GOBF_PROBEGROUND;
  drelGobSetExplodeOnContact(gob, 1);
  drelGobSetTargetable(gob, 0);
}

klPhysics* drelPlayerBody(KLGOB* gob, float height, float diameter, float step, float climb, float probe) {
  // Physics is created only when missing. An existing body has these fields overwritten on every
  // call.
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  klPhysics* p = gob->physics;
  if (!p) return nullptr;
  p->worldMode = 2;
  p->objectMode = 1;
  p->sweepShape = 2;
  p->fromBottom = 1;
  p->cylHeight = height;
  p->cylDiameter = diameter;
  p->stepHeight = step;
  p->minClimb = climb;
  p->stepProbe = probe;
  return p;
}

void drelPlayerStartDeath(KLGOB* gob, int classId, int type) {
  for (const drelDeathAnim& row : drelDeathAnimTable) {
    // The first row of the class wins if its damage type is 0 or shares a bit with type. When no
    // row matches, no death starts.
    if (row.classId != classId || (row.damageType && !(type & row.damageType))) continue;
    drelDeathStart(row.kind);
    klAnimPlay(gob, row.animation, 0);
    // A die animation is played at normal speed.
    if (row.animation == ANIM_DIE) klAnimSetSpeed(gob, ANIM_DIE, 1.0f);
    // A negative overlay means the row has none.
    if (row.overlay >= 0) klAnimPlay(gob, row.overlay, ANIMFLAG_OVERLAY);
    return;
  }
}

void drelPlayerInitAI(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobSetDamageFilter(gob, 0);
  drelGobSetResistBlower(gob, 1);
  drelGobEnable3DSounds(gob);
}

int drelPlayerSetPosition(KLGOB* gob, const char* point, float* headingGoal, int snap) {
  fvector at;
  float yaw = 0;
  int headed;
  // Any failure leaves the position untouched and returns 0.
  if (!gob || !point || drelReadScriptPoint(&at, &yaw, point, &headed) != DREL_POINT_FOUND) return 0;
  gob->position = at;
  if (headed) {   // else he keeps his heading and its goal
    QuatFromEuler(&gob->orientation, yaw, 0, 0);
    *headingGoal = yaw;
  }
  KLGOB* camera = drelGetCameraGob();
  // The snap needs a play camera.
  if (snap && camera && camera->camera) klGobGCSnapToTarget(camera);
  return 1;
}

int drelMaxAIGotoPoint(KLGOB* gob, const char* point) {
  drelPlayerIntent* in = drelPlayerIntentOf(gob);
  fvector at;
  // Needs character intents and a found point; 0 otherwise.
  if (!in || !point || !drelGetScriptPoint(&at, nullptr, point)) return 0;
  fvector to = at;
  VectorSub(&to, &gob->position);
  // Within 1 unit counts as arrived: the move intent stops and 1 tells the script to go on.
  if (VectorLength(&to) <= 1.0f) {
    in->moveIntent = DREL_MOVE_NONE;
    return 1;
  }
  // A point along +Y gives yaw atan2(0, d) = 0. A point along +X gives -pi/2, which drelPlayerTurn
  // later brings into range.
  in->headingGoal = headingTo(gob, at);
  in->strafeIntent = DREL_STRAFE_NONE;
  fvector facing;
  QuatYDir(&facing, &gob->orientation);
  // Both vectors are flattened, so a height difference cannot stop the walk.
  facing.z = to.z = 0;
  VectorNormalize(&facing);
  VectorNormalize(&to);
  // Walks only when facing within about 18 degrees (dot above 0.95) of the point, and otherwise
  // only turns. Returns 0 while under way.
  in->moveIntent = VectorDot(&facing, &to) > 0.95f ? DREL_MOVE_FORWARD : DREL_MOVE_NONE;
  return 0;
}

void drelMaxAIHeadToGob(KLGOB* gob, KLGOB* other) {
  drelPlayerIntent* in = drelPlayerIntentOf(gob);
  if (!in || !other) return;
  in->headingGoal = headingTo(gob, other->position);
}

// 0 for anything that is not a character with class data.
int drelDocIsOnGround(KLGOB* gob) { return drelPlayerIntentOf(gob) ? drelPlayerIsOnGround(gob) : 0; }
