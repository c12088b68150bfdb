/*
 * Runs the particle emitter an object owns, once a frame, by its update type. Particles live in a
 * ring of capacity + 1 slots: new ones are written at the head and the oldest retire from the
 * tail, so the ring is ordered by age. Stream and burst emit at the head, gather the world models'
 * BSP nodes around the bounds into the shared scratch list for bouncing, then age and move the
 * older particles. The trail types keep a fixed chain that follows the object, and the sprite type
 * drops the array and keeps one animated cell in reused fields. Animation keys change the emitter
 * through klAnimEmitterKey, whose field writes writeField bounds.
 */
#include "kelm/klemit.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kelm/klbump.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klgui.h"
#include "kelm/klkeys.h"
#include "kelm/klmodel.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

// The sprite type frees its array; ensureArray allocates this many slots when another type needs
// an array again.
const int kSpriteCapacity = 32;  // what a sprite's array comes back as

float rnd() { return (float)ztRand15() / 32767.0f; }

klParticle* allocParticles(int capacity) {
  // One slot more than the capacity, so indices run 0 .. capacity and a ring holding capacity
  // particles still has a free slot.
  size_t bytes = sizeof(klParticle) * (size_t)(capacity + 1);
  auto* p = (klParticle*)ZT_ALLOC(bytes, "particles");
  if (p) memset(p, 0, bytes);
  return p;
}

// Wraps from the last slot, index capacity, back to 0.
int nextIndex(const klEmitter* e, int i) { return i >= e->capacity ? 0 : i + 1; }

// The ring is usable when it has its array and its ends lie inside it.
bool ringValid(const klEmitter* e) {
  return e->particles && e->capacity >= 0 && e->head >= 0 && e->head <= e->capacity && e->tail >= 0 &&
         e->tail <= e->capacity;
}

// A type other than the sprite needs its array back; a failed allocation
// leaves an empty emitter.
bool ensureArray(klEmitter* e) {
  if (e->particles) return ringValid(e);
  e->particles = allocParticles(kSpriteCapacity);
  e->capacity = e->particles ? kSpriteCapacity : 0;
  e->liveCount = 0;
  e->head = e->tail = 0;
  return e->particles != nullptr;
}

// Room for need live particles: the capacity doubles while below 256; a
// wrapped ring's front part moves behind the old last entry, so the ring
// keeps its order. On a failed allocation the ring stays as it was.
void grow(klEmitter* e, int need) {
  // For example, capacity 3 (slots 0..3) holding slots 2, 3 and 0, with tail 2 and head 1, needs 5
  // and grows to 6. The four old slots are copied, slot 0 is copied again to slot 4 and head
  // becomes 5, so the live run 2, 3, 4 is contiguous.
  if (need <= e->capacity || e->capacity >= KL_EMIT_MAX_LIVE) return;
  int old = e->capacity, cap = old > 0 ? old : 1;
  while (cap < need) cap *= 2;
  klParticle* p = allocParticles(cap);
  if (!p) return;
  memcpy(p, e->particles, sizeof(klParticle) * (size_t)(old + 1));
  if (e->head < e->tail) {
    memcpy(p + old + 1, e->particles, sizeof(klParticle) * (size_t)e->head);
    e->head += old + 1;
  }
  ZT_FREE(e->particles);
  e->particles = p;
  e->capacity = cap;
}

// Live particles that fit: never above 256, never above the capacity.
int roomFor(const klEmitter* e, int n) {
  // With capacity 32 and 30 live, only 2 of 5 requested particles get in.
  int limit = e->capacity < KL_EMIT_MAX_LIVE ? e->capacity : KL_EMIT_MAX_LIVE;
  if (n > limit - e->liveCount) n = limit - e->liveCount;
  return n > 0 ? n : 0;
}

