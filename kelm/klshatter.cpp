/*
 * Breaks one slot of a world model into one flying piece per strip triangle, then moves those
 * pieces each frame. klGobGMShatter builds the pieces, each with a centre, corner offsets, UVs,
 * colours, velocity away from a reference and a random spin. It also swaps the slot's piece array,
 * turns off the slot's collision and keeps the object's shatterCount of flying slots.
 * klGobGMUpdateShatter ages each slot, fades it over the second half of its life, frees it at the
 * end and moves the pieces under gravity. Bouncing slots gather BSP nodes into the shared scratch
 * list, which movePiece reads.
 */
#include "kelm/klshatter.h"

#include <cmath>
#include <cstring>

#include "kelm/klbump.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

float gameRand() { return (float)ztRand(ZT_HERE); }

// Clamps to 0..255 and truncates: NaN or negative input gives 0, 12.7 gives 12 and 300 gives 255.
uint8_t byteOf(float v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : (uint8_t)v;
}

// A strip of v vertices holds v-2 triangles and shorter strips hold none, so strips of 5 and 2
// give 3.
int triangleCount(const klModelData* md, const klModSlot* s) {
  int n = 0;
  for (int k = 0; k < s->stripCount; k++) {
    int v = md->strips[s->firstStrip + k].vertexCount;
    if (v > 2) n += v - 2;
  }
  return n;
}

// A zero slot value 2 keeps the vertex colours. Otherwise the slot colour is scaled by that value,
// so red 0.5 with 2 gives 255.
void cornerColours(klShatterPiece* piece, const klModSlot* s, const klSlotInstance* si, const klModVertex* v[3]) {
  float f = s->values[2];
  uint8_t a = byteOf(si->values[3] * 255);
  const klVec4& tint = si->colour;
  bool tinted = tint.r * tint.g * tint.b * tint.a != 1.0f;
  for (int c = 0; c < 3; c++) {
    uint8_t* out = piece->colours[c];
    if (f == 0) {
      memcpy(out, v[c]->colour, 3);
    } else {
      out[0] = byteOf(s->colour.r * f * 255);
      out[1] = byteOf(s->colour.g * f * 255);
      out[2] = byteOf(s->colour.b * f * 255);
    }
    out[3] = a;
    if (tinted) {
      out[0] = byteOf(out[0] * tint.r);
      out[1] = byteOf(out[1] * tint.g);
      out[2] = byteOf(out[2] * tint.b);
    }
  }
}

void growBox(fvector* lo, fvector* hi, const fvector& p) {
  lo->x = fminf(lo->x, p.x), lo->y = fminf(lo->y, p.y), lo->z = fminf(lo->z, p.z);
  hi->x = fmaxf(hi->x, p.x), hi->y = fmaxf(hi->y, p.y), hi->z = fmaxf(hi->z, p.z);
}

// Per world model with a tree, the node whose plane splits the corners of
// the pieces' bounds, each once. The bounds are grown by this frame's
// longest step (and 2, as the particles have it): bounds of the centres
// alone split no plane before a piece has crossed it, and every piece
// would fall through a floor it was about to reach.
void gatherNodes(KLSCENE* scene, const klSlotInstance* si, float dt) {
  // The scratch list is cleared here and read by every movePiece for this slot. Resting pieces (x
  // 99999) add no step. With a longest step of 3, gravity 30 and dt 0.1, grow is 2 + 3 + 0.3 =
  // 5.3.
  klListClear(klGobScratchList(), ZT_HERE);
  float step = 0;
  for (int k = 0; k < si->pieceCount; k++) {
    const fvector& v = si->pieces[k].velocity;
    if (v.x != 99999.0f) step = fmaxf(step, VectorLength(&v) * dt);
  }
  float grow = 2 + step + VectorLength(&scene->gravity) * dt * dt;
  if (!std::isfinite(grow)) grow = 2;
  fvector corners[8];
  for (int i = 0; i < 8; i++)
    corners[i] = {i & 1 ? si->pieceMax.x + grow : si->pieceMin.x - grow,
                  i & 2 ? si->pieceMax.y + grow : si->pieceMin.y - grow,
                  i & 4 ? si->pieceMax.z + grow : si->pieceMin.z - grow};
  for (int i = 0; i < scene->worldModels.count; i++) {
    const klBspNode* node = klBumpFindNode(klBumpTreeOf((KLGOB*)klListGet(&scene->worldModels, i)), corners, 8);
    if (node) klListAppendUnique(klGobScratchList(), (klListItem)node, ZT_HERE);
  }
}

