// The save stream and the object-tree format. Each component's fields are
// a table beside its record that one writer and one reader walk, so the
// two directions cannot drift apart; what differs (lists, names, arrays
// whose counts must be checked) is spelled out for each block.
#include "kelm/klsave.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "kelm/klcamera.h"
#include "kelm/klcoll.h"
#include "kelm/klemit.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klgui.h"
#include "kelm/klhooks.h"
#include "kelm/kllight.h"
#include "kelm/klphys.h"
#include "kelm/klres.h"
#include "kelm/klrigid.h"
#include "kelm/klscene.h"
#include "kelm/klshatter.h"
#include "kelm/kltexture.h"
#include "zent/ztbytes.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztwrite.h"

// One stream type serves three uses: reading borrowed memory (in), writing growing memory (out),
// and a stdio file. A "wb" path opens no file: writes collect in out and reach the disk only in
// klSaveClose. Every reader and writer first tests error, so after the first failure the stream
// does nothing more and reads yield zeros.
struct klSaveStream {
  const uint8_t* in;  // borrowed bytes of a reading memory stream
  uint8_t* out;       // owned bytes of a writing one
  // size is the input length or the furthest byte written; pos is the cursor and never passes
  // size; capacity is what out can hold.
  size_t size, capacity, pos;
  FILE* file;
  char path[1024];  // a "wb" file, put in place at the close
  // Zero (reading) after newStream, so the first write on a file seeks before writing.
  int lastWrite;    // a FILE* switching between reading and writing seeks first
  int error;
  // Set by klSaveSetCheck: readGob then checks handles against the saved generations and keeps no
  // object.
  int check;
  // The object written or read now, and the first failure with the object
  // and field it happened in.
  char object[17];
  // Set by klSaveSetObject; fail copies it, with the name, into failure, because the current
  // object is reset when its read or write ends.
  uint32_t handle;
  bool inObject;
  struct {
    klSaveError error;
    const char* why;    // klSaveRefuse's text
    const char* field;
    char object[17];
    uint32_t handle;
    bool inObject;
  } failure;
};