// With firstCell 2 and lastCell 5, top is 6 and span 4, so a cell of 7.5 wraps to 3.5; a cell at
// or below top is left alone.
void wrapCell(const klEmitter* e, float* cell) {
  float top = (float)e->lastCell + 1, span = top - (float)e->firstCell;
  if (!(span > 0) || !(*cell > top)) return;
  // Far past the range the closed form stands in for the loop, which
  // would not end on a huge number.
  if ((*cell - top) / span > 64) *cell -= ceilf((*cell - top) / span) * span;
  // Where the span is lost in the number's precision neither form moves
  // it: after the few steps exact arithmetic needs, the cell rests at the top.
  for (int step = 0; *cell > top && step < 128; step++) *cell = *cell - top + (float)e->firstCell;
  if (*cell > top) *cell = top;
}

void animateCell(const klEmitter* e, float* cell, float dt) {
  *cell += dt * e->cellRate;
  wrapCell(e, cell);
}

float firstCellOf(const klEmitter* e) {
  if (!e->randomFirstCell) return (float)e->firstCell;
  // The small bias stops a product that should be whole from flooring one cell low, and lastCell
  // comes out only on a draw of exactly 1. With cells 2 to 5 and a draw of 0.5, the cell is
  // floor(3.50001) = 3.
  return floorf((float)e->firstCell + rnd() * ((float)e->lastCell - (float)e->firstCell) + 0.00001f);
}

void growBounds(klEmitter* e, const fvector& p) {
  fvector& lo = e->boundsMin;
  fvector& hi = e->boundsMax;
  lo.x = fminf(lo.x, p.x), lo.y = fminf(lo.y, p.y), lo.z = fminf(lo.z, p.z);
  hi.x = fmaxf(hi.x, p.x), hi.y = fmaxf(hi.y, p.y), hi.z = fmaxf(hi.z, p.z);
}

// Active state, the -1 life and the cell range, common to types 0 to 2;
// false when the emitter has nothing to do.
bool commonStart(klEmitter* e) {
  // With nothing to emit and nothing alive, the emitter becomes inactive and the update is
  // skipped, so no particle is aged or moved.
  if (e->rate == 0 && e->liveCount == 0) {
    e->active = 0;
    return false;
  }
  e->active = 1;
  // A life of -1 keeps size and colour constant over a particle's life.
  if (e->life == -1) {
    e->endColour = e->startColour;
    e->endSize = e->startSize;
  }
  // The swap gives wrapCell and the random pick a non-negative span.
  if (e->lastCell < e->firstCell) {
    int32_t t = e->firstCell;
    e->firstCell = e->lastCell;
    e->lastCell = t;
  }
  return ensureArray(e);
}

// Where a new particle starts: the object (its origin in local space) or a
// random point of the spawn box.
fvector spawnPoint(const klEmitter* e, const KLGOB* gob) {
  fvector p = {0, 0, 0};
  if (e->spawnX != 0 || e->spawnY != 0) {
    p.x = 2 * rnd() * e->spawnX - e->spawnX;
    p.y = 2 * rnd() * e->spawnY - e->spawnY;
    if (!e->localSpace) QuatRotateVector(&p, &gob->orientation);
  }
  if (!e->localSpace) VectorAdd(&p, &gob->position);
  return p;
}

// Writes n new particles at the head; the bounds start at the first one.
template <class Velocity>
void emit(klEmitter* e, KLGOB* gob, int n, float dt, const Velocity& velocityOf) {
  // The object's velocity over the frame comes from its move since preMovePosition; with a dt of 0
  // it stays zero, so nothing divides by zero.
  fvector objectVelocity = {0, 0, 0};
  if (dt > 0) {
    objectVelocity = gob->position;
    VectorMul(VectorSub(&objectVelocity, &gob->preMovePosition), 1 / dt);
  }
  for (int k = 0; k < n; k++) {
    klParticle* p = &e->particles[e->head];
    p->position = spawnPoint(e, gob);
    p->velocity = velocityOf();
    if (e->inheritVelocity && !e->localSpace) VectorAdd(&p->velocity, &objectVelocity);
    p->age = 0;
    // A burst with random cells picks downwards from lastCell towards firstCell; every other case
    // uses firstCellOf.
    p->cell = e->updateType == KL_EMIT_BURST && e->randomFirstCell
                  ? floorf((float)e->lastCell + rnd() * ((float)e->firstCell - (float)e->lastCell) + 0.00001f)
                  : firstCellOf(e);
    // The bounds are reset only when something is emitted; live then grows them over the older
    // particles.
    if (k == 0) e->boundsMin = e->boundsMax = p->position;
    growBounds(e, p->position);
    e->liveCount++;
    e->head = nextIndex(e, e->head);
  }
}

