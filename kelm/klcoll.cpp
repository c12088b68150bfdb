// The ride pass and the collision pass.
//
// The game's hooks run inside these passes (contacts, steps, the world
// filter inside every sweep) and may take an object's physics away: no
// component pointer is kept across a call that can reach the game, and an
// object that lost its physics leaves the pass. Objects themselves stay
// valid, since the passes run inside an object walk and deletion waits.
#include "kelm/klcoll.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelm/klbump.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klpairs.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

const float kWall = 0.76f;  // |normal · down| below this is a wall
const float kBackOff = 0.001f;
const fvector kDown = {0, 0, -1};

fvector scaled(fvector v, float s) { return *VectorMul(&v, s); }
fvector plus(fvector a, const fvector& b) { return *VectorAdd(&a, &b); }
fvector minus(fvector a, const fvector& b) { return *VectorSub(&a, &b); }
float rand01() { return (float)ztRand(ZT_HERE); }

KLGOB* listed(klList* list, int i) { return klGobFromHandle((klGobHandle)klListGet(list, i)); }

// Starts fetching the records a pass over the physics list reaches a few
// steps after index: the objects further ahead, the physics of nearer ones.
// Changes nothing; the passes call it as they go, so it stays inline with
// its line counts constant.
inline void prefetchListed(const klList* list, int index) {
  enum { RECORD_AHEAD = 12, PHYSICS_AHEAD = 6 };
  if (index + RECORD_AHEAD < list->count) {
    KLGOB* gob = klGobFromHandle((klGobHandle)list->items[index + RECORD_AHEAD]);
    if (gob)
      for (size_t at = 0; at < sizeof *gob; at += 64) __builtin_prefetch((const char*)gob + at);
  }
  if (index + PHYSICS_AHEAD < list->count) {
    KLGOB* gob = klGobFromHandle((klGobHandle)list->items[index + PHYSICS_AHEAD]);
    if (gob && gob->physics)
      for (size_t at = 0; at < sizeof(klPhysics); at += 64) __builtin_prefetch((const char*)gob->physics + at);
  }
}

bool ignores(KLGOB* a, KLGOB* b) { return klListCountOf(&a->physics->ignored, b->handle) > 0; }

// Whether two standing cylinders overlap in height and reach; d is the
// horizontal offset of A from B, len its length, reach the sum of radii.
bool withinReach(const fvector& pa, float ha, float da, const fvector& pb, float hb, float db, fvector* d,
                 float* len, float* reach) {
  if (!(fabsf((pb.z + hb) - (pa.z + ha)) < ha + hb)) return false;
  *d = minus(pa, pb);
  d->z = 0;
  if (VectorIsZero(d)) d->x = 0.0001f;
  *len = VectorLength(d);
  *reach = (da + db) * 0.5f;
  return *len <= *reach;
}

// A as the pass sees it: its place and cylinder as the grid reads them.
klPairsObject standing(const KLGOB* a) {
  return {a->position, a->physics->cylHeight * 0.5f, a->physics->cylDiameter, 1};
}

// The cheap tests of pushApart on copies of A and B: false when they fail,
// so the pair need not be looked at.
bool mayTouch(const klPairsObject& a, const klPairsObject& b) {
  if (!b.takesPart) return false;
  fvector d;
  float len, reach;
  return withinReach(a.position, a.halfHeight, a.diameter, b.position, b.halfHeight, b.diameter, &d, &len, &reach);
}

// One pair of the object pass, the cheap tests first: 1 when A was pushed.
bool pushApart(KLGOB* a, KLGOB* b) {
  if (!a || !b || a == b) return false;
  klPhysics *pa = a->physics, *pb = b->physics;
  if (!pa || !pb || !a->model || !b->model || pa->objectMode != 1 || pb->objectMode != 1) return false;
  fvector d;
  float len, reach;
  if (!withinReach(a->position, pa->cylHeight * 0.5f, pa->cylDiameter, b->position, pb->cylHeight * 0.5f,
                   pb->cylDiameter, &d, &len, &reach))
    return false;
  if (klGobIsAncestor(a, b) || klGobIsAncestor(b, a) || ignores(a, b) || ignores(b, a)) return false;
  fvector n = d;
  VectorNormalize(&n);
  fvector push = scaled(n, reach * 1.1f - len);  // out to 1.1 R
  VectorAdd(&a->position, &push);
  pa->replaceChildren = 1;
  klContact c;
  klContactInit(&c);
  c.gob = b->handle;
  c.point = plus(b->position, scaled(d, 0.5f));
  c.normal = n;
  klCollisionRespond(a, b, &c);
  return true;
}