namespace {

// Names hold 16 characters, so every name buffer is kNameMax + 1 bytes.
const int kNameMax = 16;
const int kMaxFlares = 64;
const int kMaxParticles = 4096;
// The marker before each optional block; readPresence fails on any byte other than this and 0.
const uint8_t kPresent = 3;

// Slots of objects read since the handles were: they belong to a scene read
// before, so a root entry of another scene that names one is stale.
uint8_t loadedThisLoad[KLGOB_MAX_HANDLES];
// What a check read of the generations, and the slots it has met since.
uint16_t checkGenerations[KLGOB_MAX_HANDLES];
// Indexed by the handle's slot; a slot met twice in one check fails as a bad handle.
uint8_t checkedThisCheck[KLGOB_MAX_HANDLES];

// The records of the names met while reading one scene: a name asks the
// file system once per scene, not once per object that shows it.
struct LookupEntry {
  // Sized for a 16-character name and a 4-character extension with their NULs; snprintf cuts
  // anything longer.
  char name[17];
  char ext[5];
  // Null when the name was not found, so a missing name is not asked about again while its entry
  // stays.
  ztResourceRecord* record;
};
const int kLookups = 32;
// A ring: once all 32 are used, each new name overwrites the oldest entry.
LookupEntry lookups[kLookups];
int lookupCount, lookupNext;
// Set only inside klSaveReadScene, which also empties the table first.
int readingScene;  // the only time the table is kept

ztResourceRecord* lookupNow(const char* name, const char* ext) {
  // Textures are found through the texture module, every other extension through the resource
  // table.
  return strcmp(ext, ".tex") == 0 ? klTextureFind(name) : klResourceLookup(name, ext);
}

// Outside a scene read every call asks directly. Inside, a linear search over the kept entries
// comes first; a miss asks and stores the result at lookupNext. Example: the 33rd distinct name
// goes to entry 0, lookupNext becomes 1 and the count stays 32.
ztResourceRecord* lookup(const char* name, const char* ext) {
  if (!readingScene) return lookupNow(name, ext);
  for (int i = 0; i < lookupCount; i++)
    if (strcmp(lookups[i].name, name) == 0 && strcmp(lookups[i].ext, ext) == 0) return lookups[i].record;
  ztResourceRecord* r = lookupNow(name, ext);
  LookupEntry& e = lookups[lookupNext];
  snprintf(e.name, sizeof e.name, "%s", name);
  snprintf(e.ext, sizeof e.ext, "%s", ext);
  e.record = r;
  lookupNext = (lookupNext + 1) % kLookups;
  if (lookupCount < kLookups) lookupCount++;
  return r;
}

klSaveStream* newStream(void) {
  // Zeroed, so error, pos, lastWrite and the failure record all start empty.
  auto* s = (klSaveStream*)ZT_ALLOC(sizeof(klSaveStream), "savestream");
  if (s) memset(s, 0, sizeof *s);
  return s;
}

// Only the first failure is kept; later ones return 0 without touching it. Returning 0 lets
// callers write return fail(...). The object name and handle are copied because klSaveSetObject
// resets them when the object ends, before klSaveDescribe runs.
int fail(klSaveStream* s, klSaveError error) {
  if (s->error) return 0;
  s->error = 1;
  auto& f = s->failure;
  f.error = error;
  f.inObject = s->inObject;
  memcpy(f.object, s->object, sizeof f.object);
  f.handle = s->handle;
  return 0;
}

// A failure inside a field names the field, the innermost one first.
int failIn(klSaveStream* s, klSaveError error, const char* field) {
  // The field is set only when this call made the failure, so a failure raised deeper keeps its
  // own field.
  if (!s->error) {
    fail(s, error);
    s->failure.field = field;
  }
  return 0;
}

void nameField(klSaveStream* s, bool failedBefore, const char* field) {
  // Called after each described field with whether the stream had failed before it. A failure that
  // began inside the field and is still unnamed takes its name; since nested records run nameField
  // for their inner fields first, the innermost name wins.
  if (!failedBefore && s->error && !s->failure.field) s->failure.field = field;
}

bool within(klSaveStream* s, int32_t v, int32_t lo, int32_t hi, const char* field) {
  // True when lo <= v <= hi; otherwise records an out-of-range failure naming field and gives
  // false.
  return (v >= lo && v <= hi) || failIn(s, KL_SAVE_OUT_OF_RANGE, field);
}

bool reserve(klSaveStream* s, size_t need) {
  if (need <= s->capacity) return true;
  // Grows by doubling from 4096. Example: need 10000 from empty goes 4096, 8192, 16384. On failure
  // out and capacity are left as they were.
  size_t cap = s->capacity ? s->capacity : 4096;
  while (cap < need) cap *= 2;
  auto* p = (uint8_t*)ztRealloc(s->out, cap, 0, ZT_HERE, "savestream");
  if (!p) return false;
  s->out = p;
  s->capacity = cap;
  return true;
}

// A stdio stream that changes direction must seek in between.
bool turnFile(klSaveStream* s, int writing) {
  // lastWrite is 1 after a write and 0 after a read; C streams require a positioning call between
  // output and input, so each change of direction seeks by zero.
  if (s->lastWrite == writing) return true;
  s->lastWrite = writing;
  return fseek(s->file, 0, SEEK_CUR) == 0;
}

// The names of the format: at most 16 characters and the NUL.
int readName(klSaveStream* s, char* out) {
  // Reads bytes up to the NUL into out, which needs kNameMax + 1 bytes. Example: 16 characters
  // then NUL fill out[0..15] and put the NUL at out[16]; a 17th character fails with
  // KL_SAVE_NAME_LONG before it is stored.
  out[0] = 0;
  for (int n = 0;; n++) {
    uint8_t c;
    if (!klSaveReadU8(s, &c)) return 0;
    if (c == 0) {
      out[n] = 0;
      return 1;
    }
    if (n == kNameMax) return fail(s, KL_SAVE_NAME_LONG);
    out[n] = (char)c;
  }
}

template <class T>
T* allocZeroed(size_t n, const char* tag) {
  // At least one element even for n 0, so a zero count still gives a pointer.
  size_t bytes = sizeof(T) * (n > 0 ? n : 1);
  T* p = (T*)ZT_ALLOC(bytes, tag);
  if (p) memset(p, 0, bytes);
  return p;
}

int readFloats(klSaveStream* s, float* p, int n) {
  // Reads continue after a failure (they yield zeros); the result reports any failure of the
  // stream, earlier ones included.
  for (int i = 0; i < n; i++) klSaveReadFiniteFloat(s, &p[i]);
  return !klSaveFailed(s);
}

int writeFloats(klSaveStream* s, const float* p, int n) {
  for (int i = 0; i < n; i++) klSaveWriteFiniteFloat(s, p[i]);
  return !klSaveFailed(s);
}

// The sound instance's eight words.
struct SoundWords {
  float volume;
  int32_t playing;
  int32_t voice;
  int32_t zero;
  float pitch;
  int32_t randomPitch;
  int32_t baseRate;
  int32_t ignorePause;
};

constexpr klSaveField soundWordsSaved[] = {
    KL_SAVE_WORD(SoundWords, volume),   KL_SAVE_WORD(SoundWords, playing),
    KL_SAVE_WORD(SoundWords, voice),    KL_SAVE_WORD(SoundWords, zero),
    KL_SAVE_WORD(SoundWords, pitch),    KL_SAVE_WORD(SoundWords, randomPitch),
    KL_SAVE_WORD(SoundWords, baseRate), KL_SAVE_WORD(SoundWords, ignorePause),
    KL_SAVE_END};

// The model block's head; the slots and the play states follow. The
// instance flags keep bits 0 to 4.
struct ModelHead {
  // Looked up with ".mod" when read; an empty name gives no record and so no instance.
  char model[kNameMax + 1];  // ".mod"
  char bsp[kNameMax + 1];    // ".bsp", empty for none
  fvector boxMin, boxMax;
  float transparency;
  uint16_t anims;
  int32_t slots;
  uint16_t flags;
};

constexpr klSaveField modelHeadSaved[] = {
    KL_SAVE_NAME_OF(ModelHead, model),   KL_SAVE_NAME_OF(ModelHead, bsp),
    KL_SAVE_VECTOR(ModelHead, boxMin),   KL_SAVE_VECTOR(ModelHead, boxMax),
    KL_SAVE_WORD(ModelHead, transparency), KL_SAVE_HALF(ModelHead, anims),
    KL_SAVE_WORD(ModelHead, slots),      KL_SAVE_HALF_KEEP(ModelHead, flags, 0x1f),
    KL_SAVE_END};

// -- writing the blocks -------------------------------------------------------

int writePresence(klSaveStream* s, bool present) { return klSaveWriteU8(s, present ? kPresent : 0); }

int writeFlareItem(klSaveStream* s, klListItem item) {
  // A null item still writes a zeroed element, so the item count already written stays true.
  const klFlareElement none{};
  return klSaveWriteFields(s, item ? (const klFlareElement*)item : &none, klFlareSaved);
}

// Writes the resource name, the sound's described fields, then the eight words; readSoundItem
// reads them in that order. Without an instance the words are volume 1, voice 1 and zeros. The
// playing word and the word after the voice are always 0.
int writeSoundItem(klSaveStream* s, klListItem item) {
  const KLGOBSOUND* sound = (const KLGOBSOUND*)item;
  const ztSoundInstance* inst = sound->instance;
  SoundWords w{1.0f, 0, 1, 0, 0, 0, 0, 0};
  if (inst) w = {inst->volume, 0, inst->voice, 0, inst->pitch, inst->randomPitch, inst->baseRate, inst->ignorePause};
  klSaveWriteResource(s, sound->resource);
  klSaveWriteFields(s, sound, klGobSoundSaved);
  return klSaveWriteFields(s, &w, soundWordsSaved);
}

void writeModel(klSaveStream* s, klModelInstance* in) {
  // Counts are zero when the arrays are missing, which the reader takes as an unbuilt instance.
  int32_t slots = in->slots ? in->slotCount : 0;
  int16_t anims = in->anims ? in->animCount : 0;
  ModelHead head{};
  if (in->model) strncpy(head.model, in->model->name, kNameMax);
  if (in->bsp) strncpy(head.bsp, in->bsp->name, kNameMax);
  head.boxMin = in->boxMin;
  head.boxMax = in->boxMax;
  head.transparency = in->transparency;
  head.anims = (uint16_t)anims;
  head.slots = slots;
  head.flags = in->flags;
  klSaveWriteFields(s, &head, modelHeadSaved);
  // Each slot is followed by its pieceCount pieces; a slot without a pieces array writes that many
  // zeroed pieces so the reader's count holds.
  for (int i = 0; i < slots; i++) {
    const klSlotInstance* si = &in->slots[i];
    klSaveWriteFields(s, si, klSlotSaved);
    for (int k = 0; k < si->pieceCount; k++) {
      const klShatterPiece none{};
      klSaveWriteFields(s, si->pieces ? &si->pieces[k] : &none, klPieceSaved);
    }
  }
  if (anims <= 0) return;
  // Current and previous go as indices into anims, -1 for none; readModel turns them back into
  // pointers.
  klSaveWriteU32(s, (uint32_t)(in->current ? (int32_t)(in->current - in->anims) : -1));
  klSaveWriteU32(s, (uint32_t)(in->previous ? (int32_t)(in->previous - in->anims) : -1));
  for (int i = 0; i < anims; i++) klSaveWriteFields(s, &in->anims[i], klAnimStateSaved);
}

// Described fields, then the grid's texture name, columns and rows (zeros without a grid), then
// the particles.
void writeEmitter(klSaveStream* s, klEmitter* e) {
  klSaveWriteFields(s, e, klEmitterSaved);
  klSaveWriteResource(s, e->grid ? e->grid->texture : nullptr);
  klSaveWriteU16(s, e->grid ? e->grid->columns : 0);
  klSaveWriteU16(s, e->grid ? e->grid->rows : 0);
  // capacity + 1 particles, indices 0 to capacity; example: capacity 4 writes 5. A capacity below
  // 1 writes none, as readEmitter reads none.
  for (int i = 0; e->capacity >= 1 && i <= e->capacity; i++) {
    const klParticle none{};
    klSaveWriteFields(s, e->particles ? &e->particles[i] : &none, klParticleSaved);
  }
}

// -- reading the blocks -------------------------------------------------------

// 1 present, 0 absent, -1 a byte that is neither.
int readPresence(klSaveStream* s) {
  // A failed read returns -1 with the cut or I/O failure already recorded.
  uint8_t b = 0;
  if (!klSaveReadU8(s, &b)) return -1;
  if (b == kPresent) return 1;
  if (b == 0) return 0;
  fail(s, KL_SAVE_BAD_MARK);
  return -1;
}

int readFlareItem(klSaveStream* s, klListItem* item) {
  // The element is freed when its fields fail, so the list never holds a half-read one.
  auto* f = allocZeroed<klFlareElement>(1, "flare");
  if (!f) return fail(s, KL_SAVE_NO_MEMORY);
  if (!klSaveReadFields(s, f, klFlareSaved)) {
    ZT_FREE(f);
    return 0;
  }
  *item = (klListItem)f;
  return 1;
}

int readSoundItem(klSaveStream* s, klListItem* item) {
  char name[kNameMax + 1];
  KLGOBSOUND fields{};
  SoundWords w{};
  // All three parts are read before the sound is made; failures are sticky, so the words' result
  // covers the name and the fields too.
  readName(s, name);
  klSaveReadFields(s, &fields, klGobSoundSaved);
  if (!klSaveReadFields(s, &w, soundWordsSaved)) return 0;
  KLGOBSOUND* sound = klGobSoundMake(name);
  if (!sound) return fail(s, KL_SAVE_NO_MEMORY);
  // Only these fields are taken from the read record.
  sound->flags = fields.flags;
  sound->animIndex = fields.animIndex;
  sound->slot = fields.slot;
  sound->pendingVolume = fields.pendingVolume;
  sound->tag = fields.tag;
  // The playing word and the one after the voice are not taken; the base
  // rate is the wave's own.
  if (ztSoundInstance* inst = sound->instance) {
    // randomPitch is held at 0 while the frequency is set, then takes the saved value.
    inst->voice = w.voice;
    inst->randomPitch = 0;
    ztSndSetFrequency(inst, w.pitch);
    inst->pitch = w.pitch;
    inst->randomPitch = w.randomPitch;
    inst->ignorePause = w.ignorePause;
    // The level goes to the buffer as a percent; the value stays as saved.
    if (std::isfinite(w.volume)) ztSndSetVolume(inst, ToIntSaturated(std::round(w.volume * 100.0f)));
    inst->volume = w.volume;
    ztSndSet3DEnabled(inst, (sound->flags & KLGOBSOUND_3D) ? 1 : 0);
  }
  *item = (klListItem)sound;
  return 1;
}

// A component allocated zeroed, then its run of fields.
template <class T>
int readComponent(klSaveStream* s, T*& field, const char* tag, const klSaveField* fields) {
  // The component is attached before its fields are read, so a failed read leaves it on the object
  // with zeros from the failing field on.
  field = allocZeroed<T>(1, tag);
  if (!field) return fail(s, KL_SAVE_NO_MEMORY);
  return klSaveReadFields(s, field, fields);
}

int readPhysics(klSaveStream* s, KLGOB* g) { return readComponent(s, g->physics, "physics", klPhysicsSaved); }
int readCamera(klSaveStream* s, KLGOB* g) { return readComponent(s, g->camera, "camera", klCameraSaved); }
int readRigid(klSaveStream* s, KLGOB* g) { return readComponent(s, g->rigidBody, "rigidbody", klRigidBodySaved); }

int readLight(klSaveStream* s, KLGOB* g) {
  // The light's flare list follows its fields, capped at kMaxFlares entries.
  return readComponent(s, g->light, "light", klLightSaved) &&
         klSaveReadList(s, &g->light->flareElements, readFlareItem, kMaxFlares);
}

int readEmitter(klSaveStream* s, KLGOB* g) {
  if (!readComponent(s, g->emitter, "emitter", klEmitterSaved)) return 0;
  klEmitter* e = g->emitter;
  // A sprite keeps no ring and shows one live particle.
  if (!within(s, e->capacity, 0, kMaxParticles, "capacity")) return 0;
  if (!within(s, e->liveCount, 0, e->capacity > 1 ? e->capacity : 1, "liveCount") ||
      !within(s, e->head, 0, e->capacity, "head") || !within(s, e->tail, 0, e->capacity, "tail"))
    return 0;
  ztResourceRecord* texture = nullptr;
  uint16_t columns = 0, rows = 0;
  // The texture name is read even when no grid follows, so the stream stays in step.
  klSaveReadResource(s, &texture, ".tex");
  klSaveReadU16(s, &columns);
  klSaveReadU16(s, &rows);
  if (s->error) return 0;
  // A grid only when both sizes are nonzero; the writer gives zeros for none.
  if (columns > 0 && rows > 0) {
    // Made without a texture, so that the load binds nothing.
    e->grid = klGuiGridCreate(nullptr, columns, rows);
    if (!e->grid) return fail(s, KL_SAVE_NO_MEMORY);
    e->grid->texture = texture;
  }
  // Example: capacity 0 reads no particles, as the writer wrote none.
  if (e->capacity < 1) return 1;
  e->particles = allocZeroed<klParticle>((size_t)e->capacity + 1, "particles");
  if (!e->particles) return fail(s, KL_SAVE_NO_MEMORY);
  for (int i = 0; i <= e->capacity; i++) klSaveReadFields(s, &e->particles[i], klParticleSaved);
  return !s->error;
}

// The slots and play states are kept only for the model they were saved
// with: same slot and animation counts. Otherwise the block is read and
// dropped and the instance starts new, built at its first use.
int readModel(klSaveStream* s, KLGOB* g) {
  ModelHead head{};
  if (!klSaveReadFields(s, &head, modelHeadSaved)) return 0;
  // Both counts are bounded before any allocation or loop uses them.
  const int32_t slots = head.slots;
  const uint16_t anims = head.anims;
  if (!within(s, slots, 0, INT16_MAX, "slots") || !within(s, anims, 0, INT16_MAX, "anims")) return 0;

  ztResourceRecord* r = head.model[0] ? lookup(head.model, ".mod") : nullptr;
  klModelData* md = r ? (klModelData*)ztGetResource(r) : nullptr;
  // World models and models without animations expect no play states.
  int wantAnims = md && !md->header->worldModel && md->animCount > 0 ? md->animCount : 0;
  // An instance saved before its slots and states were built.
  bool unbuilt = slots == 0 && anims == 0;
  // Example: 12 saved slots and 3 states against a model with 12 slots and 3 animations are kept;
  // a model now with 13 slots drops the block. Without a record nothing is kept.
  bool keep = r && (unbuilt || (md && slots == md->slotCount && anims == wantAnims));
  klModelInstance* in = nullptr;
  if (r) {
    in = g->model = allocZeroed<klModelInstance>(1, "model");
    if (!in) return fail(s, KL_SAVE_NO_MEMORY);
    in->model = r;
    in->transparency = 1.0f;
    in->flags = KL_INST_NEW;
  }
  if (keep && !unbuilt) {
    in->slots = allocZeroed<klSlotInstance>((size_t)slots, "slots");
    if (!in->slots) return fail(s, KL_SAVE_NO_MEMORY);
    in->slotCount = slots;
    if (anims > 0) {
      in->anims = allocZeroed<klAnimState>(anims, "anims");
      if (!in->anims) return fail(s, KL_SAVE_NO_MEMORY);
      in->animCount = (int16_t)anims;
    }
  }
  // Dropped slots are read into scratch so that their bytes are consumed.
  for (int i = 0; i < slots && !s->error; i++) {
    klSlotInstance scratch{};
    klSlotInstance* si = keep ? &in->slots[i] : &scratch;
    if (!klSaveReadFields(s, si, klSlotSaved)) return 0;
    // Kept slots are bounded by klShatterSlotTriangles for the model's slot, dropped ones only by
    // KL_SHATTER_MAX_PIECES. -1 passes; 0 and -1 read no pieces, as the writer's loop writes none.
    int limit = keep ? klShatterSlotTriangles(md, i) : KL_SHATTER_MAX_PIECES;
    if (!within(s, si->pieceCount, -1, limit, "pieceCount")) return 0;
    if (si->pieceCount <= 0) continue;
    if (keep) {
      si->pieces = allocZeroed<klShatterPiece>((size_t)si->pieceCount, "pieces");
      if (!si->pieces) return fail(s, KL_SAVE_NO_MEMORY);
    }
    // A null record makes klSaveReadFields consume the piece without storing it.
    for (int k = 0; k < si->pieceCount && !s->error; k++)
      klSaveReadFields(s, keep ? &si->pieces[k] : nullptr, klPieceSaved);
  }
  int32_t current = -1, previous = -1;
  if (anims > 0) {
    klSaveReadI32(s, &current);
    klSaveReadI32(s, &previous);
    if (s->error) return 0;
    // Indices range from -1 (none) to anims - 1 so the pointers made below stay inside anims.
    if (!within(s, current, -1, anims - 1, "current") || !within(s, previous, -1, anims - 1, "previous")) return 0;
    for (int i = 0; i < anims && !s->error; i++) klSaveReadFields(s, keep ? &in->anims[i] : nullptr, klAnimStateSaved);
  }
  if (s->error) return 0;
  // A dropped block still succeeds: the stream is past it and the instance is left as made above.
  if (!keep) return 1;
  in->boxMin = head.boxMin;
  in->boxMax = head.boxMax;
  in->transparency = head.transparency;
  in->flags = head.flags;
  if (in->anims) {
    in->current = current >= 0 ? &in->anims[current] : nullptr;
    in->previous = previous >= 0 ? &in->anims[previous] : nullptr;
  }
  // As the build does: the tree is loaded with its instance.
  if (head.bsp[0] && !unbuilt) {
    // The tree is looked up and loaded only for a built instance; an unbuilt one is left without.
    in->bsp = klGobGMFindTree(head.bsp);
    if (in->bsp) ztGetResource(in->bsp);
  }
  return 1;
}

typedef int (*BlockReader)(klSaveStream* s, KLGOB* g);

// An absent block reads nothing and succeeds; a bad marker fails.
int readBlock(klSaveStream* s, KLGOB* g, BlockReader reader) {
  int present = readPresence(s);
  if (present < 0) return 0;
  return present ? reader(s, g) : 1;
}

int readSounds(klSaveStream* s, KLGOB* g) {
  return klSaveReadList(s, &g->sounds, readSoundItem, KLGOB_MAX_HANDLES);
}

void writeGob(klSaveStream* s, KLGOB* gob);
KLGOB* readGob(klSaveStream* s, KLSCENE* scene);

// Each object is written before its children, depth first, so on reading a parent's handle is
// restored before the children that name it. count counts the objects written. klGobWalkLeave runs
// whether or not klGobWalkEnter succeeded.
void writeTree(klSaveStream* s, KLGOB* gob, int32_t* count) {
  if (klGobWalkEnter()) {
    klSaveWriteGob(s, gob);
    (*count)++;
    KLGOB* child;
    for (int i = 0; !s->error && (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child))
      writeTree(s, child, count);
  }
  klGobWalkLeave();
}

}  // namespace