void placement(const KLGOB* gob, fvector* p) {
  QuatRotateVector(p, &gob->orientation);
  VectorAdd(p, &gob->position);
}

// The scratch list gets, per world model with a tree, the node whose plane
// splits the corners of the box grown by 2.
void gatherNodes(KLSCENE* scene, const fvector& mn, const fvector& mx, const KLGOB* placeBy, bool unique) {
  // The list is cleared first, so it holds only this emitter's nodes until the next gather.
  klListClear(klGobScratchList(), ZT_HERE);
  fvector corners[8];
  for (int i = 0; i < 8; i++) {
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side, each pushed 2 outwards;
    // i = 5 gives (max.x + 2, min.y - 2, max.z + 2).
    corners[i] = {(i & 1 ? mx.x : mn.x) + (i & 1 ? 2 : -2), (i & 2 ? mx.y : mn.y) + (i & 2 ? 2 : -2),
                  (i & 4 ? mx.z : mn.z) + (i & 4 ? 2 : -2)};
    // Local-space bounds are moved into world space, where the trees are.
    if (placeBy) placement(placeBy, &corners[i]);
  }
  for (int i = 0; i < scene->worldModels.count; i++) {
    const klBspNode* node = klBumpFindNode(klBumpTreeOf((KLGOB*)klListGet(&scene->worldModels, i)), corners, 8);
    if (!node) continue;
    if (unique)
      klListAppendUnique(klGobScratchList(), (klListItem)node, ZT_HERE);
    else
      klListAppend(klGobScratchList(), (klListItem)node, ZT_HERE);
  }
}

// The first gathered node the segment enters solid space in.
bool firstHit(const fvector& from, const fvector& to, fvector* point, fvector* normal) {
  // Nodes are tried in list order and the first hit wins, not the nearest one along the segment.
  const fvector none = {0, 0, 0};
  for (int i = 0; i < klGobScratchList()->count; i++)
    if (klBumpSegmentBSP((const klBspNode*)klListGet(klGobScratchList(), i), 1, &from, &to, point, &none, normal))
      return true;
  return false;
}

// A velocity whose x is KL_PARTICLE_REST marks a resting particle, which live stops moving while
// collide is set.
void rest(fvector* v) { VectorSet(v, KL_PARTICLE_REST, 0, 0); }

// Local particles meet the world's trees in world space: the segment goes
// out through the placement and the hit comes back through its inverse.
void bounceStep(klEmitter* e, KLGOB* gob, klParticle* p, float dt) {
  fvector& v = p->velocity;
  if (VectorIsZero(&v)) return;
  fvector from = p->position, step = v, to;
  VectorMul(&step, dt);
  to = from;
  VectorAdd(&to, &step);
  if (e->localSpace) {
    placement(gob, &from);
    placement(gob, &to);
  }
  fvector point, n;
  if (!firstHit(from, to, &point, &n) || VectorIsZero(&n)) {
    // With no hit, a bounce below 1 damps the horizontal velocity on each step: bounce 0 keeps
    // 0.97 of it, bounce 0.5 keeps 0.985.
    if (e->bounce < 1) {
      float k = e->bounce * 0.03f + 0.97f;
      v.x *= k;
      v.y *= k;
    }
    fvector d = v;
    VectorAdd(&p->position, VectorMul(&d, dt));
    return;
  }
  if (e->localSpace) {
    quaternion back = gob->orientation;
    QuatInverse(&back);
    VectorSub(&point, &gob->position);
    QuatRotateVector(&point, &back);
    QuatRotateVector(&n, &back);
  }
  float d = VectorDot(&v, &n);
  // Only a hit whose speed into the plane is at least 0.5 reflects; a slower or glancing hit comes
  // to rest.
  if (fabsf(d) >= 0.5f) {
    fvector push = n;
    // With bounce 1, v (0, 0, -2) and n (0, 0, 1), d is -2 and v gains n times 4, leaving (0, 0,
    // 2).
    VectorAdd(&v, VectorMul(&push, (-1 - e->bounce) * d));
  } else {
    rest(&v);
  }
  fvector off = n;
  // The particle stops at the hit, lifted 0.001 along the normal so the next segment starts
  // outside the solid; it does not travel the rest of the step.
  p->position = point;
  VectorAdd(&p->position, VectorMul(&off, 0.001f));
  // A bounce of 0 brings the particle to rest on any hit.
  if (e->bounce == 0) rest(&v);
}