#ifndef NDEBUG
// The contact hook's rule (klhooks.h): a pair without a game record leaves
// every object as it stood, so the grid's copies of the objects after A
// still hold. A debug build stops where a hook breaks it.
void checkCopiesHold(klList* list, const klPairsObject* copy, int copies, int i, KLGOB* a) {
  bool hold = list->count >= copies;
  for (int j = i + 1; hold && j < copies; j++) {
    KLGOB* g = listed(list, j);
    if (g == a) continue;  // listed twice: its copy was stale already
    const int takes = klPairsTakesPart(g);
    hold = takes == copy[j].takesPart;
    if (hold && takes) {  // bit for bit: a place that is not a number stays one
      klPairsObject now = standing(g);
      hold = memcmp(&now.position, &copy[j].position, sizeof now.position) == 0 &&
             memcmp(&now.halfHeight, &copy[j].halfHeight, sizeof now.halfHeight) == 0 &&
             memcmp(&now.diameter, &copy[j].diameter, sizeof now.diameter) == 0;
    }
  }
  if (hold) return;
  fprintf(stderr, "the contact hook changed objects for a pair without a game record\n");
  abort();
}
#endif

// Every pair (A, B) with A before B, in list order, as the all-pairs walk
// takes them; the grid leaves out only pairs too far apart to touch. A push
// moves A, so the rest of its row is looked up again. The game's contact
// code (objects with a game record) may move, resize or re-list anything,
// so after it the grid is made again from the list as it then stands.
// Until game code runs, the grid's copy of an object is the object as it
// stands, A's until A is pushed: a row or a pair the copies rule out needs
// no look at the objects themselves.
void objectPass(KLSCENE* scene) {
  klList* list = &scene->physicsList;
  if (!klPairsBuild(list)) return;
  int copies;
  const klPairsObject* copy = klPairsObjects(&copies);
  for (int i = 0; i < list->count; i++) {
    KLGOB* a = nullptr;
    klPairsObject self;
    if (i < copies) {
      if (!copy[i].takesPart) continue;
      self = copy[i];
    } else {
      a = listed(list, i);
      if (!klPairsTakesPart(a)) continue;
      self = standing(a);
    }
    const int* near;
    int n = klPairsNear(&self.position, self.diameter, i + 1, &near);
    for (int k = 0; k < n; k++) {
      int j = near[k];
      if (j < copies && !mayTouch(self, copy[j])) continue;
      if (!a && !(a = listed(list, i))) break;
      KLGOB* b = listed(list, j);
      bool game = a->record || (b && b->record);
      if (!pushApart(a, b)) continue;
#ifndef NDEBUG
      if (!game) checkCopiesHold(list, copy, copies, i, a);
#endif
      if (game) {
        if (!klPairsBuild(list)) return;
        copy = klPairsObjects(&copies);
        a = listed(list, i);
      }
      if (!klPairsTakesPart(a)) break;
      self = standing(a);
      n = klPairsNear(&self.position, self.diameter, j + 1, &near);
      k = -1;
    }
  }
}

int query(KLSCENE* scene, klCollisionQueryFn fn, int kind, KLGOB* gob, const fvector& a, const fvector& b,
          klContact* c) {
  klContactInit(c);
  return fn(scene, kind, &a, &b, c, gob, 1, klWorldContactFilter);
}

fvector horizontal(fvector v) {
  v.z = 0;
  return *VectorNormalize(&v);
}

// The step-up over the wall of contact wall; on success a and b become the
// step's sweep (straight down onto the step) and ground its contact.
bool stepUp(KLSCENE* scene, klCollisionQueryFn fn, int kind, KLGOB* gob, fvector* a, fvector* b,
            const klContact& wall, klContact* ground, float* rise) {
  klPhysics* p = gob->physics;
  float step = p->stepHeight, s = step > p->stepProbe ? step : p->stepProbe;
  float minClimb = p->minClimb, facingLimit = p->facingLimit;
  klContact c;
  fvector up = *a;
  up.z += s;
  if (query(scene, fn, kind, gob, *a, up, &c)) {
    float h = c.point.z - a->z;
    if (h < step) return false;
    s = (h - step) * 0.5f + step;
  }
  fvector top = {a->x, a->y, a->z + s}, over = {b->x, b->y, a->z + s}, below = {b->x, b->y, a->z};
  if (!gob->physics || query(scene, fn, kind, gob, top, over, &c)) return false;
  if (!gob->physics || !query(scene, fn, kind, gob, over, below, ground)) return false;
  if (!gob->physics || !(fabsf(VectorDot(&ground->normal, &kDown)) > 0.98f)) return false;
  float r = ground->point.z - a->z;
  fvector facing;
  QuatYDir(&facing, &gob->orientation);
  facing = horizontal(facing);
  fvector wallDir = horizontal(wall.normal);
  float cosine = VectorDot(&facing, &wallDir);
  if (!(r <= step || (r > minClimb && b->z < a->z && cosine < facingLimit))) return false;
  *a = over;
  *b = below;
  *rise = r;
  return true;
}

