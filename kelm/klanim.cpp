// Animation play states, the per-frame step and the tracks.
#include "kelm/klanim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kelm/klcamera.h"
#include "kelm/klgobsnd.h"
#include "zent/ztsnd.h"
#include "kelm/klgobgm.h"
#include "kelm/klemit.h"
#include "kelm/klhooks.h"
#include "kelm/klkeys.h"
#include "kelm/kllight.h"
#include "kelm/kltexture.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

enum { LIVE_ON_STACK = 64, PRIORITY_TOP = 1000, CHILD_EMITTER_CAPACITY = 32 };

struct Anim {
  klModelData* md;
  klModelInstance* in;
  int index;
  klAnimState* st;
};

// The state of an id, with the model and its index; false when there is none.
bool findAnim(KLGOB* gob, int id, Anim* a) {
  klModelData* md = klGobGMGetModel(gob);
  if (!md || !gob->model->anims) return false;
  int i = klModelAnimIndex(md, id);
  if (i < 0 || i >= gob->model->animCount) return false;
  *a = {md, gob->model, i, &gob->model->anims[i]};
  return true;
}

void stopWithoutWeight(klAnimState* s) {
  if (!s) return;
  s->playing = 0;
  s->weight = 0;
}

// A name value (16 bytes, not always terminated) as a C string.
void nameOf(const klModValue* v, char out[KL_MOD_NAME + 1]) {
  memcpy(out, v->name, KL_MOD_NAME);
  out[KL_MOD_NAME] = 0;
}

// A word as a number: sampled one-float tracks hold floats, event words
// integers.
int intOf(const klModValue* v, int kind) { return kind == 3 ? ToIntSaturated(v->f[0]) : v->i[0]; }