// Ages, retires and moves the particles from the tail up to end (the head
// before this frame's new ones).
void live(klEmitter* e, KLSCENE* scene, KLGOB* gob, int end, float dt, bool mortal) {
  // Gravity for this step is scaled by gravityShare; for local particles it is turned into the
  // object's frame by the inverse orientation.
  fvector fall = scene->gravity;
  VectorMul(&fall, e->gravityShare * dt);
  if (e->localSpace) {
    quaternion back = gob->orientation;
    QuatRotateVector(&fall, QuatInverse(&back));
  }
  // With collide set but no gathered nodes, resting particles stay still and the others move
  // freely.
  bool bounces = e->collide && klGobScratchList()->count > 0;
  // The walk stops at end, so particles emitted this frame are neither aged nor moved; steps caps
  // it at one pass over the slots.
  for (int i = e->tail, steps = 0; i != end && steps <= e->capacity; i = nextIndex(e, i), steps++) {
    klParticle* p = &e->particles[i];
    p->age += dt;
    // Only the tail can retire. Since the ring is ordered by age, expired particles in a row at
    // the tail all go in one pass, each becoming the tail in turn.
    if (mortal && p->age > e->life && i == e->tail && e->liveCount > 0) {
      e->liveCount--;
      e->tail = nextIndex(e, i);
    }
    if (e->collide && p->velocity.x == KL_PARTICLE_REST) {
      growBounds(e, p->position);
      continue;
    }
    animateCell(e, &p->cell, dt);
    VectorAdd(&p->velocity, &fall);
    if (bounces) {
      bounceStep(e, gob, p, dt);
    } else {
      fvector d = p->velocity;
      VectorAdd(&p->position, VectorMul(&d, dt));
    }
    growBounds(e, p->position);
  }
}

fvector streamVelocity(const klEmitter* e, const KLGOB* gob) {
  // z is 1 and x and y lie within ±spread/2, so spread tilts the direction without normalising it;
  // speed is cut by up to speedVariance of itself.
  fvector v = {(rnd() - 0.5f) * e->spread, (rnd() - 0.5f) * e->spread, 1};
  VectorMul(&v, e->speed * (1 - rnd() * e->speedVariance));
  if (!e->localSpace) QuatRotateVector(&v, &gob->orientation);
  return v;
}

fvector burstVelocity(const klEmitter* e, const KLGOB* gob) {
  quaternion q;
  // Heading is drawn over a full turn and pitch within ±spread; the speed points along the rotated
  // z axis.
  float heading = rnd() * (2 * klPi), pitch = (2 * rnd() - 1) * e->spread;
  QuatFromEuler(&q, heading, pitch, 0);
  if (!e->localSpace) QuatMul(&q, &gob->orientation);
  fvector v = {0, 0, e->speed * (1 - rnd() * e->speedVariance)};
  return *QuatRotateVector(&v, &q);
}

void gatherFor(KLSCENE* scene, klEmitter* e, KLGOB* gob) {
  if (e->collide) gatherNodes(scene, e->boundsMin, e->boundsMax, e->localSpace ? gob : nullptr, false);
}