// Where the slide of attempt (a, b) against contact c ends.
fvector slideEnd(const klPhysics* p, const fvector& a, const fvector& b, const klContact& c, float nd, float t) {
  const fvector& n = c.normal;
  fvector P = plus(c.point, scaled(n, kBackOff));
  fvector ab = minus(b, a);
  float len2 = VectorDot(&ab, &ab);
  if (!p->slide || !(len2 > 0)) return P;  // a sweep of no length has nothing to slide along
  float k = -VectorDot(&n, &c.point) - kBackOff;
  fvector S = minus(b, scaled(n, VectorDot(&n, &b) + k));
  fvector sp = minus(S, P);
  float ratio = VectorDot(&sp, &sp) / len2;
  bool wall = fabsf(nd) < kWall;
  if (p->wallSlide == 0 && wall) {
    fvector h = horizontal(n);
    return plus(b, scaled(h, (VectorDot(&n, &P) - VectorDot(&n, &b)) / VectorDot(&n, &h)));
  }
  if (p->wallSlide != 0 && (nd > kWall || (nd > -kWall && S.z > P.z))) {
    fvector e = minus(klAxisZ, scaled(n, n.z));
    if (e.z != 0) e = scaled(e, (S.z - P.z) / e.z);
    return minus(S, e);
  }
  float threshold = nd < -kWall ? 0.36f * t : 0.01f * t;
  return ratio > threshold ? S : P;
}

}  // namespace

void klCollisionRespond(KLGOB* a, KLGOB* b, const klContact* hit) {
  const klContact& contact = *hit;
  if ((a && a->rigidBody) || (b && b->rigidBody)) {
    fvector point = contact.point;
    point.x += rand01() * 0.05f;
    point.y += rand01() * 0.05f;
    point.z += rand01() * 0.05f;
    klRigidCollide(a, b, &point, &contact.normal);
  }
  if (a && a->physics) {
    a->physics->contact = contact;
    klContact seen = contact;
    drelHookGobContact(a, b, &seen);
  }
  if (b && b->physics) {
    klContact other = contact;
    other.gob = klGobGetHandle(a);
    other.slot = contact.ownSlot;
    other.ownSlot = contact.slot;
    VectorNegate(&other.normal);
    b->physics->contact = other;
    drelHookGobContact(b, a, &other);
  }
}

void klContactInit(klContact* c) {
  c->gob = KLGOB_NONE;
  c->slot = c->ownSlot = -1;
  VectorSet(&c->point, 0, 0, 0);
  VectorSet(&c->normal, 0, 0, 0);
  c->flags = 0;
}

int klWorldContactFilter(KLGOB* mover, klContact* contact) {
  KLGOB* hit = klGobFromHandle(contact->gob);
  if (klGobGMIsSolid(hit, contact->slot)) return 1;
  drelHookGobContact(mover, hit, contact);
  return 0;
}

int klCollisionSlide(KLSCENE* scene, int kind, KLGOB* gob, const fvector* from, const fvector* to,
                     klCollisionQueryFn fn, fvector* out) {
  *out = *to;
  if (!scene || !gob || !gob->physics || !fn) return 0;
  gob->physics->lastRise = -1;
  klContactInit(&gob->physics->contact);
  float dt = ztGetDeltaT(), t = 30 * dt < 1 ? 30 * dt : 1;
  fvector a = *from, b = *to;
  bool stepped = false, hitAny = false;
  int count = 0;
  for (; count < 5; count++) {
    klContact c;
    int hit = query(scene, fn, kind, gob, a, b, &c);
    if (!gob->physics) break;
    if (!hit) break;
    hitAny = true;
    gob->physics->contact = c;
    float nd = VectorDot(&c.normal, &kDown);
    klContact ground;
    float rise;
    if (gob->physics->stepUp && fabsf(nd) < kWall && stepUp(scene, fn, kind, gob, &a, &b, c, &ground, &rise)) {
      klContact wall = c;
      c = ground;
      gob->physics->contact = ground;
      gob->physics->lastRise = rise;
      nd = VectorDot(&c.normal, &kDown);
      drelHookGobStep(gob, &wall);
      stepped = true;
    }
    klPhysics* p = gob->physics;
    if (!p) break;
    fvector result = slideEnd(p, a, b, c, nd, t);
    if ((stepped || nd < -kWall) && dt > 0) {
      fvector base = stepped ? b : plus(c.point, scaled(c.normal, kBackOff));
      fvector v = scaled(minus(result, base), 1 / dt);
      klGobPhysicsAddRise(scene, gob, &v);
    }
    b = result;
  }
  *out = b;
  if (!hitAny) return 0;
  return count == 5 ? -1 : 1;
}