// On a hit, the normal part of the velocity is reversed at half size, so (0,0,-10) against normal
// (0,0,1) becomes (0,0,5). A normal speed under 0.5 marks the piece as resting instead.
void movePiece(klShatterPiece* p, const fvector& gravity, float dt, bool bouncing) {
  p->spinAngle += dt * p->spinRate;
  fvector fall = gravity;
  VectorAdd(&p->velocity, VectorMul(&fall, dt));
  fvector step = p->velocity;
  VectorMul(&step, dt);
  if (!bouncing || klGobScratchList()->count == 0) {
    VectorAdd(&p->centre, &step);
    return;
  }
  if (VectorIsZero(&p->velocity)) return;
  fvector next = p->centre, point, n;
  VectorAdd(&next, &step);
  const fvector none = {0, 0, 0};
  bool hit = false;
  for (int i = 0; i < klGobScratchList()->count && !hit; i++)
    hit = klBumpSegmentBSP((const klBspNode*)klListGet(klGobScratchList(), i), 1, &p->centre, &next, &point, &none, &n);
  if (hit && !VectorIsZero(&n)) {
    float d = VectorDot(&p->velocity, &n);
    if (fabsf(d) >= 0.5f) {
      fvector push = n;
      VectorAdd(&p->velocity, VectorMul(&push, d * -1.5f));
    } else {
      VectorSet(&p->velocity, 99999.0f, 0, 0);
    }
    p->centre = point;
    VectorAdd(&p->centre, VectorMul(&n, 0.001f));
    return;
  }
  // With no hit, x and y are damped and the step is remade from the damped velocity.
  p->velocity.x *= 0.985f;
  p->velocity.y *= 0.985f;
  step = p->velocity;
  VectorAdd(&p->centre, VectorMul(&step, dt));
}

// The pieces of one slot, flying away from the reference. False when a
// piece's flight leaves the finite numbers (a speed near the float limit):
// the caller then keeps the slot as it was.
bool makePieces(const klModelData* md, const klModSlot* s, const klSlotInstance* si, klShatterPiece* pieces,
                fvector from, float speed, int mode, fvector* lo, fvector* hi) {
  // k counts triangles in strip order, matching triangleCount. Mode 2 sends every piece along one
  // direction; the other modes send each piece away from the reference point. Each speed is
  // (random + 1) times half the given speed.
  int k = 0;
  for (int t = 0; t < s->stripCount; t++) {
    const klModStrip* st = &md->strips[s->firstStrip + t];
    for (int j = 0; j + 2 < st->vertexCount; j++, k++) {
      klShatterPiece* p = &pieces[k];
      const klModVertex* v[3];
      for (int c = 0; c < 3; c++) v[c] = &md->vertices[st->firstVertex + j + c];
      p->centre = v[0]->position;
      VectorAdd(VectorAdd(&p->centre, &v[1]->position), &v[2]->position);
      VectorMul(&p->centre, 0.333f);
      if (k == 0) *lo = *hi = p->centre;
      growBox(lo, hi, p->centre);
      for (int c = 0; c < 3; c++) {
        p->uv[c][0] = v[c]->u;
        p->uv[c][1] = v[c]->v;
        p->corners[c] = v[c]->position;
        VectorSub(&p->corners[c], &p->centre);
      }
      cornerColours(p, s, si, v);
      fvector dir = from;
      if (mode != 2) {
        dir = p->centre;
        VectorToUnit(VectorSub(&dir, &from));
      }
      p->velocity = dir;
      VectorMul(&p->velocity, (gameRand() + 1) * speed * 0.5f);
      float ax = 2 * gameRand() - 1, ay = 2 * gameRand() - 1, az = 2 * gameRand() - 1;
      VectorSet(&p->spinAxis, ax, ay, az);
      VectorNormalize(&p->spinAxis);
      p->spinAngle = 0;
      p->spinRate = gameRand() * 8 - 4;
      const float flight[] = {p->velocity.x, p->velocity.y, p->velocity.z, p->centre.x, p->centre.y, p->centre.z};
      if (!AllFinite(flight, 6)) return false;
    }
  }
  return true;
}

}  // namespace

int klShatterSlotTriangles(const klModelData* md, int slot) {
  return md && slot >= 0 && slot < md->slotCount ? triangleCount(md, &md->slots[slot]) : 0;
}