// -- the stream ---------------------------------------------------------------

klSaveStream* klSaveOpenMemory(const void* data, size_t size) {
  klSaveStream* s = newStream();
  if (!s) return nullptr;
  // The bytes are borrowed: the caller keeps them alive until close, and klSaveWrite refuses to
  // write into them. Null data gives an empty stream.
  s->in = (const uint8_t*)data;
  s->size = data ? size : 0;
  return s;
}

klSaveStream* klSaveOpenMemoryWrite(void) { return newStream(); }

klSaveStream* klSaveOpenFile(const char* path, const char* mode) {
  // The path must fit in path with its NUL, 1023 characters at most.
  if (!path || !mode || strlen(path) >= sizeof(((klSaveStream*)nullptr)->path)) return nullptr;
  // "wb" opens no file: the bytes build in memory and are written whole at close. "rb" and "r+b"
  // open the file now; any other mode is refused.
  bool whole = strcmp(mode, "wb") == 0;
  if (!whole && strcmp(mode, "rb") != 0 && strcmp(mode, "r+b") != 0) return nullptr;
  FILE* f = whole ? nullptr : ztFileOpen(path, mode);
  if (!whole && !f) return nullptr;
  klSaveStream* s = newStream();
  if (!s) {
    if (f) ztFileClose(f);
    return nullptr;
  }
  s->file = f;
  if (whole) strcpy(s->path, path);
  return s;
}