void updateStream(KLSCENE* scene, KLGOB* gob, klEmitter* e, float dt) {
  // Fractions of a particle carry over to the next frame: rate 30, dt 0.05 and carry 0.7 give 2.2,
  // so 2 are emitted and 0.2 is kept. A non-finite total drops the carry.
  float total = e->rate * dt + e->carry, whole = truncf(total);
  e->carry = std::isfinite(total) ? total - whole : 0;
  // At most 512 per frame, then no more than the live limit allows.
  int n = whole > 0 && std::isfinite(whole) ? (whole > 512 ? 512 : (int)whole) : 0;
  if (e->liveCount + n > KL_EMIT_MAX_LIVE) n = KL_EMIT_MAX_LIVE - e->liveCount;
  grow(e, e->liveCount + n);
  n = roomFor(e, n);
  // The head from before emitting bounds the walk in live.
  int end = e->head;
  emit(e, gob, n, dt, [&] { return streamVelocity(e, gob); });
  gatherFor(scene, e, gob);
  live(e, scene, gob, end, dt, true);
}

void updateBurst(KLSCENE* scene, KLGOB* gob, klEmitter* e, float dt) {
  float whole = truncf(e->rate);
  int n = whole > 0 && std::isfinite(whole) ? (whole > 512 ? 512 : (int)whole) : 0;
  if (e->liveCount + n > KL_EMIT_MAX_LIVE) n = KL_EMIT_MAX_LIVE - e->liveCount;
  // Clearing the rate makes a burst emit on one frame only.
  e->rate = 0;
  grow(e, e->liveCount + n);
  n = roomFor(e, n);
  int end = e->head;
  emit(e, gob, n, dt, [&] { return burstVelocity(e, gob); });
  gatherFor(scene, e, gob);
  // A negative life means burst particles never retire.
  live(e, scene, gob, end, dt, e->life >= 0);
}

// The trail holds its particles at 0 .. count - 1. The count stays within
// the array and within 256 whatever the rate says.
void updateTrail(KLGOB* gob, klEmitter* e, float dt) {
  // The bias lets a rate just below a whole number, such as 3.99995, count as 4.
  float r = floorf(e->rate + 0.0001f);
  int count = r > 0 && std::isfinite(r) ? (r > (float)KL_EMIT_MAX_LIVE ? e->capacity : (int)r) : 0;
  grow(e, count < KL_EMIT_MAX_LIVE ? count : KL_EMIT_MAX_LIVE);
  int limit = e->capacity < KL_EMIT_MAX_LIVE ? e->capacity : KL_EMIT_MAX_LIVE;
  if (count > limit) count = limit;
  // The carry counts the particles placed; a change of count, or a carry that is not that whole
  // number, restarts the trail.
  int placed = ToIntSaturated(e->carry);
  if (count == 0 || placed != count || e->carry != (float)placed) {
    // A restart begins the array again, whatever the ring held before.
    e->liveCount = 0;
    e->carry = 0;
    placed = 0;
  }
  for (int i = 0; i < count; i++) {
    klParticle* p = &e->particles[i];
    // A restart places the whole chain in one frame, every particle at the object's position;
    // later frames take the follow branch.
    if (placed < count) {
      p->position = gob->position;
      VectorSet(&p->velocity, 0, 0, 0);
      p->age = 0;
      // Without random cells, the chain spreads the range evenly: cells 0 to 3 at rate 4 give
      // floor(0.1), floor(0.85), floor(1.6) and floor(2.35), that is 0, 0, 1, 2.
      p->cell = e->randomFirstCell
                    ? firstCellOf(e)
                    : floorf((((float)e->lastCell - (float)e->firstCell) + 0.00001f) * (float)i / e->rate +
                             (float)e->firstCell + 0.1f);
      placed++;
      e->carry += 1;
      e->liveCount++;
    } else {
      if (i == 0) {
        p->position = gob->position;
      } else {
        // Each link moves to its predecessor plus spread times its old offset from it: spread 0
        // collapses the chain onto the first link, and 1 keeps the offsets as they were.
        fvector lag = p->position;
        VectorSub(&lag, &e->particles[i - 1].position);
        p->position = e->particles[i - 1].position;
        VectorAdd(&p->position, VectorMul(&lag, e->spread));
      }
      // A single fixed cell is set directly instead of animated.
      if (e->firstCell == e->lastCell && e->cellRate == 0)
        p->cell = (float)e->firstCell;
      else
        animateCell(e, &p->cell, dt);
    }
    if (i == 0) e->boundsMin = e->boundsMax = p->position;
    growBounds(e, p->position);
  }
  // The head is the whole rate clamped to the count; the tail stays at 0, where the chain starts.
  int head = ToIntSaturated(e->rate);
  e->head = head < 0 ? 0 : head > count ? count : head;
  e->tail = 0;
}