// Mode 0 flies from the slot's transformed centre and ignores x, y and z. Mode 1 flies from that
// point, and mode 2 uses it as a direction.
void klGobGMShatter(KLGOB* gob, int slot, float x, float y, float z, float speed, int mode, float life, int bounce) {
  if (!klGobIsWorldModel(gob) || mode < 0 || mode > 2) return;
  klModelData* md = klGobGMGetModel(gob);
  klSlotInstance* si = klGobGMGetSlot(gob, slot);
  if (!md || !si || slot >= md->slotCount) return;
  const klModSlot* s = &md->slots[slot];
  int count = triangleCount(md, s);
  if (count > KL_SHATTER_MAX_PIECES) return;
  const size_t bytes = sizeof(klShatterPiece) * (size_t)count;
  klShatterPiece* pieces = count > 0 ? (klShatterPiece*)ZT_ALLOC(bytes, "shatter") : nullptr;
  fvector lo = si->pieceMin, hi = si->pieceMax;
  // With no triangles or a failed allocation, the slot is still reset: old pieces freed, count 0,
  // collision off, old box kept.
  if (pieces) {
    memset(pieces, 0, bytes);
    fvector from = {x, y, z};
    if (mode == 0) {
      from = s->centre;
      VectorAdd(&from, &si->position);
      QuatRotateVector(&from, &si->rotation);
    } else if (mode == 2) {
      VectorToUnit(&from);
    }
    if (!makePieces(md, s, si, pieces, from, speed, mode, &lo, &hi)) {
      ZT_FREE(pieces);
      return;
    }
  }
  bool wasFlying = si->pieceCount > 0;
  si->flags = (uint16_t)((si->flags & ~KL_SLOT_BOUNCE) | (bounce & 1 ? KL_SLOT_BOUNCE : 0));
  si->pieceLife = life;
  si->shatterStart = ztGetGlobalTime();
  si->flags &= (uint16_t)~KL_SLOT_COLLIDABLE;
  ZT_FREE(si->pieces);
  si->pieces = pieces;
  si->pieceCount = pieces ? (int16_t)count : 0;
  si->pieceMin = lo;
  si->pieceMax = hi;
  // Changes only when a slot goes between having pieces and having none.
  if (wasFlying != (si->pieceCount > 0)) {
    if (wasFlying && gob->shatterCount > 0) gob->shatterCount--;
    if (!wasFlying) gob->shatterCount++;
  }
}

void klGobGMUpdateShatter(KLSCENE* scene, KLGOB* gob) {
  klModelInstance* in = gob ? gob->model : nullptr;
  if (!scene || !in || !in->slots) return;
  float dt = ztGetDeltaT();
  for (int i = 0; i < in->slotCount; i++) {
    klSlotInstance* si = &in->slots[i];
    if (si->pieceCount <= 0) continue;
    float elapsed = ztGetGlobalTime() - si->shatterStart;
    if (elapsed < 0) elapsed += 86400;
    if (elapsed > si->pieceLife) {
      // -1 after expiry, so the <= 0 test skips this slot from then on.
      si->pieceCount = -1;
      ZT_FREE(si->pieces);
      si->pieces = nullptr;
      if (gob->shatterCount > 0) gob->shatterCount--;
      continue;
    }
    float half = si->pieceLife * 0.5f;
    // Fades linearly over the second half of life: life 4 at elapsed 3 gives 0.5.
    if (elapsed > half) si->fade = 1 - (elapsed - half) / half;
    bool bouncing = si->flags & KL_SLOT_BOUNCE;
    if (bouncing) gatherNodes(scene, si, dt);
    for (int k = 0; k < si->pieceCount; k++) {
      klShatterPiece* p = &si->pieces[k];
      if (bouncing && p->velocity.x == 99999.0f) continue;
      // A step that overflows (a forced frame time far out of scale) is
      // not taken: the piece stays as it was.
      const klShatterPiece was = *p;
      movePiece(p, scene->gravity, dt, bouncing);
      const float moved[] = {p->velocity.x, p->velocity.y, p->velocity.z, p->centre.x, p->centre.y, p->centre.z,
                             p->spinAngle};
      if (!AllFinite(moved, 7)) *p = was;
    }
    // The box of the moved centres bounds the next gatherNodes.
    si->pieceMin = si->pieceMax = si->pieces[0].centre;
    for (int k = 1; k < si->pieceCount; k++) growBox(&si->pieceMin, &si->pieceMax, si->pieces[k].centre);
  }
}