int klSaveClose(klSaveStream* s) {
  if (!s) return 0;
  // Succeeds only when the stream never failed, the file closed, and the whole-file write, if any,
  // went through; a failed "wb" save writes nothing.
  int ok = !s->error;
  if (s->file && ztFileClose(s->file) != 0) ok = 0;
  // An empty save writes a file of zero bytes.
  if (s->path[0] && ok) ok = ztWriteWholeFile(s->path, s->out ? s->out : (const uint8_t*)"", s->size);
  ZT_FREE(s->out);
  ZT_FREE(s);
  return ok;
}

const uint8_t* klSaveGetData(const klSaveStream* s, size_t* size) {
  // File streams give null and size 0; memory streams give the written bytes, or the borrowed
  // ones.
  if (size) *size = s && !s->file ? s->size : 0;
  if (!s || s->file) return nullptr;
  return s->out ? s->out : s->in;
}

// A null stream counts as failed.
int klSaveFailed(const klSaveStream* s) { return !s || s->error; }

int klSaveFail(klSaveStream* s, klSaveError error, const char* field) { return s ? failIn(s, error, field) : 0; }

int klSaveRefuse(klSaveStream* s, const char* why) {
  if (s && !s->error) {
    fail(s, KL_SAVE_REFUSED);
    // Kept by pointer, not copied, so the text must outlive klSaveDescribe.
    s->failure.why = why;
  }
  return 0;
}