void klCollisionRide(KLSCENE* scene) {
  if (!scene) return;
  klGobWalkEnter();
  fvector u = scene->gravity;
  VectorNormalize(&u);
  float dt = ztGetDeltaT();
  for (int i = 0; i < scene->physicsList.count; i++) {
    prefetchListed(&scene->physicsList, i);
    KLGOB* gob = listed(&scene->physicsList, i);
    klPhysics* p = gob ? gob->physics : nullptr;
    if (!p) continue;
    VectorSet(&p->platformVelocity, 0, 0, 0);
    VectorSet(&p->platformDisplacement, 0, 0, 0);
    KLGOB* k = klGobFromHandle(p->contact.gob);
    if (k && !k->physics && !klGobIsStasis(k) && !klGobIsStaticWorld(k) && klGobGMIsSolid(k, p->contact.slot) &&
        VectorDot(&p->contact.normal, &u) < -0.707f) {
      fvector s, s0;
      quaternion q, q0;
      klGobGMGetSlotWorld(k, p->contact.slot, &s, &q);
      klGobGMGetSlotWorldPrev(k, p->contact.slot, &s0, &q0);
      quaternion r = q0;
      QuatMul(QuatInverse(&r), &q);
      fvector arm = minus(gob->position, s0), swung = arm;
      QuatRotateVector(&swung, &r);
      fvector d = plus(minus(s, s0), minus(swung, arm));
      p->platformDisplacement = d;
      p->platformVelocity = scaled(d, dt > 0 ? 1 / dt : 0);
      quaternion turn;
      QuatFromAxisAngle(&turn, &klAxisZ, QuatYaw(&r));
      QuatMul(&gob->orientation, &turn);
      if (d.z > 0) d.z = 0;  // a rising platform lifts through the collision pass
      VectorAdd(&gob->position, &d);
    }
    klContactInit(&p->contact);
  }
  klGobWalkLeave();
}