// The sprite has no array and reuses fields instead: liveCount 1 means shown, spread holds the
// animated cell and carry holds the age in seconds.
void updateSprite(klEmitter* e, float dt) {
  if (e->particles) {
    ZT_FREE(e->particles);
    e->particles = nullptr;
  }
  e->capacity = 0;
  e->head = e->tail = 0;
  if (e->rate == 0) {
    e->liveCount = 0;
    e->carry = 0;
    e->active = 0;
    return;
  }
  // A negative or NaN rate leaves the sprite as it is.
  if (!(e->rate > 0)) return;
  if (e->liveCount == 0) {
    e->liveCount = 1;
    e->active = 1;
    e->carry = 0;
    e->spread = firstCellOf(e);
    return;
  }
  animateCell(e, &e->spread, dt);
  e->carry += dt;
  // A positive life ends the sprite once its age passes that life; the rate is cleared too, so it
  // does not start again.
  if (e->life > 0 && e->carry > e->life) {
    e->liveCount = 0;
    e->rate = 0;
    e->active = 0;
  }
}

// The words a field key writes stay inside the run of 32-bit fields the
// field belongs to, so no key reaches a pointer or past the record.
void writeField(klEmitter* e, size_t offset, int kind, const klModValue* value) {
  // A long key stops short of the ring's bookkeeping and the pointers, which
  // a key must never write.
  static const size_t runEnds[] = {offsetof(klEmitter, capacity), offsetof(klEmitter, active),
                                   offsetof(klEmitter, boundsMin), offsetof(klEmitter, particles),
                                   offsetof(klEmitter, grid),      sizeof(klEmitter)};
  size_t end = 0;
  for (size_t r : runEnds)
    if (offset < r) {
      end = r;
      break;
    }
  // A key writes 3 words for kinds 0 and 4, 4 words for kinds 1 and 6 and 1 word otherwise, cut to
  // the room left in its run: a 4-word key at a field 8 bytes before its run's end writes 2 words.
  size_t words = kind == 0 || kind == 4 ? 3 : kind == 1 || kind == 6 ? 4 : 1;
  size_t room = (end - offset) / 4;
  memcpy((char*)e + offset, value, 4 * (words < room ? words : room));
}

}  // namespace

// The array gets capacity + 1 slots; if the array or the grid fails, whatever was made is freed
// and null is returned.
klEmitter* klGobEmitterCreate(int capacity) {
  if (capacity < 1) capacity = 1;
  auto* e = (klEmitter*)ZT_ALLOC(sizeof(klEmitter), "emitter");
  if (!e) return nullptr;
  memset(e, 0, sizeof *e);
  e->particles = allocParticles(capacity);
  e->grid = klGuiGridCreate(nullptr, 1, 1);
  if (!e->particles || !e->grid) {
    ZT_FREE(e->particles);
    if (e->grid) klGuiGridFree(e->grid);
    ZT_FREE(e);
    return nullptr;
  }
  e->capacity = capacity;
  e->life = 5.0f;
  e->gravityShare = 0.01f;
  e->spread = 0.02f;
  e->speed = 1.0f;
  e->startSize = e->endSize = 0.5f;
  e->active = 1;
  Vector4Set(&e->startColour, 1, 1, 1, 1);
  Vector4Set(&e->endColour, 1, 1, 1, 1);
  e->transparency = 1.0f;
  e->visible = 1;
  e->bounce = 1.0f;
  return e;
}

// The object's pointer is cleared, so a second call does nothing.
void klGobEmitterFree(KLGOB* gob) {
  klEmitter* e = gob ? gob->emitter : nullptr;
  if (!e) return;
  ZT_FREE(e->particles);
  if (e->grid) klGuiGridFree(e->grid);
  ZT_FREE(e);
  gob->emitter = nullptr;
}