namespace {
const char* errorText(klSaveError error) {
  // Indexed by the klSaveError value, so the order must follow that enumeration.
  static const char* const texts[] = {
      "no error",
      "the file ends early",
      "a number that is not finite",
      "a value out of range",
      "a name longer than 16 characters",
      "a block marker other than 0 and 3",
      "an object handle the load cannot give",
      "out of memory",
      "the file does not read or write",
      "refused",
  };
  return error < sizeof texts / sizeof texts[0] ? texts[error] : "refused";
}
}  // namespace

void klSaveSetObject(klSaveStream* s, const char* name, uint32_t handle) {
  if (!s) return;
  // A null name marks the stream as outside any object; failures then name no object.
  s->inObject = name != nullptr;
  snprintf(s->object, sizeof s->object, "%s", name ? name : "");
  s->handle = handle;
}

// Builds the text of the first failure. Example: a range failure in field capacity of object torch
// with handle 0x00010005 gives: a value out of range in 'capacity' of object 'torch' (handle
// 0x00010005). Returns out, empty when nothing failed.
const char* klSaveDescribe(const klSaveStream* s, char* out, size_t size) {
  if (!out || size == 0) return "";
  out[0] = 0;
  if (!s || !s->error) return out;
  const auto& f = s->failure;
  const char* why = f.error == KL_SAVE_REFUSED && f.why ? f.why : errorText(f.error);
  std::string text = why;
  if (f.field) text = text + " in '" + f.field + "'";
  if (f.inObject) {
    text += f.object[0] ? std::string(" of object '") + f.object + "'" : std::string(" of an unnamed object");
    // No handle is shown when the failure came before the object's handle was read.
    if (f.handle != KL_SAVE_NO_HANDLE) {
      char handle[32];
      snprintf(handle, sizeof handle, " (handle 0x%08x)", (unsigned)f.handle);
      text += handle;
    }
  }
  snprintf(out, size, "%s", text.c_str());
  return out;
}

void klSaveSetCheck(klSaveStream* s, int on) {
  if (s) s->check = on != 0;
}
int klSaveIsCheck(const klSaveStream* s) { return s && s->check; }

long klSaveTell(const klSaveStream* s) {
  if (!s) return -1;
  return s->file ? ftell(s->file) : (long)s->pos;
}

int klSaveSeek(klSaveStream* s, long position) {
  if (!s || s->error) return 0;
  // Memory streams may seek up to size but not past it; klSaveWriteScene seeks back to patch a
  // count this way.
  if (position < 0) return fail(s, KL_SAVE_OUT_OF_RANGE);
  if (s->file) return fseek(s->file, position, SEEK_SET) == 0 ? 1 : fail(s, KL_SAVE_IO);
  if ((size_t)position > s->size) return fail(s, KL_SAVE_CUT);
  s->pos = (size_t)position;
  return 1;
}

int klSaveSeekEnd(klSaveStream* s) {
  if (!s || s->error) return 0;
  if (s->file) return fseek(s->file, 0, SEEK_END) == 0 ? 1 : fail(s, KL_SAVE_IO);
  s->pos = s->size;
  return 1;
}

int klSaveRead(klSaveStream* s, void* buffer, size_t n) {
  // After any failure, earlier or here, the buffer is zeroed, so callers always see defined
  // values.
  if (s && !s->error) {
    if (s->file) {
      if (turnFile(s, 0) && fread(buffer, 1, n, s->file) == n) return 1;
      fail(s, feof(s->file) ? KL_SAVE_CUT : KL_SAVE_IO);
    } else if (n <= s->size - s->pos) {
      // A writing memory stream reads its own bytes.
      memcpy(buffer, (s->out ? s->out : s->in) + s->pos, n);
      s->pos += n;
      return 1;
    } else {
      fail(s, KL_SAVE_CUT);
    }
  }
  if (n) memset(buffer, 0, n);
  return 0;
}

int klSaveWrite(klSaveStream* s, const void* buffer, size_t n) {
  if (!s || s->error) return 0;
  if (s->file) return turnFile(s, 1) && fwrite(buffer, 1, n, s->file) == n ? 1 : fail(s, KL_SAVE_IO);
  if (s->in) return fail(s, KL_SAVE_IO);  // borrowed bytes are read only
  if (!reserve(s, s->pos + n)) return fail(s, KL_SAVE_NO_MEMORY);
  memcpy(s->out + s->pos, buffer, n);
  s->pos += n;
  // Writing behind size overwrites in place; size grows only past its old end.
  if (s->pos > s->size) s->size = s->pos;
  return 1;
}

int klSaveReadU8(klSaveStream* s, uint8_t* v) { return klSaveRead(s, v, 1); }

int klSaveReadU16(klSaveStream* s, uint16_t* v) {
  uint8_t b[2];
  // The value is decoded even after a failed read, from the zeroed bytes, so *v is 0 then.
  int ok = klSaveRead(s, b, 2);
  *v = ztReadU16(b);
  return ok;
}

int klSaveReadU32(klSaveStream* s, uint32_t* v) {
  uint8_t b[4];
  int ok = klSaveRead(s, b, 4);
  *v = ztReadU32(b);
  return ok;
}

int klSaveReadI32(klSaveStream* s, int32_t* v) {
  uint8_t b[4];
  int ok = klSaveRead(s, b, 4);
  *v = ztReadI32(b);
  return ok;
}

int klSaveReadFloat(klSaveStream* s, float* v) {
  uint8_t b[4];
  int ok = klSaveRead(s, b, 4);
  *v = ztReadF32(b);
  return ok;
}

// A non-finite value is replaced by 0 before failing.
int klSaveReadFiniteFloat(klSaveStream* s, float* v) {
  if (!klSaveReadFloat(s, v)) return 0;
  if (std::isfinite(*v)) return 1;
  *v = 0;
  return fail(s, KL_SAVE_NOT_FINITE);
}

// An out-of-range value is replaced by lo before failing.
int klSaveReadI32In(klSaveStream* s, int32_t* v, int32_t lo, int32_t hi) {
  if (!klSaveReadI32(s, v)) return 0;
  if (*v >= lo && *v <= hi) return 1;
  *v = lo;
  return fail(s, KL_SAVE_OUT_OF_RANGE);
}

// Indices run from -1 (none) to 65535.
int klSaveReadIndex(klSaveStream* s, int32_t* v) { return klSaveReadI32In(s, v, -1, UINT16_MAX); }

int klSaveWriteU8(klSaveStream* s, uint8_t v) { return klSaveWrite(s, &v, 1); }

int klSaveWriteU16(klSaveStream* s, uint16_t v) {
  // Low byte first.
  const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  return klSaveWrite(s, b, 2);
}

int klSaveWriteU32(klSaveStream* s, uint32_t v) {
  const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  return klSaveWrite(s, b, 4);
}

int klSaveWriteFloat(klSaveStream* s, float v) {
  // The float's bit pattern goes out as a 32-bit word.
  uint32_t u;
  memcpy(&u, &v, 4);
  return klSaveWriteU32(s, u);
}