// Words a key of a kind carries.
int wordsOf(int kind) {
  switch (kind) {
    case 0:
    case 4:
      return 3;
    case 1:
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Copies the key's words into a field, never past the field's own size.
void copyField(void* field, int fieldWords, const klModValue* v, int kind) {
  int n = wordsOf(kind);
  memcpy(field, v, sizeof(uint32_t) * (size_t)(n < fieldWords ? n : fieldWords));
}

struct Ctx {
  KLGOB* gob;
  klModelData* md;
  klModelInstance* in;
  int stateIndex;
  int targetIndex;
  const klModTarget* target;
  int backwards;
  bool quiet;  // the rest pose: no game hook, no sound loaded or played
};

klAnimBinding* bindingOf(Ctx& c) {
  klModelInstance* in = c.in;
  int n = c.md->targetCount;
  if (c.targetIndex < 0 || c.targetIndex >= n) return nullptr;
  if (!in->bindings) {
    in->bindings = (klAnimBinding*)ZT_ALLOC(sizeof(klAnimBinding) * (size_t)n, "klAnimBinding");
    if (!in->bindings) return nullptr;
    for (int i = 0; i < n; i++) in->bindings[i] = {KLGOB_NONE, nullptr};
  }
  return &in->bindings[c.targetIndex];
}

bool liveChildOf(KLGOB* child, const KLGOB* gob) {
  return child && !(child->flags & KLGOB_DELETED) && child->parent == gob->handle;
}

// The child object of a light, emitter or camera property: the bound one
// while it is still a live child, else the first child with the tag, else
// a new one at the target's slot.
KLGOB* childOf(Ctx& c, int property) {
  klAnimBinding* b = bindingOf(c);
  if (!b) return nullptr;
  KLGOB* child = klGobFromHandle(b->child);
  if (liveChildOf(child, c.gob)) return child;
  child = nullptr;
  KLGOB* g;
  for (int i = 0; !child && (g = klGobGetChild(c.gob, i)); i = klGobWalkNext(&c.gob->children, i, g))
    if (g->tag == c.target->childTag && !(g->flags & KLGOB_DELETED)) child = g;
  if (!child) {
    char name[64];
    snprintf(name, sizeof name, "%s_%c%d", c.gob->name ? c.gob->name : "", "_pslecxxx"[property / 100],
             c.target->childTag);
    child = klGobCreate(name);
    if (!child) return nullptr;
    child->tag = c.target->childTag;
    klGobAttach(nullptr, c.gob, child, c.target->slot);
    klGobGMGetSlotWorld(c.gob, c.target->slot, &child->position, &child->orientation);
  }
  b->child = child->handle;
  return child;
}

bool soundListed(KLGOB* gob, const KLGOBSOUND* s) {
  return s && klListCountOf(&gob->sounds, (klListItem)s) > 0;
}

KLGOBSOUND* soundOf(Ctx& c) {
  klAnimBinding* b = bindingOf(c);
  if (!b) return nullptr;
  if (soundListed(c.gob, b->sound)) return b->sound;
  b->sound = nullptr;
  for (int i = 0; i < c.gob->sounds.count; i++) {
    auto* s = (KLGOBSOUND*)klListGet(&c.gob->sounds, i);
    if (s && s->tag == (int8_t)c.target->childTag) return b->sound = s;
  }
  return nullptr;
}

klSlotInstance* targetSlot(Ctx& c) {
  return c.target->slot >= 0 && c.target->slot < c.in->slotCount ? &c.in->slots[c.target->slot] : nullptr;
}

void slotKey(Ctx& c, int property, const klModValue* v, int kind, float weight) {
  klSlotInstance* si = targetSlot(c);
  if (!si) return;
  switch (property) {
    case KL_KEY_SLOT_POSITION: {
      si->prevPosition = si->position;
      fvector p = {v->f[0], v->f[1], v->f[2]};
      if (weight >= 1)
        si->position = p;
      else
        VectorLerp(&si->position, &p, weight);
      break;
    }
    case KL_KEY_SLOT_ROTATION: {
      si->prevRotation = si->rotation;
      quaternion q = {v->f[0], v->f[1], v->f[2], v->f[3]};
      if (weight >= 1)
        si->rotation = q;
      else
        QuatSlerp(&si->rotation, &q, weight);
      break;
    }
    case KL_KEY_SLOT_COLOUR:
      copyField(&si->colour, 4, v, kind);
      break;
    case KL_KEY_SLOT_SELF_ILLUMINATION:
      copyField(&si->values[2], 1, v, kind);
      break;
    case KL_KEY_SLOT_VISIBLE:
    case KL_KEY_SLOT_COLLIDABLE: {
      uint16_t bit = property == KL_KEY_SLOT_VISIBLE ? KL_SLOT_VISIBLE : KL_SLOT_COLLIDABLE;
      si->flags = (uint16_t)((si->flags & ~bit) | (intOf(v, kind) & 1 ? bit : 0));
      break;
    }
    case KL_KEY_SLOT_TRANSPARENCY: {
      float t = v->f[0];
      si->values[3] = t < 0 ? 0 : (t > 1 ? 1 : t);
      break;
    }
    default:
      break;
  }
}

uint32_t soundFlagsOf(int bits) {
  static const uint32_t map[6] = {0x2, 0x4, 0x8, 0x10, 0x1, 0x20};
  uint32_t flags = 0;
  for (int i = 0; i < 6; i++)
    if (bits & (1 << i)) flags |= map[i];
  return flags;
}

void soundKey(Ctx& c, int property, const klModValue* v, int kind) {
  KLGOBSOUND* s = soundOf(c);
  if (property == KL_KEY_SOUND_ADD) {
    if (s || c.quiet) return;
    char name[KL_MOD_NAME + 1];
    nameOf(v, name);
    s = klGobSoundLoad(name);
    if (!s) return;
    s->animIndex = c.stateIndex;
    s->slot = c.target->slot;
    s->tag = (int8_t)c.target->childTag;
    klListAppend(&c.gob->sounds, (klListItem)s, ZT_HERE);
    bindingOf(c)->sound = s;
    return;
  }
  if (!s) return;
  ztSoundInstance* inst = s->instance;
  switch (property) {
    case KL_KEY_SOUND_FLAGS:
      s->flags = soundFlagsOf(intOf(v, kind));
      s->animIndex = c.stateIndex;
      if (inst) {
        ztSndSet3DEnabled(inst, s->flags & 0x4 ? 1 : 0);
        ztSndSetRandomPitch(inst, s->flags & 0x20 ? 1 : 0);
      }
      break;
    case KL_KEY_SOUND_VOLUME:
      if (s->pendingVolume != 0 || !inst) break;
      inst->volume = v->f[0];
      if (ztSndIsPlaying(inst)) ztSndSetVolume(inst, ToIntSaturated(v->f[0] * 100.0f));
      break;
    case KL_KEY_SOUND_MIN_DISTANCE:
    case KL_KEY_SOUND_MAX_DISTANCE:
      if (!inst) break;
      if (property == KL_KEY_SOUND_MIN_DISTANCE)
        ztSndSetMinDistance(inst, (int)v->f[0]);
      else
        ztSndSetMaxDistance(inst, (int)v->f[0]);
      break;
    case KL_KEY_SOUND_PLAY:
      s->animIndex = c.stateIndex;
      if (c.quiet || !inst || (c.backwards != 0) != ((s->flags & 0x2) != 0)) break;
      if (intOf(v, kind) == 1)
        klGobGSPlay(s, s->flags & 0x1 ? 1 : 0, s->flags & 0x8 ? 1 : 0, inst->pitch, s->flags & 0x20 ? 1 : 0);
      else if (ztSndIsPlaying(inst))
        klGobGSStop(s);
      break;
    case KL_KEY_SOUND_PITCH:
      if (!inst) break;
      if (c.stateIndex == 0 || !ztSndIsPlaying(inst))
        inst->pitch = v->f[0];
      else
        ztSndSetFrequency(inst, v->f[0]);
      break;
    default:
      break;
  }
}

void lightKey(Ctx& c, int property, const klModValue* v, int kind) {
  KLGOB* child = childOf(c, property);
  if (!child) return;
  if (!child->light) child->light = klGobGLCreate();
  KLGOBLIGHT* l = child->light;
  if (!l) return;
  switch (property) {
    case KL_KEY_LIGHT_COLOUR: copyField(&l->colour, 3, v, kind); break;
    case KL_KEY_LIGHT_BRIGHTNESS: copyField(&l->brightness, 1, v, kind); break;
    case KL_KEY_LIGHT_RADIUS: copyField(&l->radius, 1, v, kind); break;
    case KL_KEY_LIGHT_ON: copyField(&l->on, 1, v, kind); break;
    case KL_KEY_LIGHT_TYPE: copyField(&l->type, 1, v, kind); break;
    case KL_KEY_LIGHT_AFFECTS: copyField(&l->affects, 1, v, kind); break;
    case KL_KEY_LIGHT_FLARE_ON: copyField(&l->flareOn, 1, v, kind); break;
    case KL_KEY_LIGHT_FLARE_FADES: copyField(&l->flareFades, 1, v, kind); break;
    case KL_KEY_LIGHT_FLARE_SCALES: copyField(&l->flareScales, 1, v, kind); break;
    case KL_KEY_LIGHT_CASTS_SHADOWS: copyField(&l->castsShadows, 1, v, kind); break;
    case KL_KEY_LIGHT_FLARE_SIZE:
    case KL_KEY_LIGHT_FLARE_POSITION:
    case KL_KEY_LIGHT_FLARE_TEXTURE: {
      klFlareElement* e = klGobGLFirstFlare(child);
      if (!e) break;
      if (property == KL_KEY_LIGHT_FLARE_SIZE) e->size = v->f[0];
      if (property == KL_KEY_LIGHT_FLARE_POSITION) e->position = v->f[0];
      if (property == KL_KEY_LIGHT_FLARE_TEXTURE && !e->texture) {
        char name[KL_MOD_NAME + 1];
        nameOf(v, name);
        e->texture = klTextureFind(name);
      }
      break;
    }
    default:
      break;
  }
}

void cameraKey(Ctx& c, int property, const klModValue* v, int kind) {
  KLGOB* child = childOf(c, property);
  if (!child) return;
  if (!child->camera) child->camera = klGobGCCreate();
  klCamera* cam = child->camera;
  if (!cam) return;
  char name[KL_MOD_NAME + 1];
  switch (property) {
    case KL_KEY_CAMERA_ENABLED: copyField(&cam->enabled, 1, v, kind); break;
    case KL_KEY_CAMERA_TURN_WITH_TARGET: copyField(&cam->turnWithTarget, 1, v, kind); break;
    case KL_KEY_CAMERA_FOV: copyField(&cam->fov, 1, v, kind); break;
    case KL_KEY_CAMERA_VIEWPORT_X:
    case KL_KEY_CAMERA_VIEWPORT_Y:
    case KL_KEY_CAMERA_VIEWPORT_WIDTH:
    case KL_KEY_CAMERA_VIEWPORT_HEIGHT:
      copyField(&cam->viewport[property - KL_KEY_CAMERA_VIEWPORT_X], 1, v, kind);
      break;
    case KL_KEY_CAMERA_HEADING_OFFSET: copyField(&cam->headingOffset, 1, v, kind); break;
    case KL_KEY_CAMERA_PITCH_GOAL: copyField(&cam->pitchGoal, 1, v, kind); break;
    case KL_KEY_CAMERA_HEIGHT_GOAL: copyField(&cam->heightGoal, 1, v, kind); break;
    case KL_KEY_CAMERA_DISTANCE_GOAL: copyField(&cam->distanceGoal, 1, v, kind); break;
    case KL_KEY_CAMERA_TARGET:
      nameOf(v, name);
      cam->target = klGobFindByName(name);
      break;
    case KL_KEY_CAMERA_PROJECTION: copyField(&cam->projection, 1, v, kind); break;
    case KL_KEY_CAMERA_OVERLAY:
      nameOf(v, name);
      cam->overlay = klTextureFind(name);
      break;
    case KL_KEY_CAMERA_SLOT_ATTACHED: copyField(&cam->slotAttached, 1, v, kind); break;
    default:
      break;
  }
}

void applyKey(Ctx& c, const klModValue* v, int kind, float weight) {
  int property = c.target->property;
  if (property >= KL_KEYS_LIGHT_FIRST && property <= KL_KEYS_LIGHT_LAST) return lightKey(c, property, v, kind);
  if (property >= KL_KEYS_EMIT_FIRST && property <= KL_KEYS_EMIT_LAST) {
    KLGOB* child = childOf(c, property);
    if (!child) return;
    if (!child->emitter) child->emitter = klGobEmitterCreate(CHILD_EMITTER_CAPACITY);
    klAnimEmitterKey(child, property, kind, v);
    return;
  }
  if (property >= KL_KEYS_CAMERA_FIRST && property <= KL_KEYS_CAMERA_LAST) return cameraKey(c, property, v, kind);
  if (property >= KL_KEYS_SOUND_FIRST && property <= KL_KEYS_SOUND_LAST) return soundKey(c, property, v, kind);
  if (property == KL_KEY_GAME_EVENT) {
    if (!c.quiet) drelHookAnimKey(c.gob, c.target->slot, intOf(v, kind));
    return;
  }
  slotKey(c, property, v, kind, weight);
}

const klModValue* valueOf(const klModelData* md, const klModKey& k) {
  return k.value >= 0 && k.value < md->valueCount ? &md->values[k.value] : nullptr;
}


// The keys around t as sample finds them: j the index of b; false when a
// value index is bad, as sample.
struct Around {
  const klModValue *a, *b;  // a null when b stands alone
  float f;
  int j;
};

// inRange: the model's keys were all found inside its tables when it loaded.
inline const klModValue* keyValue(const klModelData* md, const klModKey& k, bool inRange) {
  return inRange ? &md->values[k.value] : valueOf(md, k);
}

// The first key not before t (n when none), from the key the last track
// found: key times rise, and the tracks of an animation mostly share them.
inline int keyAt(const klModKey* keys, int n, float t, int hint) {
  if (hint <= n && (hint == 0 || keys[hint - 1].time < t) && (hint == n || !(keys[hint].time < t))) return hint;
  int j = 0;
  while (j < n && keys[j].time < t) j++;
  return j;
}

// Where t falls among a track's keys: key b alone, or between keys a and b
// at f (a = b - 1; -1 when b stands alone).
struct KeyPlace {
  int a, b;
  float f;
};

inline KeyPlace placeOf(const klModKey* keys, int n, float t, int j) {
  KeyPlace p;
  p.b = j < n ? j : n - 1;
  bool alone = j == 0 || j == n || keys[j].time == t;
  p.a = alone ? -1 : j - 1;
  p.f = alone ? 0 : (t - keys[j - 1].time) / (keys[j].time - keys[j - 1].time);
  return p;
}

inline bool keysAround(const klModelData* md, const klModKey* keys, int n, float t, bool inRange, Around* r) {
  KeyPlace at = placeOf(keys, n, t, keyAt(keys, n, t, 0));  // from 0: the plain search, rising keys or not
  r->j = at.b;
  r->b = keyValue(md, keys[at.b], inRange);
  if (!r->b) return false;
  r->a = nullptr;
  if (at.a < 0) return true;
  r->a = keyValue(md, keys[at.a], inRange);
  if (!r->a) return false;
  r->f = at.f;
  return true;
}

// A place sampled between key values a and b at f; b alone when a is null.
inline void placeBetween(const klModValue* a, const klModValue* b, float f, float v[3]) {
  v[0] = b->f[0], v[1] = b->f[1], v[2] = b->f[2];
  if (!a) return;
  v[0] = a->f[0] + (b->f[0] - a->f[0]) * f;
  v[1] = a->f[1] + (b->f[1] - a->f[1]) * f;
  v[2] = a->f[2] + (b->f[2] - a->f[2]) * f;
}

// A slot's place set, or blended toward p by weight.
inline void writePlace(klSlotInstance* si, const fvector& p, float weight) {
  si->prevPosition = si->position;
  if (weight >= 1)
    si->position = p;
  else
    VectorLerp(&si->position, &p, weight);
}

// The turn at the keys around t: b's, or the slerp from a toward b along
// the arc kept for b's key when there is one.
inline quaternion turnAt(const klModelData* md, const klModKey* keys, const Around& k) {
  quaternion q = {k.b->f[0], k.b->f[1], k.b->f[2], k.b->f[3]};
  if (!k.a) return q;
  quaternion qa = {k.a->f[0], k.a->f[1], k.a->f[2], k.a->f[3]};
  if (md->keyArcs)
    QuatSlerpArc(&qa, &q, &md->keyArcs[&keys[k.j] - md->keys], k.f);
  else
    QuatSlerp(&qa, &q, k.f);
  return qa;
}

// QuatSlerp(a, b, 0) bit for bit without its sines: a, turned round for
// the shorter arc, and unless the arc is 0 plus b times the zero that
// sin(0) / sin(angle) gives (the angle lies in (0, pi / 2], so that zero is
// +0), which keeps the sign rules of the sum and a NaN from b.
inline void turnByNothing(quaternion* a, const quaternion* b) {
  float c = QuatDot(a, b);
  bool turned = c < 0;
  if (turned) {
    QuatScale(a, -1);
    c = -c;
  }
  if (!(c < 1)) return;  // the angle is 0 (a NaN counts as 1)
  a->w = a->w * 1.0f + b->w * 0.0f;
  a->x = a->x * 1.0f + b->x * 0.0f;
  a->y = a->y * 1.0f + b->y * 0.0f;
  a->z = a->z * 1.0f + b->z * 0.0f;
}

// A weight of +0 (-0 would give the sum's zeros the other sign).
inline bool isNothing(float weight) { return weight == 0 && !std::signbit(weight); }

// The sampled value at t: an exact key, the blend of the two around t, the
// first key before it or the last after it.
bool sample(const klModelData* md, const klModKey* keys, int n, int kind, float t, klModValue* out) {
  Around k;
  if (!keysAround(md, keys, n, t, false, &k)) return false;
  *out = *k.b;
  if (!k.a) return true;
  if (kind == 1) {
    quaternion q = turnAt(md, keys, k);
    out->f[0] = q.w, out->f[1] = q.x, out->f[2] = q.y, out->f[3] = q.z;
    return true;
  }
  int comps = kind == 3 ? 1 : 3;
  for (int i = 0; i < comps; i++) out->f[i] = k.a->f[i] + (k.b->f[i] - k.a->f[i]) * k.f;
  return true;
}

// The instance's samples, one per track of the model; null when there are
// none to keep.
klAnimSample* samplesOf(klModelInstance* in, const klModelData* md) {
  if (in->samples && in->sampled != md) {  // the model's data was loaded again
    ZT_FREE(in->samples);
    in->samples = nullptr;
  }
  if (!in->samples) {
    int n = md->trackCount;
    if (n <= 0) return nullptr;
    in->samples = (klAnimSample*)ZT_ALLOC(sizeof(klAnimSample) * (size_t)n, "klAnimSample");
    if (!in->samples) return nullptr;
    memset(in->samples, 0, sizeof(klAnimSample) * (size_t)n);
    in->sampleCount = n;
    in->sampled = md;
  }
  return in->samples;
}

uint32_t bitsOf(float t) {
  uint32_t bits;
  memcpy(&bits, &t, sizeof bits);
  return bits;
}

// The value kept at time t into out (comps floats); false when it must be
// sampled.
bool keptSample(const klAnimSample* s, float t, float* out, int comps) {
  if (!s || !s->set || s->timeBits != bitsOf(t)) return false;
  for (int i = 0; i < comps; i++) out[i] = s->value[i];
  return true;
}

void keepSample(klAnimSample* s, float t, const float* v, int comps) {
  if (!s) return;
  s->set = 1;
  s->timeBits = bitsOf(t);
  for (int i = 0; i < comps; i++) s->value[i] = v[i];
}

// sample and slotKey for a slot's position track (kind 0), the values kept
// in registers rather than passed through a key value.
void slotPositionTrack(Ctx& c, klAnimSample* kept, const klModKey* keys, int n, float t, float weight) {
  float v[3];
  if (!keptSample(kept, t, v, 3)) {
    Around k;
    if (!keysAround(c.md, keys, n, t, c.md->tracksInRange, &k)) return;
    placeBetween(k.a, k.b, k.f, v);
    keepSample(kept, t, v, 3);
  }
  klSlotInstance* si = targetSlot(c);
  if (si) writePlace(si, {v[0], v[1], v[2]}, weight);
}

// The same for a slot's rotation track (kind 1).
void slotRotationTrack(Ctx& c, klAnimSample* kept, const klModKey* keys, int n, float t, float weight) {
  float v[4];
  if (!keptSample(kept, t, v, 4)) {
    Around k;
    if (!keysAround(c.md, keys, n, t, c.md->tracksInRange, &k)) return;
    quaternion q = turnAt(c.md, keys, k);
    v[0] = q.w, v[1] = q.x, v[2] = q.y, v[3] = q.z;
    keepSample(kept, t, v, 4);
  }
  quaternion q = {v[0], v[1], v[2], v[3]};
  klSlotInstance* si = targetSlot(c);
  if (!si) return;
  si->prevRotation = si->rotation;
  if (weight >= 1)
    si->rotation = q;
  else if (isNothing(weight))
    turnByNothing(&si->rotation, &q);
  else
    QuatSlerp(&si->rotation, &q, weight);
}

// A plain animation (see klModelData) in one pass: places written as they
// are sampled; turns gathered, chunk by chunk, so that their key slerps and
// then their weighted blends run side by side (QuatSlerpArcs, QuatSlerps).
// The same bits as slotPositionTrack and slotRotationTrack track by track:
// no track reads what another of the animation writes.
enum { TURN_CHUNK = 16 };

struct Turns {
  int n, slerps;
  klSlotInstance* si[TURN_CHUNK];
  klAnimSample* kept[TURN_CHUNK];
  quaternion q[TURN_CHUNK];
  // The key slerps: from[r] toward to[r] for turn of[r].
  quaternion from[TURN_CHUNK], to[TURN_CHUNK];
  klQuatArc arcs[TURN_CHUNK];
  float at[TURN_CHUNK];
  int of[TURN_CHUNK];
};

void writeTurns(Turns& w, float t, float weight) {
  if (w.slerps > 0) QuatSlerpArcs(w.from, w.to, w.arcs, w.at, w.slerps);
  for (int r = 0; r < w.slerps; r++) w.q[w.of[r]] = w.from[r];
  quaternion from[TURN_CHUNK], to[TURN_CHUNK];
  float by[TURN_CHUNK];
  klSlotInstance* into[TURN_CHUNK];
  int m = 0;
  for (int i = 0; i < w.n; i++) {
    const quaternion& q = w.q[i];
    if (w.kept[i]) {
      const float v[4] = {q.w, q.x, q.y, q.z};
      keepSample(w.kept[i], t, v, 4);
    }
    klSlotInstance* si = w.si[i];
    if (!si) continue;
    si->prevRotation = si->rotation;
    if (weight >= 1) {
      si->rotation = q;
      continue;
    }
    if (isNothing(weight)) {  // a state fading in from nothing, or out to it
      turnByNothing(&si->rotation, &q);
      continue;
    }
    from[m] = si->rotation, to[m] = q, by[m] = weight, into[m++] = si;
  }
  if (m > 0) QuatSlerps(from, to, by, m);
  for (int r = 0; r < m; r++) into[r]->rotation = from[r];
  w.n = w.slerps = 0;
}

void animatePlain(klModelInstance* in, const klModelData* md, const klModAnim& a, bool sharedTimes, float t,
                  float weight, klAnimSample* kept) {
  // The tables in locals: the slot writes below would otherwise make the
  // compiler read them again at every track.
  const klModTrack* tracks = md->tracks;
  const klModTarget* targets = md->targets;
  const klModKey* allKeys = md->keys;
  const klModValue* values = md->values;
  const klQuatArc* keyArcs = md->keyArcs;
  klSlotInstance* slots = in->slots;
  const int slotCount = in->slotCount, sampleCount = in->sampleCount, end = a.firstTrack + a.trackCount;
  Turns w;
  w.n = w.slerps = 0;
  int hint = 0;
  KeyPlace shared = {-1, 0, 0};
  if (sharedTimes && a.trackCount > 0) {
    const klModTrack& first = tracks[a.firstTrack];
    const klModKey* keys = &allKeys[first.firstKey];
    shared = placeOf(keys, first.keyCount, t, keyAt(keys, first.keyCount, t, 0));
  }
  for (int tr = a.firstTrack; tr < end; tr++) {
    const klModTrack& track = tracks[tr];
    const klModTarget& target = targets[track.target];
    const klModKey* keys = &allKeys[track.firstKey];
    int n = track.keyCount;
    klSlotInstance* si = target.slot < slotCount ? &slots[target.slot] : nullptr;
    klAnimSample* trackKept = kept && tr < sampleCount ? &kept[tr] : nullptr;
    bool turn = target.kind == 1;
    float v[4];
    if (keptSample(trackKept, t, v, turn ? 4 : 3)) {
      trackKept = nullptr;  // nothing new to keep
    } else {
      KeyPlace at = sharedTimes ? shared : placeOf(keys, n, t, hint = keyAt(keys, n, t, hint));
      const klModValue* b = &values[keys[at.b].value];
      const klModValue* ka = at.a >= 0 ? &values[keys[at.a].value] : nullptr;
      float f = at.f;
      if (!turn) {
        placeBetween(ka, b, f, v);
        keepSample(trackKept, t, v, 3);
      } else {
        quaternion qb = {b->f[0], b->f[1], b->f[2], b->f[3]};
        if (ka && keyArcs) {
          int r = w.slerps++;
          w.from[r] = {ka->f[0], ka->f[1], ka->f[2], ka->f[3]};
          w.to[r] = qb;
          w.arcs[r] = keyArcs[track.firstKey + at.b];
          w.at[r] = f;
          w.of[r] = w.n;
        } else if (ka) {
          quaternion qa = {ka->f[0], ka->f[1], ka->f[2], ka->f[3]};
          QuatSlerp(&qa, &qb, f);
          qb = qa;
        }
        v[0] = qb.w, v[1] = qb.x, v[2] = qb.y, v[3] = qb.z;
      }
    }
    if (!turn) {
      if (!si) continue;
      writePlace(si, {v[0], v[1], v[2]}, weight);
      continue;
    }
    w.si[w.n] = si;
    w.kept[w.n] = trackKept;
    w.q[w.n++] = {v[0], v[1], v[2], v[3]};
    if (w.n == TURN_CHUNK) writeTurns(w, t, weight);
  }
  writeTurns(w, t, weight);
}

// The keys a frame passes, from the previous time t0 to the time t: the
// window is open at t0 and closed at t, so a key exactly at a frame's end
// fires in that frame and not again from the next one's start. A play's
// first frame starts at the range's end it plays from (0 forwards, 1
// backwards), and a key there is the play's first. A step in which the
// time did not move (a state at rest, fading out) passes no key; tracks
// evaluated where the time was just placed apply the keys there.
bool eventInWindow(float time, float t0, float t, bool backwards, bool stepped) {
  if (t == t0) return !stepped && time == t;
  if (!backwards) {
    if (t0 < t) return (t0 < time && time <= t) || (t0 == 0.0f && time == 0.0f);
    return time > t0 || time <= t;
  }
  if (t < t0) return (t <= time && time < t0) || (t0 == 1.0f && time == 1.0f);
  return time < t0 || time >= t;
}

void animate(KLGOB* gob, klModelData* md, int stateIndex, bool quiet, bool stepped) {
  klModelInstance* in = gob ? gob->model : nullptr;
  if (!in || !in->anims || !md || stateIndex < 0 || stateIndex >= in->animCount || stateIndex >= md->animCount) return;
  klAnimState* st = &in->anims[stateIndex];
  const klModAnim& a = md->anims[stateIndex];
  float t = st->time, t0 = st->prevTime;
  bool backwards = st->speed < 0;
  Ctx c = {gob, md, in, stateIndex, -1, nullptr, backwards ? 1 : 0, quiet};
  const bool inRange = md->tracksInRange;
  // A state whose time stands still keeps its slot tracks' samples for the
  // frames after: the same keys at the same time give the same values.
  klAnimSample* kept = bitsOf(t) == bitsOf(t0) ? samplesOf(in, md) : nullptr;
  if (md->plainAnims && (md->plainAnims[stateIndex] & KL_PLAIN_ANIM)) {
    animatePlain(in, md, a, md->plainAnims[stateIndex] & KL_PLAIN_SHARED_TIMES, t, st->weight, kept);
    st->prevTime = st->time;
    return;
  }
  for (int ti = 0; ti < a.trackCount; ti++) {
    int tr = a.firstTrack + ti;
    if (!inRange && (tr < 0 || tr >= md->trackCount)) break;
    const klModTrack& track = md->tracks[tr];
    if (!inRange && (track.target < 0 || track.target >= md->targetCount || track.keyCount <= 0 ||
                     track.firstKey < 0 || track.firstKey + track.keyCount > md->keyCount))
      continue;
    const klModTarget* target = &md->targets[track.target];
    const klModKey* keys = &md->keys[track.firstKey];
    int n = track.keyCount, kind = target->kind;
    c.targetIndex = track.target;
    c.target = target;
    if (kind == 2 || kind == 5 || kind == 6) {
      for (int k = 0; k < n; k++) {
        const klModKey& key = keys[backwards ? n - 1 - k : k];
        const klModValue* v = valueOf(md, key);
        if (v && eventInWindow(key.time, t0, t, backwards, stepped)) applyKey(c, v, kind, st->weight);
        if (gob->model != in || in->anims != st - stateIndex) return;  // the game rebuilt the model
      }
    } else if (kind == 0 || kind == 1 || kind == 3 || kind == 4) {
      klModValue v;
      int property = target->property;
      // A slot's place and turn, most tracks by far, go straight to the slot.
      klAnimSample* trackKept = kept && tr >= 0 && tr < in->sampleCount ? &kept[tr] : nullptr;
      if (kind == 0 && property == KL_KEY_SLOT_POSITION) {
        slotPositionTrack(c, trackKept, keys, n, t, st->weight);
      } else if (kind == 1 && property == KL_KEY_SLOT_ROTATION) {
        slotRotationTrack(c, trackKept, keys, n, t, st->weight);
      } else if (sample(md, keys, n, kind, t, &v)) {
        applyKey(c, &v, kind, st->weight);
      }
    }
  }
  st->prevTime = st->time;
}

void stepAnim(KLGOB* gob, klModelData* md, klModelInstance* in, int i) {
  klAnimState* st = &in->anims[i];
  float dt = ztGetDeltaT();
  if (st->playing) st->time += dt * st->speed;
  if (st->time < 0 || st->time > 1) {
    if (st->playing) {
      st->justLooped = 1;
      drelHookAnimLoop(gob, md->anims[i].id, st);
      if (gob->model != in || in->anims != st - i) return;
    }
    if (st->style == 0)
      st->time += st->time > 1 ? -1.0f : 1.0f;
    else if (st->style == 2)
      st->speed = -st->speed;
    st->time = st->time < 0 ? 0 : (st->time > 1 ? 1 : st->time);
  }
  if (st->playing && st->weight < 1) {
    st->weight += dt * st->weightRate;
    if (st->weight > 1) st->weight = 1;
  } else if (!st->playing && st->weight > 0) {
    st->weight -= dt * st->weightRate;
    if (st->weight < 0) st->weight = 0;
  }
  animate(gob, md, i, false, true);
  if (gob->model != in || in->anims != st - i) return;
  if ((st->style == 1 || st->style == 3 || st->style == 4) && st->justLooped) st->playing = 0;
}

void applyOverrides(klModelInstance* in) {
  for (int i = 0; in->slots && i < in->slotCount; i++) {
    klSlotInstance* si = &in->slots[i];
    int mode = si->flags & KL_SLOT_OVERRIDE;
    if (mode == 1) QuatMul(&si->rotation, &si->overrideRotation);
    if (mode == 2) si->rotation = si->overrideRotation;
  }
}

}  // namespace

void klAnimPlay(KLGOB* gob, int id, int flags) {
  Anim a;
  if (!findAnim(gob, id, &a)) return;
  klModelInstance* in = a.in;
  klAnimState* s = a.st;
  if (in->current && !in->current->playing && in->current->weight <= 0) in->current = nullptr;
  if (flags & KL_ANIM_OVERLAY) {
    if (s->playing && !(flags & KL_ANIM_RESTART)) return;
    s->playing = 1;
    s->priority = 10;
    if (flags & KL_ANIM_SWITCH) s->weight = 1;
  } else if (flags & KL_ANIM_SWITCH) {
    stopWithoutWeight(in->previous);
    stopWithoutWeight(in->current);
    s->playing = 1;
    s->weight = 1;
    s->priority = 1;
    in->current = s;
  } else if (in->current == s) {
    s->playing = 1;
    if (!(flags & KL_ANIM_RESTART)) return;
  } else {
    stopWithoutWeight(in->previous);
    in->previous = in->current;
    if (in->previous) {
      in->previous->priority = 0;
      in->previous->playing = 0;
    }
    s->playing = 1;
    s->priority = 1;
    s->weight = 0;
    in->current = s;
  }
  if (!(flags & KL_ANIM_KEEP_TIME)) s->time = s->prevTime = s->speed > 0 ? 0.0f : 1.0f;
}

void klAnimStop(KLGOB* gob, int id, int flags) {
  Anim a;
  if (!findAnim(gob, id, &a)) return;
  a.st->playing = 0;
  if (flags & 1) a.st->weight = 0;
}

void klAnimSetSpeed(KLGOB* gob, int id, float speed) {
  Anim a;
  if (!findAnim(gob, id, &a)) return;
  // A speed near the float limit times a rate above 1 overflows: kept as it was.
  const float scaled = speed * a.md->anims[a.index].rate;
  if (AllFinite(&scaled, 1)) a.st->speed = scaled;
}

void klAnimSetStyle(KLGOB* gob, int id, int style) {
  Anim a;
  if (findAnim(gob, id, &a)) a.st->style = (uint32_t)style;
}

void klAnimSetDelta(KLGOB* gob, int id, float time) {
  Anim a;
  if (findAnim(gob, id, &a)) a.st->time = a.st->prevTime = time;
}

void klAnimSetPriority(KLGOB* gob, int id, int priority) {
  Anim a;
  if (findAnim(gob, id, &a)) a.st->priority = priority;
}

int klAnimExists(KLGOB* gob, int id) {
  Anim a;
  return findAnim(gob, id, &a) ? 1 : 0;
}

int klAnimIsPlaying(KLGOB* gob, int id) {
  Anim a;
  return findAnim(gob, id, &a) && a.st->playing ? 1 : 0;
}

int klAnimJustLooped(KLGOB* gob, int id) {
  Anim a;
  return findAnim(gob, id, &a) && a.st->justLooped ? 1 : 0;
}

klAnimState* klGobGMFindAnim(KLGOB* gob, int id) {
  Anim a;
  return findAnim(gob, id, &a) ? a.st : nullptr;
}

klAnimState* klGobGMGetAnim(KLGOB* gob, int id) { return klGobGMFindAnim(gob, id); }

klAnimState* klGobGMGetAnimState(KLGOB* gob, int index) {
  if (!klGobGMGetModel(gob) || !gob->model->anims) return nullptr;
  return index >= 0 && index < gob->model->animCount ? &gob->model->anims[index] : nullptr;
}

int klGobGMGetAnimIndex(KLGOB* gob, const klAnimState* state) {
  klModelInstance* in = gob ? gob->model : nullptr;
  for (int i = 0; in && in->anims && i < in->animCount; i++)
    if (&in->anims[i] == state) return i;
  return -1;
}

void klAnimateTracks(KLGOB* gob, klModelData* model, int stateIndex) { animate(gob, model, stateIndex, false, false); }

void klAnimateRestPose(KLGOB* gob, klModelData* model, int stateIndex) { animate(gob, model, stateIndex, true, false); }

void klGobGMUpdateAnims(KLGOB* gob) {
  // An instance whose file is still on its way waits for it: the update
  // does not load ahead of the queue.
  if (!klGobGMIsBuilt(gob) && !klGobGMBuildIfLoaded(gob)) return;
  klModelData* md = klGobGMGetModel(gob);
  if (!md) return;
  klModelInstance* in = gob->model;
  // The slots the tracks write are fetched while the states are sorted and
  // the keys sampled (each starts its own cache line or two).
  for (int i = 0; in->slots && i < in->slotCount && i < 8; i++) __builtin_prefetch(&in->slots[i], 1);
  int n = in->anims ? in->animCount : 0;
  // Every live state is stepped: the collection is as large as the model's
  // table of states.
  int16_t onStack[LIVE_ON_STACK];
  int16_t* live = n <= LIVE_ON_STACK ? onStack : (int16_t*)ZT_ALLOC(sizeof(int16_t) * (size_t)n, "klAnimLive");
  if (!live) return;
  int count = 0;
  for (int i = 0; i < n; i++) {
    klAnimState* s = &in->anims[i];
    if (!s->playing && s->weight <= 0) continue;
    s->priority = s->priority < 0 ? 0 : (s->priority > PRIORITY_TOP ? PRIORITY_TOP : s->priority);
    s->justLooped = 0;
    live[count++] = (int16_t)i;
  }
  for (int i = 0; i < n && gob->model == in; i++) {
    klAnimState* s = &in->anims[i];
    if (s->playingLastFrame && !s->playing) klGobStopAnimSounds(gob, i);
    s->playingLastFrame = s->playing;
  }
  // Ascending priority, record order within one priority (a stable sort).
  for (int i = 1; i < count; i++) {
    int16_t v = live[i];
    int j = i;
    for (; j > 0 && in->anims[live[j - 1]].priority > in->anims[v].priority; j--) live[j] = live[j - 1];
    live[j] = v;
  }
  klAnimState* states = in->anims;
  for (int k = 0; k < count; k++) {
    if (gob->model != in || in->anims != states) break;  // the game changed the model in a hook
    if (states[live[k]].priority >= PRIORITY_TOP) continue;
    stepAnim(gob, md, in, live[k]);
  }
  if (live != onStack) ZT_FREE(live);
  if (gob->model == in) applyOverrides(in);
}

void klGobStopAnimSounds(KLGOB* gob, int index) {
  if (!gob) return;
  if (klGobWalkEnter()) {
    for (int i = 0; i < gob->sounds.count; i++) {
      auto* s = (KLGOBSOUND*)klListGet(&gob->sounds, i);
      if (!s || !s->instance || !ztSndIsPlaying(s->instance)) continue;
      if (index == -1 || (s->animIndex == index && (s->flags & 0x10))) klGobGSStop(s);
    }
    KLGOB* child;
    for (int i = 0; index == -1 && (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child))
      klGobStopAnimSounds(child, -1);
  }
  klGobWalkLeave();
}