void klGobEmitterSetTexture(klEmitter* e, const char* name) {
  if (e && e->grid) klGuiGridSetTexture(e->grid, name);
}

int klGobEmitterIsActive(KLGOB* gob) { return gob && gob->emitter && gob->emitter->active ? 1 : 0; }

// Running ignores the active flag: a non-zero rate or any live particle counts, whatever the last
// update decided.
int klGobEmitterIsRunning(KLGOB* gob) {
  const klEmitter* e = gob ? gob->emitter : nullptr;
  return e && (e->rate != 0 || e->liveCount > 0) ? 1 : 0;
}

void klGobEmitterSetTransparency(KLGOB* gob, float value) {
  if (gob && gob->emitter) gob->emitter->transparency = value;
}

void klGobEmitterSetVisible(KLGOB* gob, int on) {
  if (gob && gob->emitter) gob->emitter->visible = (uint32_t)on;
}

void klGobEmitterUpdate(KLSCENE* scene, KLGOB* gob) {
  klEmitter* e = gob ? gob->emitter : nullptr;
  if (!scene || !e) return;
  // One delta serves the whole update; emission, ageing, movement and cell animation all scale by
  // it.
  float dt = ztGetDeltaT();
  switch (e->updateType) {
    case KL_EMIT_STREAM:
      if (commonStart(e)) updateStream(scene, gob, e, dt);
      break;
    case KL_EMIT_TRAIL:
    case KL_EMIT_HEAD_TRAIL:
      // The two trail types take the same path.
      if (commonStart(e)) updateTrail(gob, e, dt);
      break;
    case KL_EMIT_BURST:
      if (commonStart(e)) updateBurst(scene, gob, e, dt);
      break;
    // The sprite skips commonStart, so the life of -1 rule and the cell swap do not apply to it.
    case KL_EMIT_SPRITE:
      updateSprite(e, dt);
      break;
    default:
      break;  // an unknown type does nothing
  }
}

// Splits a cell number into a grid column and row. With f 7.6, 3 columns and 2 rows, the whole 7
// gives column 1, and 7 / 3 truncates to 2, which mod 2 gives row 0. Negative remainders are moved
// into range, so -1 gives column 2; non-finite input or an empty grid gives (0, 0).
void klEmitterCell(float f, int columns, int rows, int* column, int* row) {
  *column = *row = 0;
  if (!std::isfinite(f) || columns < 1 || rows < 1) return;
  double whole = trunc((double)f), across = trunc((double)f / columns);
  double c = fmod(whole, columns), r = fmod(across, rows);
  *column = (int)(c < 0 ? c + columns : c);
  *row = (int)(r < 0 ? r + rows : r);
}