int klSaveWriteFiniteFloat(klSaveStream* s, float v) {
  // A non-finite value fails the stream and writes nothing.
  if (s && !std::isfinite(v)) return fail(s, KL_SAVE_NOT_FINITE);
  return klSaveWriteFloat(s, v);
}

int klSaveReadVector(klSaveStream* s, fvector* v) { return readFloats(s, &v->x, 3); }
int klSaveWriteVector(klSaveStream* s, const fvector* v) { return writeFloats(s, &v->x, 3); }
int klSaveReadVec4(klSaveStream* s, klVec4* v) { return readFloats(s, &v->r, 4); }
int klSaveWriteVec4(klSaveStream* s, const klVec4* v) { return writeFloats(s, &v->r, 4); }
int klSaveReadQuat(klSaveStream* s, quaternion* q) { return readFloats(s, &q->w, 4); }
int klSaveWriteQuat(klSaveStream* s, const quaternion* q) { return writeFloats(s, &q->w, 4); }
int klSaveReadMatrix(klSaveStream* s, klMatrix* m) { return readFloats(s, m->m, 16); }
int klSaveWriteMatrix(klSaveStream* s, const klMatrix* m) { return writeFloats(s, m->m, 16); }
int klSaveReadMatrix3(klSaveStream* s, klMatrix3* m) { return readFloats(s, m->m, 9); }
int klSaveWriteMatrix3(klSaveStream* s, const klMatrix3* m) { return writeFloats(s, m->m, 9); }

// Reads through the NUL; characters past size - 1 are dropped, and a null buffer consumes the
// string only.
int klSaveReadString(klSaveStream* s, char* buffer, int size) {
  int kept = 0;
  if (buffer && size > 0) buffer[0] = 0;
  for (;;) {
    uint8_t c;
    if (!klSaveReadU8(s, &c)) return 0;
    if (c == 0) return 1;
    if (buffer && kept < size - 1) {
      buffer[kept++] = (char)c;
      buffer[kept] = 0;
    }
  }
}

int klSaveWriteString(klSaveStream* s, const char* text) {
  if (!text) text = "";
  return klSaveWrite(s, text, strlen(text) + 1);
}

// At most n characters, then a NUL. Example: a 20-character name with n 16 writes 16 characters
// and the NUL, which readName accepts.
int klSaveWriteStringN(klSaveStream* s, const char* text, int n) {
  size_t len = 0;
  while (text && (int)len < n && text[len]) len++;
  klSaveWrite(s, text ? text : "", len);
  return klSaveWriteU8(s, 0);
}

// Capacity then count as 32-bit words, then each item; items stop after a failure.
int klSaveWriteList(klSaveStream* s, const klList* list, klSaveItemWriter writer) {
  klSaveWriteU32(s, (uint32_t)list->capacity);
  klSaveWriteU32(s, (uint32_t)list->count);
  for (int i = 0; i < list->count && !klSaveFailed(s); i++) writer(s, list->items[i]);
  return !klSaveFailed(s);
}

int klSaveReadList(klSaveStream* s, klList* list, klSaveItemReader reader, int maxCount) {
  // The list is emptied first, so on failure it holds only the items read so far.
  klListClear(list, ZT_HERE);
  int32_t capacity = 0, count = 0;
  klSaveReadI32(s, &capacity);
  klSaveReadI32(s, &count);
  if (klSaveFailed(s)) return 0;
  // Example: maxCount 64, capacity 8, count 3 passes; count 9 exceeds capacity and fails.
  if (capacity < 0 || count < 0 || capacity > maxCount || count > capacity) return fail(s, KL_SAVE_OUT_OF_RANGE);
  if (capacity > 0) {
    _klListAllocate(list, capacity, ZT_HERE);
    if (list->capacity < capacity) return fail(s, KL_SAVE_NO_MEMORY);
  }
  for (int i = 0; i < count; i++) {
    klListItem item = 0;
    if (!reader(s, &item)) return fail(s, KL_SAVE_OUT_OF_RANGE);   // unless the item reader failed it first
    klListAppend(list, item, ZT_HERE);
  }
  return 1;
}

int klSaveWriteHandleItem(klSaveStream* s, klListItem item) { return klSaveWriteU32(s, (uint32_t)item); }

int klSaveReadHandleItem(klSaveStream* s, klListItem* item) {
  uint32_t h = 0;
  int ok = klSaveReadU32(s, &h);
  *item = h;
  return ok;
}

int klSaveWriteResource(klSaveStream* s, const ztResourceRecord* record) {
  // A null record writes an empty name, which reads back as no record.
  return klSaveWriteStringN(s, record ? record->name : "", kNameMax);
}

int klSaveReadResource(klSaveStream* s, ztResourceRecord** record, const char* ext) {
  char name[kNameMax + 1];
  *record = nullptr;
  if (!readName(s, name)) return 0;
  // An empty name means no record and is not looked up.
  if (!name[0]) return 1;
  *record = lookup(name, ext);
  return 1;
}

int klSaveWriteContact(klSaveStream* s, const klContact* c) { return klSaveWriteFields(s, c, klContactSaved); }
int klSaveReadContact(klSaveStream* s, klContact* c) { return klSaveReadFields(s, c, klContactSaved); }

// -- described records ------------------------------------------------------

namespace {

// Runs of whole values go as they lie in memory where that is the stream's
// order.
constexpr bool kWireOrder = std::endian::native == std::endian::little;
const uint32_t kAllBits = 0xffffffffu;

uint32_t valueAt(const uint8_t* at, int width, int i) {
  // Values are copied with memcpy, so runs in a record need no alignment.
  if (width == 2) {
    uint16_t h;
    memcpy(&h, at + 2 * i, 2);
    return h;
  }
  uint32_t v;
  memcpy(&v, at + 4 * i, 4);
  return v;
}

// Why the field's form refuses a value: a float that is not finite, a
// word outside its range. The writer and the reader both ask.
klSaveError refusal(const klSaveField* f, uint32_t v) {
  // A float is refused when its exponent bits are all ones, that is an infinity or NaN.
  if (f->form == KL_SAVE_FLOATS) return (v & 0x7f800000u) == 0x7f800000u ? KL_SAVE_NOT_FINITE : KL_SAVE_OK;
  if (f->form != KL_SAVE_RANGED) return KL_SAVE_OK;
  const int32_t x = (int32_t)v;
  // A ranged word compares as signed against the field's bounds.
  return x < klSaveRangeLow(f) || x > klSaveRangeHigh(f) ? KL_SAVE_OUT_OF_RANGE : KL_SAVE_OK;
}

// Only these forms are tested value by value; both are four bytes wide.
bool checked(const klSaveField* f) { return f->form == KL_SAVE_FLOATS || f->form == KL_SAVE_RANGED; }

}  // namespace