namespace {

int sphereMove(KLSCENE* scene, KLGOB* gob) {
  klPhysics* p = gob->physics;
  fvector o = {0, 0, 0};
  float r = p->cylDiameter * 0.5f;
  if (!(p->cylDiameter > 0)) klGobGMGetBoundingSphere(gob, &o, &r);
  fvector P = plus(gob->position, o), P0 = plus(gob->preMovePosition, o);
  if (VectorEqual(&P, &P0)) return 0;
  fvector v = minus(P, P0);
  VectorNormalize(&v);
  klContact c, last;
  int hit = 0;
  klContactInit(&c);
  fvector ahead = plus(P, scaled(v, r));
  if (klCollisionQueryMesh(scene, 4, &P0, &ahead, &c, gob, 1, klWorldContactFilter)) {
    P = plus(c.point, scaled(c.normal, r + kBackOff));
    last = c;
    hit = 1;
  }
  fvector below = {P.x, P.y, P.z - r};
  klContactInit(&c);
  if (klCollisionQueryMesh(scene, 4, &P, &below, &c, gob, 1, klWorldContactFilter)) {
    P.z += Distance(&c.point, &below);
    last = c;
    hit = 1;
  }
  if (!gob->physics) return 0;
  gob->position = minus(P, o);
  if (hit) {
    last.point = minus(last.point, scaled(v, rand01() * 0.05f));
    gob->physics->contact = last;
  }
  return hit;
}

// One sweep of the object's path; the position stops just off the surface.
int singleSweep(KLSCENE* scene, KLGOB* gob, klCollisionQueryFn fn, int kind) {
  klContact c;
  klContactInit(&c);
  if (!fn(scene, kind, &gob->preMovePosition, &gob->position, &c, gob, 0, klWorldContactFilter) || !gob->physics)
    return 0;
  gob->position = plus(c.point, scaled(c.normal, kBackOff));
  gob->physics->contact = c;
  return 1;
}

int worldTest(KLSCENE* scene, KLGOB* gob) {
  uint32_t mode = gob->physics->worldMode;
  if (mode >= 1 && mode <= 3) {
    static const int kinds[4] = {0, 4, 1, 2};
    fvector out, from = gob->preMovePosition, to = gob->position;
    int r = klCollisionSlide(scene, kinds[mode], gob, &from, &to, mode == 1 ? klCollisionQueryMesh : klCollisionQuery,
                             &out);
    if (!gob->physics) return 0;
    gob->position = r == -1 ? from : out;
    return r != 0;
  }
  if (mode == 5) return sphereMove(scene, gob);
  if (mode == 6) return singleSweep(scene, gob, klCollisionQueryMesh, 4);
  if (mode == 7) return singleSweep(scene, gob, klCollisionQuery, 1);
  return 0;
}

void floorClamp(KLSCENE* scene, KLGOB* gob) {
  klPhysics* p = gob->physics;
  float m = scene->floorHeight > p->floorHeight ? scene->floorHeight : p->floorHeight;
  if (!(m >= gob->position.z)) return;
  gob->position.z = m;
  klContactInit(&p->contact);
  p->contact.gob = KLGOB_NONE2;
  p->contact.point = gob->position;
  p->contact.normal = klAxisZ;
  p->replaceChildren = 1;
  klRigidCollide(gob, nullptr, &p->contact.point, &p->contact.normal);
}

void worldPass(KLSCENE* scene) {
  if (!scene->worldCollision) return;  // off: no sweeps, and no floor clamp either
  for (int i = 0; i < scene->physicsList.count; i++) {
    prefetchListed(&scene->physicsList, i);
    KLGOB* gob = listed(&scene->physicsList, i);
    if (!gob || !gob->physics || (gob->flags & KLGOB_ONSLOT)) continue;
    if (worldTest(scene, gob) && gob->physics) {
      gob->physics->replaceChildren = 1;
      klContact c = gob->physics->contact;
      klCollisionRespond(gob, klGobFromHandle(c.gob), &c);
    }
    if (gob->physics) floorClamp(scene, gob);
  }
}

void postPass(KLSCENE* scene) {
  float dt = ztGetDeltaT(), inv = dt > 0 ? 1 / dt : 0;
  for (int i = 0; i < scene->physicsList.count; i++) {
    prefetchListed(&scene->physicsList, i);
    KLGOB* gob = listed(&scene->physicsList, i);
    klPhysics* p = gob ? gob->physics : nullptr;
    if (!p || (gob->flags & KLGOB_ONSLOT)) continue;
    KLGOB* k = klGobFromHandle(p->contact.gob);
    fvector moved = minus(gob->position, gob->preMovePosition);
    const fvector carried = p->carriedVelocity;
    bool resting = false;
    if (k) {
      bool wall = fabsf(p->contact.normal.z) < kWall;
      fvector own = scaled(minus(moved, p->platformDisplacement), inv);
      resting = !wall || VectorDot(&own, &own) < 0.001f;
    }
    if (resting) {
      p->carriedVelocity = scaled(moved, inv);
      if (klGobIsStaticObject(k) && VectorIsZero(&p->platformVelocity)) p->platformVelocity = p->carriedVelocity;
      VectorSet(&p->impulse, 0, 0, 0);
    } else {
      p->carriedVelocity = p->endVelocity;  // the fields' part with it: counted once
      if (!VectorIsZero(&p->platformVelocity)) {
        p->impulse = p->platformVelocity;
        VectorNegate(&p->platformVelocity);  // so that the subtraction below adds it
      }
    }
    VectorSub(&p->carriedVelocity, &p->platformVelocity);
    VectorSub(&p->carriedVelocity, &p->rise);
    // A move the float range cannot measure over this frame (a frame time
    // far too short, a jump far out of scale) keeps the velocity it had.
    const float v[] = {p->carriedVelocity.x, p->carriedVelocity.y, p->carriedVelocity.z};
    if (!AllFinite(v, 3)) p->carriedVelocity = carried;
    VectorSet(&p->platformVelocity, 0, 0, 0);
    VectorSet(&p->rise, 0, 0, 0);
    VectorSet(&p->lift, 0, 0, 0);
  }
  for (int i = 0; i < scene->physicsList.count; i++) {
    KLGOB* gob = listed(&scene->physicsList, i);
    if (gob && gob->physics) gob->preMovePosition = gob->position;
  }
}

}  // namespace

void klCollisionUpdate(KLSCENE* scene) {
  if (!scene) return;
  klGobWalkEnter();
  for (int i = 0; i < scene->physicsList.count; i++) {
    prefetchListed(&scene->physicsList, i);
    KLGOB* gob = listed(&scene->physicsList, i);
    if (gob && gob->physics) gob->physics->replaceChildren = 0;
  }
  objectPass(scene);
  worldPass(scene);
  postPass(scene);
  klGobWalkLeave();
}