void klAnimEmitterKey(KLGOB* child, int property, int kind, const klModValue* value) {
  klEmitter* e = child ? child->emitter : nullptr;
  if (!e || !value) return;
  // Scalar keys read the first float of the value; the others go through writeField.
  float f = value->f[0];
  switch (property) {
    case KL_KEY_EMIT_START_SIZE: writeField(e, offsetof(klEmitter, startSize), kind, value); break;
    case KL_KEY_EMIT_END_SIZE: writeField(e, offsetof(klEmitter, endSize), kind, value); break;
    case KL_KEY_EMIT_START_COLOUR: writeField(e, offsetof(klEmitter, startColour), kind, value); break;
    case KL_KEY_EMIT_END_COLOUR: writeField(e, offsetof(klEmitter, endColour), kind, value); break;
    case KL_KEY_EMIT_RATE:
      e->rate = f;
      // A positive rate on an object in stasis wakes it and moves it to its parent's current world
      // placement, either the slot it hangs on or the parent itself, so the first particles start
      // there.
      if (f > 0 && (child->flags & KLGOB_STASIS)) {
        klGobExitStasis(child);
        fvector p;
        quaternion q;
        KLGOB* parent = klGobFromHandle(child->parent);
        if (parent) {
          klGobGMGetSlotWorld(parent, child->flags & KLGOB_ONSLOT ? child->parentSlot : -1, &p, &q);
          klGobSetTransform(child, &p, &q);
        }
      }
      break;
    case KL_KEY_EMIT_LIFE: writeField(e, offsetof(klEmitter, life), kind, value); break;
    case KL_KEY_EMIT_SPEED: writeField(e, offsetof(klEmitter, speed), kind, value); break;
    case KL_KEY_EMIT_GRAVITY_SHARE: writeField(e, offsetof(klEmitter, gravityShare), kind, value); break;
    case KL_KEY_EMIT_SPREAD: writeField(e, offsetof(klEmitter, spread), kind, value); break;
    case KL_KEY_EMIT_TEXTURE: {
      // The name is copied into a buffer one byte longer and terminated, since the key's name
      // field need not end in a zero.
      char name[KL_MOD_NAME + 1];
      memcpy(name, value->name, KL_MOD_NAME);
      name[KL_MOD_NAME] = 0;
      klGobEmitterSetTexture(e, name);
      break;
    }
    case KL_KEY_EMIT_START_ALPHA: e->startColour.a = f; break;
    case KL_KEY_EMIT_END_ALPHA: e->endColour.a = f; break;
    case KL_KEY_EMIT_CELL_COLUMNS:
    case KL_KEY_EMIT_CELL_ROWS: {
      // The value is clamped to 1 .. 65535 before the cast; 4 columns give n 4 and a stored
      // inverse of 0.2501.
      if (!e->grid) break;
      // At least one cell a side, at most what the grid can count.
      float v = f >= 1 ? (f < 65535 ? f : 65535) : 1;
      uint16_t n = (uint16_t)ToIntSaturated(v);
      float inverse = 1 / v + 0.0001f;
      if (property == KL_KEY_EMIT_CELL_COLUMNS) {
        e->grid->columns = n;
        e->grid->invColumns = inverse;
      } else {
        e->grid->rows = n;
        e->grid->invRows = inverse;
      }
      break;
    }
    case KL_KEY_EMIT_FIRST_CELL: e->firstCell = ToIntSaturated(f); break;
    case KL_KEY_EMIT_LAST_CELL: e->lastCell = ToIntSaturated(f); break;
    case KL_KEY_EMIT_UPDATE_TYPE: {
      e->updateType = (uint32_t)ToIntSaturated(f);
      // The sprite type forces draw style 2; any other type gets its array back if the sprite had
      // freed it.
      if (e->updateType == KL_EMIT_SPRITE) {
        e->drawStyle = 2;
      } else if (!e->particles) {
        e->carry = 0;
        ensureArray(e);
      }
      break;
    }
    case KL_KEY_EMIT_CELL_RATE: writeField(e, offsetof(klEmitter, cellRate), kind, value); break;
    case KL_KEY_EMIT_RANDOM_FIRST_CELL: writeField(e, offsetof(klEmitter, randomFirstCell), kind, value); break;
    case KL_KEY_EMIT_LOCAL_SPACE: writeField(e, offsetof(klEmitter, localSpace), kind, value); break;
    case KL_KEY_EMIT_SPEED_VARIANCE: writeField(e, offsetof(klEmitter, speedVariance), kind, value); break;
    case KL_KEY_EMIT_SPAWN_X: writeField(e, offsetof(klEmitter, spawnX), kind, value); break;
    case KL_KEY_EMIT_SPAWN_Y: writeField(e, offsetof(klEmitter, spawnY), kind, value); break;
    case KL_KEY_EMIT_DRAW_STYLE: {
      static const uint32_t styles[] = {0, 5, 3, 4, 7, 8};
      int v = ToIntSaturated(f);
      // The key's index maps through the table, and a current style of 2 is left alone, so the
      // sprite's style holds.
      if (e->drawStyle != 2 && v >= 0 && v < 6) e->drawStyle = styles[v];
      break;
    }
    case KL_KEY_EMIT_INHERIT_VELOCITY: e->inheritVelocity = (uint32_t)ToIntSaturated(f); break;
    case KL_KEY_EMIT_COLLIDE: e->collide = (uint32_t)ToIntSaturated(f); break;
    case KL_KEY_EMIT_BOUNCE: e->bounce = f; break;
    default: break;
  }
}