// Walks the table to KL_SAVE_STOP, stopping at the first failure. Tested forms are checked first;
// a refused value fails the stream, so klSaveWrite then writes nothing for it.
int klSaveWriteFields(klSaveStream* s, const void* record, const klSaveField* fields) {
  for (const klSaveField* f = fields; f->form != KL_SAVE_STOP && !klSaveFailed(s); f++) {
    const uint8_t* at = (const uint8_t*)record + f->offset;
    for (int i = 0; checked(f) && i < f->count; i++)
      if (const klSaveError e = refusal(f, valueAt(at, 4, i))) failIn(s, e, f->name);
    switch (f->form) {
      case KL_SAVE_BYTES:
        klSaveWrite(s, at, f->count);
        break;
      case KL_SAVE_HALVES:
      case KL_SAVE_WORDS:
      case KL_SAVE_FLOATS:
      case KL_SAVE_RANGED: {
        const int width = f->form == KL_SAVE_HALVES ? 2 : 4;
        const uint32_t keep = f->form == KL_SAVE_HALVES || f->form == KL_SAVE_WORDS ? f->keep : kAllBits;
        // Unmasked runs on a little-endian host go straight from memory.
        if (kWireOrder && keep == kAllBits) {
          klSaveWrite(s, at, (size_t)width * f->count);
          break;
        }
        // Room for UINT8_MAX values of four bytes.
        uint8_t out[4 * UINT8_MAX];
        for (int i = 0; i < f->count; i++) {
          // Example: keep 0x1f on flags 0x00e3 writes 0x0003, low byte first.
          uint32_t v = valueAt(at, width, i) & keep;
          for (int k = 0; k < width; k++) out[width * i + k] = (uint8_t)(v >> 8 * k);
        }
        klSaveWrite(s, out, (size_t)width * f->count);
        break;
      }
      case KL_SAVE_HANDLES:
        // The list lies in the record at the field's offset.
        klSaveWriteList(s, (const klList*)at, klSaveWriteHandleItem);
        break;
      case KL_SAVE_RESOURCE: {
        const ztResourceRecord* r;
        // The record holds a pointer at this offset, copied out with memcpy.
        memcpy(&r, at, sizeof r);
        klSaveWriteResource(s, r);
        break;
      }
      case KL_SAVE_NAME:
        // count, capped at 16, limits the characters written.
        klSaveWriteStringN(s, (const char*)at, f->count < kNameMax ? f->count : kNameMax);
        break;
      case KL_SAVE_RECORD:
        klSaveWriteFields(s, at, (const klSaveField*)f->more);
        break;
    }
    // The loop stops after a failure, so a failure here always began in this field.
    nameField(s, false, f->name);
  }
  return !klSaveFailed(s);
}

// After a failure every field still read is zero, as a failed read gives
// (a run of values, from its first).
int klSaveReadFields(klSaveStream* s, void* record, const klSaveField* fields) {
  for (const klSaveField* f = fields; f->form != KL_SAVE_STOP; f++) {
    uint8_t* at = record ? (uint8_t*)record + f->offset : nullptr;
    const bool failedBefore = klSaveFailed(s);
    switch (f->form) {
      case KL_SAVE_BYTES: {
        // Room for UINT8_MAX bytes when the record is null.
        uint8_t dropped[UINT8_MAX];
        klSaveRead(s, at ? at : dropped, f->count);
        break;
      }
      case KL_SAVE_HALVES:
      case KL_SAVE_WORDS:
      case KL_SAVE_FLOATS:
      case KL_SAVE_RANGED: {
        const int width = f->form == KL_SAVE_HALVES ? 2 : 4;
        const bool tested = checked(f);
        const uint32_t keep = tested ? kAllBits : f->keep;
        // Only unmasked, untested runs into a record on a little-endian host read straight into
        // memory.
        if (at && kWireOrder && keep == kAllBits && !tested) {
          klSaveRead(s, at, (size_t)width * f->count);
          break;
        }
        uint8_t in[4 * UINT8_MAX];
        klSaveRead(s, in, (size_t)width * f->count);
        for (int i = 0; tested && i < f->count; i++)
          if (const klSaveError e = refusal(f, ztReadU32(in + 4 * i))) {
            failIn(s, e, f->name);
            memset(in, 0, sizeof in);
            break;
          }
        for (int i = 0; at && i < f->count; i++) {
          if (width == 4) {
            // Tested forms keep every bit; the others are masked by keep.
            const uint32_t v = ztReadU32(in + 4 * i) & keep;
            memcpy(at + 4 * i, &v, 4);
          } else {
            const uint16_t v = (uint16_t)(ztReadU16(in + 2 * i) & f->keep);
            memcpy(at + 2 * i, &v, 2);
          }
        }
        break;
      }
      case KL_SAVE_HANDLES: {
        klList dropped{};
        // Without a record the list is read into a local one and freed.
        klSaveReadList(s, at ? (klList*)at : &dropped, klSaveReadHandleItem, KLGOB_MAX_HANDLES);
        klListFree(&dropped, ZT_HERE);
        break;
      }
      case KL_SAVE_RESOURCE: {
        ztResourceRecord* r = nullptr;
        if (at) {
          // more holds the extension to look the name up with.
          klSaveReadResource(s, &r, (const char*)f->more);
          memcpy(at, &r, sizeof r);
        } else {
          char name[kNameMax + 1];
          readName(s, name);
        }
        break;
      }
      case KL_SAVE_NAME: {
        char name[kNameMax + 1];
        if (readName(s, name) && at && f->count > 0) {
          // The name is cut to count - 1 characters so it fits with its NUL.
          size_t n = strnlen(name, (size_t)f->count - 1);
          memcpy(at, name, n);
          at[n] = 0;
        }
        break;
      }
      case KL_SAVE_RECORD:
        klSaveReadFields(s, at, (const klSaveField*)f->more);
        break;
    }
    // failedBefore keeps an older failure from taking this field's name.
    nameField(s, failedBefore, f->name);
  }
  return !klSaveFailed(s);
}

// -- handles, scenes and objects ----------------------------------------------

int klSaveWriteHandles(klSaveStream* s) {
  // One 16-bit generation for every handle slot, used or not.
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) klSaveWriteU16(s, klGobHandleGetGeneration(i));
  return !klSaveFailed(s);
}

int klSaveReadHandles(klSaveStream* s) {
  uint16_t generations[KLGOB_MAX_HANDLES];
  for (uint16_t& g : generations) klSaveReadU16(s, &g);
  if (klSaveFailed(s)) return 0;
  // A check keeps the generations aside and forgets the slots it has met; the live objects stay.
  if (s->check) {
    memcpy(checkGenerations, generations, sizeof generations);
    memset(checkedThisCheck, 0, sizeof checkedThisCheck);
    return 1;
  }
  // A failed delete stops the read before any generation changes.
  if (!klGobDeleteAll()) return 0;
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) klGobHandleSetGeneration(i, generations[i]);
  // Slots marked from here on are those this load creates.
  memset(loadedThisLoad, 0, sizeof loadedThisLoad);
  return 1;
}

int klSaveWriteScene(klSaveStream* s, KLSCENE* scene) {
  if (!scene) return 0;
  klSaveWriteFiniteFloat(s, scene->floorHeight);
  klSaveWriteVector(s, &scene->gravity);
  // The object count is unknown until the walk ends: a zero is written here, patched after the
  // walk, and the stream then returns to its end so later writes append.
  long countAt = klSaveTell(s);
  klSaveWriteU32(s, 0);
  int32_t count = 0;
  klGobWalkEnter();
  KLGOB* gob;
  for (int i = 0; !klSaveFailed(s) && (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    writeTree(s, gob, &count);
  klGobWalkLeave();
  klSaveSeek(s, countAt);
  klSaveWriteU32(s, (uint32_t)count);
  return klSaveSeekEnd(s);
}

int klSaveReadScene(klSaveStream* s, KLSCENE* scene) {
  // A check may run without a scene.
  if (!scene && !(s && s->check)) return 0;
  float floor = 0;
  fvector gravity;
  int32_t count = 0;
  klSaveReadFiniteFloat(s, &floor);
  klSaveReadVector(s, &gravity);
  klSaveReadI32(s, &count);
  if (klSaveFailed(s)) return 0;
  // Bounded by the handle count, since each object takes a handle.
  if (count < 0 || count > KLGOB_MAX_HANDLES) return failIn(s, KL_SAVE_OUT_OF_RANGE, "object count");
  if (s->check) {
    for (int i = 0; i < count && !s->error; i++) klSaveReadGob(s, nullptr);  // a check gives no objects
    return !s->error;
  }
  // Drops root entries whose object is gone or whose slot was loaded by an earlier scene of this
  // load, which makes the entry stale; i advances only when nothing was removed.
  for (int i = 0; i < scene->roots.count;) {
    klGobHandle h = (klGobHandle)scene->roots.items[i];
    KLGOB* gob = klGobFromHandle(h);
    // The low 16 bits of a handle are its slot.
    if (!gob || loadedThisLoad[h & 0xffff])
      klListRemoveAt(&scene->roots, i, ZT_HERE);
    else
      i++;
  }
  // The objects the lists and cameras named were destroyed by the load.
  klSceneClearLists(scene);
  scene->activeCamera = scene->renderCamera = nullptr;
  scene->floorHeight = floor;
  scene->gravity = gravity;
  // The name table starts empty for each scene.
  lookupCount = lookupNext = 0;
  readingScene = 1;
  int i = 0;
  while (i < count && klSaveReadGob(s, scene)) i++;
  readingScene = 0;
  return i == count;
}

int klSaveWriteGob(klSaveStream* s, KLGOB* gob) {
  if (!gob) return 0;
  // The object is named for failure messages while it is written, then cleared.
  klSaveSetObject(s, gob->name ? gob->name : "", gob->handle);
  writeGob(s, gob);
  klSaveSetObject(s, nullptr, KL_SAVE_NO_HANDLE);
  return !klSaveFailed(s);
}

KLGOB* klSaveReadGob(klSaveStream* s, KLSCENE* scene) {
  KLGOB* gob = readGob(s, scene);
  // Cleared whatever readGob returned.
  klSaveSetObject(s, nullptr, KL_SAVE_NO_HANDLE);
  return gob;
}

namespace {

void writeGob(klSaveStream* s, KLGOB* gob) {
  // The order here (name, fields, then physics, camera, emitter, light, model, rigid body and
  // sounds, each behind a marker) is the order readGob reads.
  klSaveWriteStringN(s, gob->name, kNameMax);
  klSaveWriteFields(s, gob, klGobSaved);
  writePresence(s, gob->physics);
  if (gob->physics) klSaveWriteFields(s, gob->physics, klPhysicsSaved);
  writePresence(s, gob->camera);
  if (gob->camera) klSaveWriteFields(s, gob->camera, klCameraSaved);
  writePresence(s, gob->emitter);
  if (gob->emitter) writeEmitter(s, gob->emitter);
  writePresence(s, gob->light);
  if (gob->light) {
    klSaveWriteFields(s, gob->light, klLightSaved);
    klSaveWriteList(s, &gob->light->flareElements, writeFlareItem);
  }
  writePresence(s, gob->model);
  if (gob->model) writeModel(s, gob->model);
  writePresence(s, gob->rigidBody);
  if (gob->rigidBody) klSaveWriteFields(s, gob->rigidBody, klRigidBodySaved);
  // No sounds means an absent block, so the reader leaves the list empty.
  writePresence(s, gob->sounds.count > 0);
  if (gob->sounds.count > 0) klSaveWriteList(s, &gob->sounds, writeSoundItem);
  // The hook runs only when everything before it was written.
  if (!klSaveFailed(s)) drelHookGobSave(gob, s);
}

KLGOB* readGob(klSaveStream* s, KLSCENE* scene) {
  KLGOB* gob = allocZeroed<KLGOB>(1, "gob");
  if (!gob) {
    fail(s, KL_SAVE_NO_MEMORY);
    return nullptr;
  }
  gob->name = gob->nameBuf;
  readName(s, gob->nameBuf);
  // Failures in the object's own fields name it without a handle, which is known only once they
  // are read.
  klSaveSetObject(s, gob->nameBuf, KL_SAVE_NO_HANDLE);
  klSaveReadFields(s, gob, klGobSaved);
  int ok = !klSaveFailed(s);
  if (ok) klSaveSetObject(s, gob->nameBuf, gob->handle);
  for (BlockReader reader : {readPhysics, readCamera, readEmitter, readLight, readModel, readRigid, readSounds})
    ok = ok && readBlock(s, gob, reader);
  if (s->check) {
    uint16_t generation, slot;
    klGobHandleSplit(gob->handle, &generation, &slot);
    // The handle must carry the generation the check read for its slot, and no other object in
    // this check may have used the slot. The object is freed either way.
    if (ok && slot < KLGOB_MAX_HANDLES && checkGenerations[slot] == generation && !checkedThisCheck[slot]) {
      checkedThisCheck[slot] = 1;
      drelHookGobLoad(gob, s);
    } else {
      failIn(s, KL_SAVE_BAD_HANDLE, "handle");
    }
    klGobFree(gob);
    return nullptr;
  }
  // Nothing of a record the game has not seen is kept.
  if (!ok || !klGobHandleRestore(gob)) {
    failIn(s, KL_SAVE_BAD_HANDLE, "handle");
    klGobFree(gob);
    return nullptr;
  }
  // Marks the slot so root entries of other scenes that name it are dropped as stale.
  loadedThisLoad[gob->handle & 0xffff] = 1;
  klGobHandle parentHandle = gob->parent;
  // The parent field is cleared and the object attached through klGobAttach; a parent is found
  // only if it was loaded earlier, and the slot is used only with KLGOB_ONSLOT and a found parent.
  gob->parent = KLGOB_NONE;
  KLGOB* parent = klGobFromHandle(parentHandle);
  klGobAttach(scene, parent, gob, parent && (gob->flags & KLGOB_ONSLOT) ? gob->parentSlot : -1);
  if (gob->flags & KLGOB_DELETED) klGobDelete(gob);  // saved between a delete and the flush
  drelHookGobLoad(gob, s);
  if (klSaveFailed(s)) {
    klGobDelete(gob);  // the game has it now: it goes the usual way
    return nullptr;
  }
  return gob;
}

}  // namespace
