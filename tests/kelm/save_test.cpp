// Saving and loading object trees: the bytes of every block against a
// writer of the test's own, round trips of a scene with every component,
// and streams cut short or spoiled, which must fail without leaving
// anything behind.
#include "kelm/klsave.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "host/hsound.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobsnd.h"
#include "kelm/klgui.h"
#include "kelm/kllight.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "kelm/klshatter.h"
#include "kelm/kltexture.h"
#include "modelfix.h"
#include "sndrig.h"
#include "zent/ztsnd.h"

namespace {

using Bytes8 = std::vector<uint8_t>;

// The format as its tables give it, written without the engine's writer.
struct Golden {
  // The bytes written so far. Every multi-byte field goes in least significant byte first, so
  // u32(0x12345678) appends 78 56 34 12.
  Bytes8 b;
  void u8(unsigned v) { b.push_back((uint8_t)v); }
  void u16(unsigned v) {
    u8(v & 255);
    u8(v >> 8 & 255);
  }
  // Each pass shifts by 8*i and masks, so byte i of the value lands at position i.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; i++) u8(v >> 8 * i & 255);
  }
  // The float goes as its bit pattern, copied with memcpy and not converted, so a NaN payload or
  // -0.0 is written bit for bit. The pattern 0xffc00001 comes out as 01 00 c0 ff.
  void f(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    u32(u);
  }
  void fs(const float* p, int n) {
    for (int i = 0; i < n; i++) f(p[i]);
  }
  void vec(const fvector& v) { fs(&v.x, 3); }
  // Reads four floats starting at w, so it relies on x, y and z following w in memory. Each
  // quaternion takes 16 bytes.
  void quad(const quaternion& q) { fs(&q.w, 4); }
  void quad(const klVec4& c) { fs(&c.r, 4); }
  // At most 16 characters, then a NUL, so a name takes 1 to 17 bytes. "body" takes 5, and a null
  // or empty string takes just the zero byte.
  void str(const char* s) {
    for (int i = 0; s && s[i] && i < 16; i++) u8((uint8_t)s[i]);
    u8(0);
  }
  // A missing resource is written as the empty name, one zero byte. This is how the sizes below
  // count a null bsp or texture.
  void name(const ztResourceRecord* r) { str(r ? r->name : ""); }
  // Capacity, then count, then count handles: 8 + 4*count bytes. Entries past count are never
  // written.
  void handles(const klList& l) {
    u32((uint32_t)l.capacity);
    u32((uint32_t)l.count);
    for (int i = 0; i < l.count; i++) u32((uint32_t)l.items[i]);
  }
  size_t size() const { return b.size(); }
};

// After the name come three vectors and two quaternions (68 bytes). Handle, parent and parent slot
// add 12, tag 1, timer 4 and the two 16-bit fields 4, for 89 in all. So "body" takes 5 + 89, and a
// record's handle sits at name length + 68.
Golden record(const KLGOB* g) {
  Golden o;
  o.str(g->name);
  o.vec(g->position);
  o.quad(g->orientation);
  o.vec(g->prevPosition);
  o.quad(g->prevOrientation);
  o.vec(g->preMovePosition);
  o.u32(g->handle);
  o.u32(g->parent);
  o.u32((uint32_t)g->parentSlot);
  o.u8(g->tag);
  o.f(g->timer);
  o.u16(g->shatterCount);
  // Only the low six flag bits go in the block. Any higher bit set on the object is not part of
  // the format.
  o.u16(g->flags & 0x3f);
  return o;
}

// Presence byte 1, gravity 4, twelve vectors 144, contact 40, limit 4, five words 20, eight floats
// 32 and four words 16 make 261. The ignored list adds 8 + 4n, and two trailing vectors add 24, so
// a block is 293 + 4n. The ignored list begins at 1 + 4 + 144 + 40 + 72.
Golden physics(const klPhysics* p) {
  Golden o;
  // Each present component block opens with the byte 3, and an absent one is the single byte 0. A
  // loader that meets any other value in that place is expected to refuse it.
  o.u8(3);
  o.f(p->gravityScale);
  for (const fvector* v : {&p->inputVelocity, &p->carriedVelocity, &p->endVelocity, &p->platformVelocity, &p->rise,
                           &p->lift, &p->stepVelocity, &p->newPosition, &p->forceSum, &p->platformDisplacement,
                           &p->impulse, &p->acceleration})
    o.vec(*v);
  const klContact& c = p->contact;
  o.u32(c.gob), o.u32((uint32_t)c.slot), o.u32((uint32_t)c.ownSlot), o.vec(c.point), o.vec(c.normal), o.u32(c.flags);
  o.f(p->verticalLimit);
  o.u32(p->wallSlide), o.u32(p->keepInput), o.u32(p->worldMode), o.u32(p->objectMode), o.u32(p->replaceChildren);
  o.f(p->floorHeight), o.f(p->stepHeight), o.f(p->minClimb), o.f(p->stepProbe), o.f(p->lastRise);
  o.f(p->facingLimit), o.f(p->cylHeight), o.f(p->cylDiameter);
  o.u32(p->sweepShape), o.u32(p->fromBottom), o.u32(p->stepUp), o.u32(p->slide);
  o.handles(p->ignored);
  o.vec(p->measuredVelocity);
  o.vec(p->frameStart);
  return o;
}

// 225 bytes before the excluded handles and overlay name. With one excluded handle and the overlay
// "ovl" (4 bytes), the total is 225 + 4 + 4.
Golden camera(const klCamera* c) {
  Golden o;
  o.u8(3);
  o.f(c->fov), o.f(c->distance), o.f(c->height), o.f(c->heading), o.f(c->pitch);
  o.fs(c->viewport, 4);
  o.f(c->distanceGoal), o.f(c->heightGoal), o.fs(c->settings, 2), o.f(c->smoothRate), o.f(c->pitchGoal);
  o.f(c->headingOffset), o.f(c->followRate), o.f(c->pitchUpper), o.f(c->pitchLower), o.f(c->collisionRadius);
  o.u32(c->collisionMode), o.u32(c->turnWithTarget), o.u32(c->enabled), o.u32(c->listener), o.u32(c->projection);
  o.u32(c->spare), o.u32(c->follow), o.u32(c->target);
  o.fs(c->view.m, 16);
  o.u32(c->slotAttached), o.u32(c->lightsOn);
  o.fs(c->wobble1, 4), o.fs(c->wobble2, 4);
  o.handles(c->excluded);
  o.name(c->overlay);
  return o;
}

// The fixed fields, the grid texture name and the grid's two 16-bit sizes come to 173 bytes plus
// the name. The particles follow.
Golden emitter(const klEmitter* e) {
  Golden o;
  o.u8(3);
  o.u32(e->updateType), o.u32(e->drawStyle), o.f(e->life), o.u32((uint32_t)e->capacity);
  o.u32((uint32_t)e->liveCount), o.f(e->rate), o.f(e->gravityShare), o.f(e->spread), o.f(e->speed);
  o.f(e->startSize), o.f(e->endSize), o.f(e->speedVariance), o.u32(e->active), o.u32((uint32_t)e->head);
  o.u32((uint32_t)e->tail), o.f(e->spawnX), o.f(e->spawnY);
  o.quad(e->startColour), o.quad(e->endColour), o.vec(e->boundsMin), o.vec(e->boundsMax), o.f(e->carry);
  o.u32((uint32_t)e->firstCell), o.u32((uint32_t)e->lastCell), o.f(e->cellRate), o.u32(e->randomFirstCell);
  o.u32(e->localSpace), o.u32(e->inheritVelocity), o.f(e->transparency), o.u32(e->visible), o.u32(e->collide);
  o.f(e->bounce);
  o.name(e->grid ? e->grid->texture : nullptr);
  o.u16(e->grid ? e->grid->columns : 0), o.u16(e->grid ? e->grid->rows : 0);
  // The ring holds capacity + 1 particles (0 to capacity inclusive), 32 bytes each. With capacity
  // 4 that is 5 * 32 = 160. A capacity of 0 writes none, which is why the particle array is never
  // touched for a sprite.
  for (int i = 0; e->capacity >= 1 && i <= e->capacity; i++) {
    const klParticle& p = e->particles[i];
    o.vec(p.position), o.vec(p.velocity), o.f(p.age), o.f(p.cell);
  }
  return o;
}

// 105 bytes up to the flare list, whose capacity sits at offset 105. Each flare then costs its
// texture name plus 8 bytes.
Golden light(const KLGOBLIGHT* l) {
  Golden o;
  o.u8(3);
  o.u32(l->type), o.f(l->workBrightness), o.vec(l->position), o.f(l->reciprocalRadius), o.vec(l->colour);
  o.u32(l->on), o.f(l->radius), o.f(l->brightness), o.u32(l->flareOn), o.u32(l->flareFades);
  o.u32(l->flareScales), o.u32(l->flareRay);
  o.u32(l->flash), o.u32(l->notOnWorldModels), o.u32(l->affects), o.u32(l->castsShadows), o.u32(l->flareVisible);
  o.f(l->flareFade), o.vec(l->lightDirection), o.f(l->lightIntensity);
  o.u32((uint32_t)l->flareElements.capacity), o.u32((uint32_t)l->flareElements.count);
  for (int i = 0; i < l->flareElements.count; i++) {
    auto* e = (const klFlareElement*)l->flareElements.items[i];
    o.name(e->texture), o.f(e->size), o.f(e->position);
  }
  return o;
}

// The header is 37 bytes plus the model and bsp names. Each slot is 144 bytes: 128 of transforms,
// colour and bounds, three floats, then the piece count at slot offset 140 and the flags at 142.
// Each shatter piece adds 116 bytes.
Golden model(const klModelInstance* in) {
  Golden o;
  o.u8(3);
  o.name(in->model), o.name(in->bsp), o.vec(in->boxMin), o.vec(in->boxMax), o.f(in->transparency);
  o.u16((uint16_t)in->animCount), o.u32((uint32_t)in->slotCount), o.u16(in->flags & 0x1f);
  for (int i = 0; i < in->slotCount; i++) {
    const klSlotInstance& s = in->slots[i];
    o.vec(s.position), o.quad(s.rotation), o.vec(s.prevPosition), o.quad(s.prevRotation);
    o.quad(s.overrideRotation), o.quad(s.colour), o.fs(s.values, 4), o.vec(s.pieceMin), o.vec(s.pieceMax);
    o.f(s.shatterStart), o.f(s.fade), o.f(s.pieceLife), o.u16((uint16_t)s.pieceCount), o.u16(s.flags & 0x3f);
    for (int k = 0; k < s.pieceCount; k++) {
      const klShatterPiece& p = s.pieces[k];
      for (const fvector& c : p.corners) o.vec(c);
      for (auto& colour : p.colours)
        for (uint8_t c : colour) o.u8(c);
      o.fs(&p.uv[0][0], 6), o.vec(p.velocity), o.vec(p.centre), o.vec(p.spinAxis), o.f(p.spinAngle);
      o.f(p.spinRate);
    }
  }
  // With animations there are two indices, with 0xffffffff for none. Then each animation state
  // follows at 40 bytes. With no animations nothing at all follows the slots.
  if (in->animCount > 0) {
    // Pointers are saved as positions in the anims array, so the loader must rebuild them against
    // its own array.
    o.u32(in->current ? (uint32_t)(in->current - in->anims) : 0xffffffffu);
    o.u32(in->previous ? (uint32_t)(in->previous - in->anims) : 0xffffffffu);
    for (int i = 0; i < in->animCount; i++) {
      const klAnimState& a = in->anims[i];
      o.u32(a.playing), o.u32((uint32_t)a.priority), o.u32(a.style), o.f(a.time), o.f(a.prevTime), o.f(a.speed);
      o.f(a.weight), o.f(a.weightRate), o.u32(a.justLooped), o.u32(a.playingLastFrame);
    }
  }
  return o;
}

// Fixed size: 1 + 20 + three 3x3 matrices (108) + 24 + 12 + 16 + 24 + 8 + 4 = 217 bytes.
Golden rigid(const klRigidBody* r) {
  Golden o;
  o.u8(3);
  o.u32(r->integrator), o.f(r->restitution), o.f(r->friction), o.f(r->mass), o.f(r->inverseMass);
  o.fs(r->bodyInertia.m, 9), o.fs(r->inverseBodyInertia.m, 9), o.fs(r->inverseWorldInertia.m, 9);
  o.vec(r->angularVelocity), o.vec(r->velocity), o.vec(r->state.position), o.quad(r->state.orientation);
  o.vec(r->state.P), o.vec(r->state.L), o.f(r->angularLimit), o.f(r->linearLimit), o.u32((uint32_t)r->slot);
  return o;
}

// 9 bytes of header, then per sound its name plus 49 bytes. The 32 bytes of instance fields come
// last.
Golden sounds(const klList& list) {
  Golden o;
  o.u8(3);
  o.u32((uint32_t)list.capacity), o.u32((uint32_t)list.count);
  for (int i = 0; i < list.count; i++) {
    auto* s = (const KLGOBSOUND*)list.items[i];
    o.name(s->resource), o.u32(s->flags & 0x3f), o.u32((uint32_t)s->animIndex), o.u32((uint32_t)s->slot);
    o.f(s->pendingVolume), o.u8((uint8_t)s->tag);
    if (const ztSoundInstance* in = s->instance) {
      o.f(in->volume), o.u32(0), o.u32((uint32_t)in->voice), o.u32(0), o.f(in->pitch);
      o.u32((uint32_t)in->randomPitch), o.u32((uint32_t)in->baseRate), o.u32((uint32_t)in->ignorePause);
    } else {
      // A sound with no instance still writes the 32 instance bytes, as volume 1.0 and a fixed
      // pattern of words. A loader can then read every entry the same way.
      o.f(1.0f), o.u32(0), o.u32(1), o.u32(0), o.u32(0), o.u32(0), o.u32(0), o.u32(0);
    }
  }
  return o;
}

// Record, then physics, camera, emitter, light, model, rigid body, sounds.
std::vector<Golden> goldenParts(const KLGOB* g) {
  // Each missing component is its one zero presence byte. So an object with no components is its
  // record plus seven bytes.
  Golden absent;
  absent.u8(0);
  return {record(g),
          g->physics ? physics(g->physics) : absent,
          g->camera ? camera(g->camera) : absent,
          g->emitter ? emitter(g->emitter) : absent,
          g->light ? light(g->light) : absent,
          g->model ? model(g->model) : absent,
          g->rigidBody ? rigid(g->rigidBody) : absent,
          g->sounds.count ? sounds(g->sounds) : absent};
}

Bytes8 goldenGob(const KLGOB* g) {
  Bytes8 all;
  // Concatenating the parts in goldenParts order gives the exact bytes klSaveWriteGob is expected
  // to produce for one object.
  for (const Golden& part : goldenParts(g)) all.insert(all.end(), part.b.begin(), part.b.end());
  return all;
}

// Where part k of the first object of a one-object save begins.
size_t partOffset(const KLGOB* g, int k) {
  // The first record of the first scene written after the handle table starts here. The four bytes
  // just before it, at 2*KLGOB_MAX_HANDLES + 16, hold the object count. The offset is only right
  // for the first object of the first scene written after the handles.
  size_t at = 2 * KLGOB_MAX_HANDLES + 20;
  std::vector<Golden> parts = goldenParts(g);
  for (int i = 0; i < k; i++) at += parts[i].size();
  return at;
}

enum { kRecord, kPhysics, kCamera, kEmitter, kLight, kModel, kRigid, kSounds };

void put32(Bytes8& b, size_t at, uint32_t v) {
  // A fatal assert in a void helper returns before writing, so an offset past the end fails the
  // test instead of writing out of bounds.
  ASSERT_LE(at + 4, b.size());
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> 8 * i);
}

uint32_t get32(const Bytes8& b, size_t at) {
  uint32_t v = 0;
  // Reads least significant byte first, the inverse of put32.
  for (int i = 0; i < 4; i++) v |= (uint32_t)b[at + i] << 8 * i;
  return v;
}

Bytes8 streamBytes(klSaveStream* s) {
  size_t n = 0;
  const uint8_t* p = klSaveGetData(s, &n);
  return Bytes8(p, p + n);
}

// Bytes and blocks the counted allocator has handed out and not had back.
std::pair<int32_t, int32_t> liveHeap() {
  // The stats are refreshed before reading, so each call sees the heap as it is at that moment.
  ztUpdateHeapStats();
  int32_t stats[8];
  ztGetLargeHeapStats(stats);
  return {stats[0], stats[1]};
}

// Builds a float from a bit pattern without arithmetic, so a chosen NaN payload reaches the writer
// intact.
float nanWithPayload(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

class SaveTest : public ModelTest {
 protected:
  HSndDevice* dev = nullptr;
  KLSCENE* gui = nullptr;

  // Each test gets a loopback sound device and the files the scene needs: a short wave for "hum",
  // one-byte texture files, the two-slot "robot" model and the "wall" world model with a tree.
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    ASSERT_TRUE(mwSave("data/hum.wav", riffWave(1, 22050, 16, sinePcm(2205, 50, 3000))));
    for (const char* tex : {"ovl", "spark", "flare"}) put(std::string(tex) + ".tex", {'T'});
    putModel("robot", mwTwoSlot());
    mwModel world = mwWorld();
    world.textures[1].name = "wall";
    world.hasBsp = true;
    putModel("wall", world);
    gui = klSceneCreate();
  }
  // Objects are deleted before the GUI scene is freed. The "hum" resource is released until no
  // references remain, before the sound system shuts down.
  void TearDown() override {
    klGobDeleteAll();
    klSceneReset(gui);
    klSceneFree(gui);
    for (const char* name : {"hum"})
      if (ztResourceRecord* r = ztFindResourceSlot(name, ".wav"))
        while (r->name[0] && r->refCount > 0) ztReleaseResource(r);
    ztSndShutdown();
    ModelTest::TearDown();
  }

  KLGOB* find(const char* name) { return klGobFromHandle(klGobFindByName(name)); }

  // A scene with every component: slot attachment, a camera target,
  // emitters in flight and a sprite, shatter pieces, sounds with and
  // without an instance, an object queued for deletion.
  void buildWorld() {
    KLGOB* body = make("body");
    const fvector at = {1, 2, 3};
    const quaternion turned = {0.5f, 0.5f, 0.5f, 0.5f};
    klGobSetTransform(body, &at, &turned);
    body->timer = 2.5f;
    body->tag = 7;
    klPhysics* p = body->physics = klGobPhysicsCreate();
    p->gravityScale = 0.75f;
    p->impulse = {1, -2, 3};
    // A contact naming a non-object handle, so the physics block carries a handle value other than
    // a real object's.
    p->contact.gob = KLGOB_NONE2;
    p->contact.slot = 4;
    p->contact.normal = {0, 0, 1};
    p->cylHeight = 1.8f;
    p->slide = 1;
    klRigidBody* r = body->rigidBody = klGobRigidBodyCreate();
    r->mass = 4;
    r->inverseBodyInertia.m[4] = 0.25f;
    r->state.orientation = {1, 0, 0, 0};
    r->linearLimit = -0.0f;  // kept bit for bit
    r->slot = -1;

    KLGOB* plain = make("plain");
    KLGOB* leaf = make("leaf", plain);
    // Two ignored handles make the physics block 293 + 4*2 bytes.
    klListAppend(&p->ignored, plain->handle, ZT_HERE);
    klListAppend(&p->ignored, leaf->handle, ZT_HERE);

    KLGOB* cam = make("cam");
    klCamera* c = cam->camera = klGobGCCreate();
    c->target = body->handle;
    c->fov = 60;
    c->roll = 0.5f;  // not kept
    c->view.m[5] = 2;
    c->wobble2[3] = 0.1f;
    c->overlay = klTextureFind("ovl");
    // Leaf becomes the camera's one excluded handle, which counts as 4 bytes in the camera case.
    klGobGCExcludeGob(cam, leaf);

    KLGOB* spark = make("spark");
    klEmitter* e = spark->emitter = klGobEmitterCreate(4);
    // The emitter's own grid is freed and replaced by a 2 by 3 grid textured "spark". The name
    // then costs 6 bytes, and the grid sizes are known values.
    klGuiGridFree(e->grid);
    e->grid = klGuiGridCreate(nullptr, 2, 3);
    e->grid->texture = klTextureFind("spark");
    // Live count, head and tail all lie within the 4-entry ring. The spoiled-stream test pushes
    // these same fields out of range.
    e->liveCount = 2, e->head = 3, e->tail = 1;
    // All five ring entries (0 to 4) get distinct values, so every written particle byte is
    // defined. After the load, particles[4].velocity.z can be checked as -4.
    for (int i = 0; i <= 4; i++) e->particles[i] = {{(float)i, 1, 2}, {0, 0, (float)-i}, 0.1f * i, (float)i};

    KLGOB* sprite = make("sprite");
    klEmitter* s = sprite->emitter = klGobEmitterCreate(1);
    // The particle array is freed and capacity set to 0, so nothing is written for the ring. After
    // the load the sprite's particles must still be null.
    ZT_FREE(s->particles);
    s->particles = nullptr;
    s->capacity = 0, s->liveCount = 1, s->updateType = KL_EMIT_SPRITE;  // no ring, no texture

    KLGOB* lamp = make("lamp");
    lamp->light = klGobGLCreate();
    lamp->light->radius = 12;
    // One flare with a texture (name 6 bytes) and one without (name 1 byte), giving the two flare
    // terms in the light case.
    klGobGLAddFlare(lamp, "flare", 2, 0.5f);
    klGobGLAddFlare(lamp, nullptr, 1, 1);

    KLGOB* robot = show("robot", "robot");
    ASSERT_NE(klGobGMGetModel(robot), nullptr);
    // Playing an animation sets the current state, so the robot's model block carries real indices
    // and not 0xffffffff.
    klAnimPlay(robot, 3, 0);
    KLGOB* hand = make("hand");
    klGobAttach(scene, robot, hand, 1);

    KLGOB* wall = show("wall", "wall");
    ASSERT_NE(klGobGMGetModel(wall), nullptr);
    // Shattering slot 0 gives the wall pieces, so its model block has 116-byte pieces after the
    // slot data.
    klGobGMShatter(wall, 0, 0, 0, 0, 2, 0);
    ASSERT_GT(wall->model->slots[0].pieceCount, 0);

    KLGOB* radio = make("radio");
    KLGOBSOUND* hum = klGobAddSound(radio, "hum", 1);
    ASSERT_NE(hum, nullptr);
    hum->slot = 2, hum->tag = 31, hum->pendingVolume = 0.5f;
    // Volume 70 is expected back as 0.7 on the loaded instance. The "nosuch" stream has no
    // resource, so it is listed with an empty name and no instance.
    ztSndSetVolume(hum->instance, 70);
    hum->instance->pitch = 0.25f;
    klGobGSStreamPlay(radio, "nosuch");  // listed without an instance
    ASSERT_EQ(radio->sounds.count, 2);

    // Deleted but not flushed, so both it and its child are still written and must come back
    // queued for deletion.
    KLGOB* doomed = make("doomed");
    make("doomedkid", doomed);
    klGobDelete(doomed);

    // The only object in the GUI scene, so its record is the first one after the handle table in
    // saveAll's output.
    KLGOB* menu = klGobCreate("menu");
    klGobAttach(gui, nullptr, menu, -1);
  }

  // The order is handles, GUI scene, game scene. loadAll reads back in the same order.
  Bytes8 saveAll() {
    klSaveStream* s = klSaveOpenMemoryWrite();
    EXPECT_TRUE(klSaveWriteHandles(s));
    EXPECT_TRUE(klSaveWriteScene(s, gui));
    EXPECT_TRUE(klSaveWriteScene(s, scene));
    Bytes8 b = streamBytes(s);
    EXPECT_TRUE(klSaveClose(s));
    return b;
  }

  int loadAll(const Bytes8& b) {
    klSaveStream* s = klSaveOpenMemory(b.data(), b.size());
    // The && chain stops at the first failing step, so a failed handle read never touches either
    // scene.
    int ok = klSaveReadHandles(s) && klSaveReadScene(s, gui) && klSaveReadScene(s, scene);
    klSaveClose(s);
    return ok;
  }

  Bytes8 saveOne(KLGOB* gob) {
    klSaveStream* s = klSaveOpenMemoryWrite();
    EXPECT_TRUE(klSaveWriteGob(s, gob));
    Bytes8 b = streamBytes(s);
    klSaveClose(s);
    return b;
  }

  // The handles and the game scene.
  Bytes8 saveGame() {
    klSaveStream* s = klSaveOpenMemoryWrite();
    klSaveWriteHandles(s);
    klSaveWriteScene(s, scene);
    Bytes8 b = streamBytes(s);
    klSaveClose(s);
    return b;
  }

  // Only gob in the game scene, saved with the handles.
  Bytes8 saveAlone(KLGOB* gob) {
    // Only the root list is emptied; the other objects still exist. The saved game scene then
    // holds just this object, as partOffset assumes.
    klListClear(&scene->roots, ZT_HERE);
    klSceneAddGob(scene, gob);
    return saveGame();
  }

  int loadGame(const Bytes8& b) {
    klSaveStream* s = klSaveOpenMemory(b.data(), b.size());
    int ok = klSaveReadHandles(s) && klSaveReadScene(s, scene);
    klSaveClose(s);
    return ok;
  }
};

TEST_F(SaveTest, EveryBlockIsTheFormatsBytes) {
  buildWorld();
  struct Case {
    const char* gob;
    int part;
    size_t size;  // from the format's tables
  };
  KLGOB* body = find("body");
  KLGOB* cam = find("cam");
  KLGOB* spark = find("spark");
  KLGOB* lamp = find("lamp");
  KLGOB* robot = find("robot");
  KLGOB* wall = find("wall");
  // The robot's animation count enters its expected block size, so it must be non-zero for the
  // state bytes to appear.
  klModelInstance* rm = robot->model;
  size_t wallPieces = (size_t)wall->model->slots[0].pieceCount;
  ASSERT_GT(rm->animCount, 0);
  const Case cases[] = {
      {"body", kRecord, 5 + 89},
      {"body", kPhysics, 293 + 4 * 2},
      {"body", kRigid, 217},
      {"cam", kCamera, 225 + 4 * 1 + 4},
      {"spark", kEmitter, 173 + 6 + 32 * 5},
      {"sprite", kEmitter, 173 + 1},
      {"lamp", kLight, 105 + 8 + (6 + 8) + (1 + 8)},
      {"robot", kModel, 37 + 6 + 1 + 144 * 2 + 8 + 40 * (size_t)rm->animCount},
      {"wall", kModel, 37 + 5 + 5 + 144 * 2 + 116 * wallPieces},
      {"radio", kSounds, 9 + (4 + 49) + (1 + 49)},
      {"plain", kSounds, 1},
  };
  // The golden writer's sizes are checked against the sums worked out from the format's tables,
  // before the engine's bytes are compared.
  for (const Case& c : cases) EXPECT_EQ(goldenParts(find(c.gob))[c.part].size(), c.size) << c.gob << " " << c.part;
  // The engine's single-object writer must match the golden concatenation byte for byte,
  // components, particles and shatter pieces included.
  for (KLGOB* g : {body, cam, spark, find("sprite"), lamp, robot, wall, find("radio"), find("plain"), find("hand")})
    EXPECT_EQ(saveOne(g), goldenGob(g)) << g->name;
  // Saving must leave the camera's target handle as it was.
  EXPECT_EQ(cam->camera->target, body->handle);
  EXPECT_EQ(take().back(), "save:hand");  // the game's part follows each record
}

TEST_F(SaveTest, StreamsCarryRawFieldsAndCheckTheirEnds) {
  klSaveStream* s = klSaveOpenMemoryWrite();
  // Only the first three characters are written, followed by a NUL.
  klSaveWriteStringN(s, "abcdef", 3);
  klSaveWriteString(s, "hello");
  klSaveWriteFloat(s, nanWithPayload(0xffc00001u));
  Bytes8 b = streamBytes(s);
  klSaveClose(s);
  // The float bytes 01 00 c0 ff are the NaN payload in little-endian order, unchanged by the
  // writer.
  EXPECT_EQ(b, (Bytes8{'a', 'b', 'c', 0, 'h', 'e', 'l', 'l', 'o', 0, 1, 0, 0xc0, 0xff}));

  s = klSaveOpenMemory(b.data(), b.size());
  char small[4] = "xxx";
  // A buffer of 4 takes all of "abc" plus its NUL.
  EXPECT_TRUE(klSaveReadString(s, small, 4));
  EXPECT_STREQ(small, "abc");
  char cut[3];
  EXPECT_TRUE(klSaveReadString(s, cut, 3));  // size - 1 characters kept
  EXPECT_STREQ(cut, "he");
  uint32_t bits = 0;
  EXPECT_TRUE(klSaveReadU32(s, &bits));
  EXPECT_EQ(bits, 0xffc00001u);
  // 4 + 6 + 4 bytes have been read, which is the whole stream, so one more byte fails and sets the
  // error state.
  EXPECT_FALSE(klSaveReadU8(s, (uint8_t*)cut));  // the end
  EXPECT_TRUE(klSaveFailed(s));
  EXPECT_FALSE(klSaveSeek(s, 0));  // the error stays
  klSaveClose(s);

  // Only "abc\0he" is visible, so the second string reaches the end without a NUL.
  s = klSaveOpenMemory(b.data(), 6);
  EXPECT_TRUE(klSaveReadString(s, small, 4));
  EXPECT_FALSE(klSaveReadString(s, small, 4));  // no NUL before the end
  // Writing to a stream opened for reading fails.
  EXPECT_FALSE(klSaveWriteU8(s, 1));
  klSaveClose(s);

  // No stream at all: every read fails and gives zeros.
  uint8_t raw[6];
  memset(raw, 0xAA, sizeof raw);
  EXPECT_FALSE(klSaveRead(nullptr, raw, sizeof raw));
  EXPECT_EQ(Bytes8(raw, raw + sizeof raw), Bytes8(sizeof raw, 0));
  bits = 0xAAAAAAAAu;
  EXPECT_FALSE(klSaveReadU32(nullptr, &bits));
  EXPECT_EQ(bits, 0u);
  fvector v = {1, 2, 3};
  EXPECT_FALSE(klSaveReadVector(nullptr, &v));
  EXPECT_TRUE(VectorIsZero(&v));
}

// Every form of a field description, with a nested record and kept bits.
struct Described {
  uint8_t tag[2];
  int16_t half;
  uint16_t kept;
  float f;
  uint32_t bits;
  klList handles;
  ztResourceRecord* texture;
  char name[6];
  klContact contact;
};
// One entry per field form, in the order the bytes appear. KEEP masks limit what is written and
// kept, and the nested contact uses its own field table.
constexpr klSaveField describedSaved[] = {
    KL_SAVE_BYTES_OF(Described, tag, 2),   KL_SAVE_HALF(Described, half),
    KL_SAVE_HALF_KEEP(Described, kept, 0x0f), KL_SAVE_WORD(Described, f),
    KL_SAVE_WORD_KEEP(Described, bits, 0xffff), KL_SAVE_HANDLE_LIST(Described, handles),
    KL_SAVE_RESOURCE_OF(Described, texture, ".tex"), KL_SAVE_NAME_OF(Described, name),
    KL_SAVE_RECORD_OF(Described, contact, klContactSaved), KL_SAVE_END};

TEST_F(SaveTest, DescribedFieldsGoAsTheirBytesBothWays) {
  Described d{};
  d.tag[0] = 7;
  d.tag[1] = 200;
  d.half = -2;
  d.kept = 0xabcd;
  d.f = 1.5f;
  d.bits = 0x12345678u;
  klListAppend(&d.handles, 0x10005u, ZT_HERE);
  klListAppend(&d.handles, 0x20006u, ZT_HERE);
  strcpy(d.name, "abcde");
  d.contact = {KLGOB_NONE2, 3, -1, {1, 2, 3}, {0, 0, 1}, KL_CONTACT_INSIDE};

  Golden g;
  // The expected bytes: -2 as 0xfffe; 0xabcd masked by 0x0f to 0xd; 0x12345678 masked by 0xffff to
  // 0x5678; a null texture as an empty name; the name as "abcde" plus NUL; then the contact with
  // ownSlot -1 as 0xffffffff.
  g.u8(7), g.u8(200), g.u16(0xfffe), g.u16(0xd), g.f(1.5f), g.u32(0x5678);
  g.handles(d.handles);
  g.str(""), g.str("abcde");
  g.u32(KLGOB_NONE2), g.u32(3), g.u32(0xffffffffu), g.vec({1, 2, 3}), g.vec({0, 0, 1}), g.u32(KL_CONTACT_INSIDE);
  klSaveStream* s = klSaveOpenMemoryWrite();
  EXPECT_TRUE(klSaveWriteFields(s, &d, describedSaved));
  const Bytes8 b = streamBytes(s);
  klSaveClose(s);
  EXPECT_EQ(b, g.b);

  Described e{};
  e.texture = (ztResourceRecord*)&e;  // an empty name gives null
  s = klSaveOpenMemory(b.data(), b.size());
  EXPECT_TRUE(klSaveReadFields(s, &e, describedSaved));
  // The read must consume exactly what was written, no more and no less.
  EXPECT_EQ(klSaveTell(s), (long)b.size());
  klSaveClose(s);
  EXPECT_EQ(Bytes8(e.tag, e.tag + 2), (Bytes8{7, 200}));
  EXPECT_EQ(e.half, -2);
  EXPECT_EQ(e.kept, 0xdu);
  EXPECT_EQ(e.f, 1.5f);
  EXPECT_EQ(e.bits, 0x5678u);
  ASSERT_EQ(e.handles.count, 2);
  EXPECT_EQ(e.handles.items[1], 0x20006u);
  EXPECT_EQ(e.texture, nullptr);
  EXPECT_STREQ(e.name, "abcde");
  EXPECT_EQ(e.contact.ownSlot, -1);
  EXPECT_EQ(e.contact.normal.z, 1.0f);
  klListFree(&e.handles, ZT_HERE);

  // Without a record the same bytes are read and nothing is kept.
  s = klSaveOpenMemory(b.data(), b.size());
  // With a null record the reader still walks every field. The position after it matches a full
  // read.
  EXPECT_TRUE(klSaveReadFields(s, nullptr, describedSaved));
  EXPECT_EQ(klSaveTell(s), (long)b.size());
  klSaveClose(s);
  // Cut anywhere, the read fails; what it had allocated goes with the record.
  for (size_t n = 0; n < b.size(); n++) {
    Described cut{};
    s = klSaveOpenMemory(b.data(), n);
    EXPECT_FALSE(klSaveReadFields(s, &cut, describedSaved)) << n;
    EXPECT_EQ(cut.contact.flags, 0u) << n;
    klSaveClose(s);
    klListFree(&cut.handles, ZT_HERE);
    s = klSaveOpenMemory(b.data(), n);
    EXPECT_FALSE(klSaveReadFields(s, nullptr, describedSaved)) << n;
    klSaveClose(s);
  }
  klListFree(&d.handles, ZT_HERE);

  // A name keeps what its array holds; above 16 characters it fails.
  struct Named {
    char name[6];
  };
  constexpr klSaveField namedSaved[] = {KL_SAVE_NAME_OF(Named, name), KL_SAVE_END};
  // 16 characters is the most a name may have. It is accepted and cut to "01234" to fit the 6-byte
  // array, while 17 characters fail and leave the array empty.
  for (const char* text : {"0123456789abcdef", "0123456789abcdefg"}) {
    Named n{};
    s = klSaveOpenMemory(text, strlen(text) + 1);
    EXPECT_EQ(klSaveReadFields(s, &n, namedSaved), strlen(text) <= 16) << text;
    EXPECT_STREQ(n.name, strlen(text) <= 16 ? "01234" : "") << text;
    klSaveClose(s);
  }
}

TEST_F(SaveTest, AScenesRoundTripKeepsItsBytesTreesAndHandles) {
  buildWorld();
  // A stand-in game record keeps a handle of another object.
  std::map<std::string, klGobHandle> kept;
  // Each record's game part carries a handle: the first child's, or the object's own. After the
  // load it must resolve to the matching loaded object: plain to leaf, robot to hand, body to
  // itself.
  hooks.saveGame = [](KLGOB* gob, klSaveStream* s) {
    KLGOB* partner = klGobGetChild(gob, 0);
    klSaveWriteU32(s, partner ? partner->handle : gob->handle);
  };
  hooks.loadGame = [&](KLGOB* gob, klSaveStream* s) {
    uint32_t h = 0;
    klSaveReadU32(s, &h);
    kept[gob->name] = h;
  };
  // Save, load over the live scene, save again. Identical bytes show that nothing is lost or
  // reordered in a round trip.
  Bytes8 first = saveAll();
  take();
  klSceneBuildLists(scene);
  ASSERT_GT(scene->objectModels.count, 0);
  ASSERT_TRUE(loadAll(first));
  EXPECT_EQ(scene->objectModels.count, 0);  // it named destroyed objects
  EXPECT_EQ(saveAll(), first);

  // The objects built before the load were destroyed by it; the game saw
  // every loaded record and created none.
  Log log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroyed:body"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "load:body"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("created", 0) == 0; }), 0);

  EXPECT_EQ(klGobFromHandle(kept["plain"]), find("leaf"));
  EXPECT_EQ(klGobFromHandle(kept["robot"]), find("hand"));
  EXPECT_EQ(klGobFromHandle(kept["body"]), find("body"));
  EXPECT_EQ(klGobFromHandle(find("cam")->camera->target), find("body"));
  // Roll is not in the camera block, so it comes back as 0.
  EXPECT_EQ(find("cam")->camera->roll, 0);

  KLGOB* hand = find("hand");
  EXPECT_EQ(hand->parent, find("robot")->handle);
  EXPECT_EQ(hand->parentSlot, 1);
  EXPECT_TRUE(hand->flags & KLGOB_ONSLOT);
  // Root order is creation order. Leaf, hand and doomedkid are children and not roots, and
  // "doomed" is still a root while queued for deletion.
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"body", "plain", "cam", "spark", "sprite", "lamp", "robot", "wall",
                                                   "radio", "doomed"}));
  EXPECT_EQ(klSceneGetGob(gui, 0), find("menu"));
  EXPECT_EQ(klSceneGetGob(gui, 1), nullptr);

  klModelInstance* rm = find("robot")->model;
  ASSERT_NE(rm->slots, nullptr);
  // Bindings are not saved, so they are null after a load. Current must still point inside the
  // anims array.
  EXPECT_EQ(rm->bindings, nullptr);
  ASSERT_NE(rm->current, nullptr);
  EXPECT_GE(rm->current - rm->anims, 0);
  EXPECT_LT(rm->current - rm->anims, rm->animCount);
  EXPECT_NE(find("wall")->model->slots[0].pieces, nullptr);
  EXPECT_NE(find("wall")->model->bsp, nullptr);

  klEmitter* e = find("spark")->emitter;
  EXPECT_EQ(e->particles[4].velocity.z, -4);
  EXPECT_EQ(e->grid->texture, klTextureFind("spark"));
  EXPECT_EQ(find("sprite")->emitter->particles, nullptr);
  EXPECT_EQ(find("sprite")->emitter->grid->texture, nullptr);

  KLGOB* radio = find("radio");
  auto* hum = (KLGOBSOUND*)klListGet(&radio->sounds, 0);
  auto* voice = (KLGOBSOUND*)klListGet(&radio->sounds, 1);
  ASSERT_NE(hum->instance, nullptr);
  // A loaded sound is not playing but keeps its volume and pitch. The entry that had no instance
  // still has none.
  EXPECT_FALSE(ztSndIsPlaying(hum->instance));
  EXPECT_FLOAT_EQ(hum->instance->volume, 0.7f);
  EXPECT_EQ(hum->instance->pitch, 0.25f);
  EXPECT_EQ(hum->tag, 31);
  EXPECT_EQ(voice->instance, nullptr);
  uint32_t bits;
  memcpy(&bits, &find("body")->rigidBody->linearLimit, 4);
  // -0.0 comes back as the bit pattern 0x80000000, not as +0.
  EXPECT_EQ(bits, 0x80000000u);
  // A float field that is not finite refuses the record.
  for (float odd : {nanWithPayload(0x7fc01234u), INFINITY, -INFINITY}) {
    klRigidBody body = *find("body")->rigidBody;
    body.linearLimit = odd;
    klSaveStream* out = klSaveOpenMemoryWrite();
    klSaveWriteFields(out, &body, klRigidBodySaved);
    size_t n = 0;
    const uint8_t* d = klSaveGetData(out, &n);
    Bytes8 written(d, d + n);
    klSaveClose(out);
    klSaveStream* in = klSaveOpenMemory(written.data(), written.size());
    klRigidBody back{};
    EXPECT_FALSE(klSaveReadFields(in, &back, klRigidBodySaved)) << odd;
    klSaveClose(in);
  }

  // Saved between its delete and the flush: queued again, with its child.
  EXPECT_TRUE(find("doomed")->flags & KLGOB_DELETED);
  // The flush destroys the queued parent and then its child, in that order.
  klGobFlushDeleted(scene);
  log = take();
  EXPECT_EQ(log, (Log{"destroyed:doomed", "destroyed:doomedkid"}));
  EXPECT_EQ(find("doomedkid"), nullptr);
}

TEST_F(SaveTest, AFileSaveReadsBackAsWritten) {
  buildWorld();
  // The save path uses backslashes, yet the file is looked for at "save/quick.sav".
  klSaveStream* s = klSaveOpenFile("save\\quick.sav", "wb");
  ASSERT_NE(s, nullptr);
  klSaveWriteHandles(s);
  klSaveWriteScene(s, scene);
  Bytes8 written = streamBytes(s);
  EXPECT_FALSE(std::filesystem::exists("save/quick.sav"));  // put in place whole at the close
  ASSERT_TRUE(klSaveClose(s));

  // Different letter case in the path still opens the same file for reading.
  s = klSaveOpenFile("SAVE\\Quick.sav", "rb");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(klSaveReadHandles(s));
  ASSERT_TRUE(klSaveReadScene(s, scene));
  uint8_t extra;
  EXPECT_FALSE(klSaveRead(s, &extra, 1));
  // After a read ran past the end, closing the stream reports failure.
  EXPECT_FALSE(klSaveClose(s));  // it ran into the end
  EXPECT_EQ(saveGame(), written);

  EXPECT_EQ(klSaveOpenFile("save\\none.sav", "rb"), nullptr);
  // Only the modes shown here are accepted, so "a" gives no stream.
  EXPECT_EQ(klSaveOpenFile("save\\quick.sav", "a"), nullptr);
}

TEST_F(SaveTest, EveryTruncationFailsAndLeavesNothing) {
  buildWorld();
  Bytes8 full = saveAll();
  // Loading once and deleting everything before the baseline means each cut is measured only
  // against what a failed load leaves allocated.
  ASSERT_TRUE(loadAll(full));
  klGobDeleteAll();
  take();
  auto before = liveHeap();
  size_t firstLeak = 0, firstSuccess = 0;
  for (size_t n = 0; n < full.size(); n++) {
    Bytes8 cut(full.begin(), full.begin() + (long)n);  // a buffer of its own, so reads past it are caught
    if (loadAll(cut) && !firstSuccess) firstSuccess = n;
    klGobDeleteAll();
    // The first length whose failed load leaves the heap different from the baseline is recorded.
    // It is expected to stay 0, and so is firstSuccess.
    if (liveHeap() != before && !firstLeak) firstLeak = n;
  }
  EXPECT_EQ(firstSuccess, 0u);
  EXPECT_EQ(firstLeak, 0u);
  // The records that failed were never handed to the game.
  Log log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "load:radio"), std::count(log.begin(), log.end(), "destroyed:radio"));
}

TEST_F(SaveTest, SpoiledCountsAndHandlesFail) {
  KLGOB* x = make("x");
  x->physics = klGobPhysicsCreate();
  x->light = klGobGLCreate();
  klGobGLAddFlare(x, "flare", 1, 0);
  x->emitter = klGobEmitterCreate(4);
  klGobAddSound(x, "hum", 0);
  Bytes8 good = saveAlone(x);
  // The object count sits four bytes before the first record.
  const size_t count = 2 * KLGOB_MAX_HANDLES + 16;
  const size_t recordAt = partOffset(x, kRecord);
  // The name "x" takes 2 bytes and the vectors and quaternions 68, so this is the record's handle
  // field.
  const size_t handle = recordAt + 2 + 68;
  // Presence byte, gravity scale, twelve vectors, the contact and 72 bytes of scalars lead to the
  // ignored list's capacity word.
  const size_t ignored = partOffset(x, kPhysics) + 1 + 4 + 144 + 40 + 72;
  // Past the presence byte, capacity is at +12, live count at +16, head at +52 and tail at +56,
  // per the emitter field order.
  const size_t emitter = partOffset(x, kEmitter) + 1;
  const size_t flares = partOffset(x, kLight) + 105;
  const size_t sounds = partOffset(x, kSounds) + 1;
  const uint32_t h = x->handle;
  struct Spoil {
    const char* what;
    size_t at;
    uint32_t value;
  } spoils[] = {
      {"object count", count, 2049},
      {"negative object count", count, 0xffffffffu},
      {"handle slot 2048", handle, (h & 0xffff0000u) | 2048},
      {"handle of another generation", handle, h + 0x10000},
      {"ignored capacity", ignored, 2049},
      {"ignored count above capacity", ignored + 4, 1},
      {"emitter capacity", emitter + 12, 4097},
      {"emitter live count", emitter + 16, 6},
      {"emitter head", emitter + 52, 5},
      {"emitter tail", emitter + 56, 0xffffffffu},
      {"flare capacity", flares, 65},
      {"sound capacity", sounds, 2049},
      {"presence byte", partOffset(x, kCamera), 7},
  };
  ASSERT_TRUE(loadGame(good));
  klGobDeleteAll();
  take();
  auto before = liveHeap();
  for (const Spoil& s : spoils) {
    Bytes8 bad = good;
    // The presence byte is a single byte; every other spoil overwrites a 32-bit field.
    if (std::string(s.what) == "presence byte")
      bad[s.at] = (uint8_t)s.value;
    else
      put32(bad, s.at, s.value);
    EXPECT_FALSE(loadGame(bad)) << s.what;
    // A failed load must leave the game scene empty and the heap at its baseline.
    EXPECT_EQ(klSceneGetGob(scene, 0), nullptr) << s.what;
    klGobDeleteAll();
    EXPECT_EQ(liveHeap(), before) << s.what;
  }
  EXPECT_TRUE(take().empty());  // no hook for a record that failed

  // A name of 17 characters.
  Bytes8 longName = good;
  // Sixteen more 'n' bytes before "x" give a 17-character name, one over the limit.
  longName.insert(longName.begin() + (long)recordAt, 16, 'n');
  EXPECT_FALSE(loadGame(longName));
}

// A check walks every block and the game's part of every object, and
// leaves the objects, their handles and the heap as they were.
TEST_F(SaveTest, ACheckReadsItAllAndChangesNothing) {
  buildWorld();
  const Bytes8 first = saveAll();
  take();
  auto check = [](const Bytes8& b) {
    klSaveStream* s = klSaveOpenMemory(b.data(), b.size());
    // In check mode the scenes are read with no scene to fill. Game hooks still see the loads, but
    // nothing may be destroyed.
    klSaveSetCheck(s, 1);
    int ok = klSaveReadHandles(s) && klSaveReadScene(s, nullptr) && klSaveReadScene(s, nullptr);
    klSaveClose(s);
    return ok;
  };
  auto before = liveHeap();
  EXPECT_TRUE(check(first));
  Log log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "load:body"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("destroyed", 0) == 0; }),
            0);
  // The step 1 + n % 7 varies between 1 and 7, so prefixes of many lengths are sampled without
  // trying every one.
  for (size_t n = 0; n < first.size(); n += 1 + n % 7)
    EXPECT_FALSE(check(Bytes8(first.begin(), first.begin() + (long)n))) << n;
  Bytes8 twice = first;
  KLGOB* menu = find("menu");
  // The GUI's first record is "menu" (5 bytes), so + 68 lands on its handle. Putting body's handle
  // there makes two records claim one handle, and the check must reject that.
  put32(twice, 2 * KLGOB_MAX_HANDLES + 20 + 5 + 68, find("body")->handle);   // the GUI's one object
  EXPECT_EQ(menu->handle, get32(first, 2 * KLGOB_MAX_HANDLES + 20 + 5 + 68));
  EXPECT_FALSE(check(twice));
  take();
  EXPECT_EQ(liveHeap(), before);
  // The failed checks must leave the live objects untouched, so a new save still gives the first
  // bytes.
  EXPECT_EQ(saveAll(), first);
  EXPECT_TRUE(take().size() > 0);   // the saves' hooks only
}

TEST_F(SaveTest, AHandleTakenTwiceFailsTheSecondRecord) {
  KLGOB* a = make("a");
  KLGOB* b = make("b");
  Bytes8 bytes = saveGame();
  // Object a has no sounds, so its sounds block is one zero byte and b's record follows. "b" takes
  // 2 bytes and the vectors 68, so this overwrites b's handle with a's.
  put32(bytes, partOffset(a, kSounds) + 1 + 2 + 68, a->handle);  // b's handle
  (void)b;
  EXPECT_FALSE(loadGame(bytes));
  // The second record failed, so b is not in the scene.
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"a"}));
}

TEST_F(SaveTest, ModelPiecesAndStatesAreCheckedAgainstTheModel) {
  KLGOB* wall = show("wall", "wall");
  klGobGMGetModel(wall);
  klGobGMShatter(wall, 0, 0, 0, 0, 2, 0);
  // A full shatter is expected to give one piece per triangle of the slot. The loader compares the
  // saved count against that.
  int triangles = klShatterSlotTriangles(klGobGMGetModel(wall), 0);
  ASSERT_EQ(wall->model->slots[0].pieceCount, triangles);
  // Past the presence byte and the two 5-byte "wall" names come the boxes and transparency (28),
  // the animation count, the slot count and the flags. That is slot 0's start.
  const size_t slot0 = partOffset(wall, kModel) + 1 + 5 + 5 + 28 + 2 + 4 + 2;
  Bytes8 good = saveAlone(wall);
  Bytes8 bad = good;
  // The piece count is 16 bits little-endian at slot offset 140, so this writes its low byte as
  // one more than the triangles.
  bad[slot0 + 140] = (uint8_t)(triangles + 1);
  EXPECT_FALSE(loadGame(bad));

  KLGOB* robot = show("robot", "robot");
  klGobGMGetModel(robot);
  // "robot" (6 bytes) and an empty bsp name (1), the 36 header bytes and the two 144-byte slots
  // lead to the current-animation index.
  const size_t states = partOffset(robot, kModel) + 1 + 6 + 1 + 28 + 2 + 4 + 2 + 2 * 144;
  good = saveAlone(robot);
  // An index equal to the animation count is one past the end, and 0xfffffffe is neither valid nor
  // the 0xffffffff for none. Both must fail.
  for (uint32_t index : {(uint32_t)robot->model->animCount, 0xfffffffeu}) {
    bad = good;
    put32(bad, states, index);
    EXPECT_FALSE(loadGame(bad));
  }
  ASSERT_TRUE(loadGame(good));
}

TEST_F(SaveTest, AModelChangedOrMissingSinceTheSaveStartsNew) {
  KLGOB* robot = show("robot", "robot");
  klGobGMGetModel(robot);
  KLGOB* hand = make("hand");
  klGobAttach(scene, robot, hand, 1);
  Bytes8 good = saveGame();

  // Another slot count than the model has: the block is dropped.
  Bytes8 changed = good;
  // Points at the 32-bit slot count in the robot's model block.
  const size_t slots = partOffset(robot, kModel) + 1 + 6 + 1 + 28 + 2;
  // Claiming 3 slots and inserting 144 zero bytes after the two saved slots keeps the stream well
  // formed. Only the slot count disagrees with the model.
  put32(changed, slots, 3);
  changed.insert(changed.begin() + (long)(slots + 4 + 2 + 2 * 144), 144, 0);
  ASSERT_TRUE(loadGame(changed));
  robot = find("robot");
  ASSERT_NE(robot->model, nullptr);
  // The per-slot data is dropped but the model remains, so the total slot count comes from the
  // model's two slots.
  EXPECT_EQ(robot->model->slots, nullptr);
  EXPECT_EQ(klGobGMGetTotalSlots(robot), 2);
  EXPECT_EQ(find("hand")->parent, robot->handle);

  // No ".mod" any more: no model, the rest loads.
  ASSERT_TRUE(std::filesystem::remove("data/robot.mod"));
  ASSERT_TRUE(loadGame(good));
  EXPECT_EQ(find("robot")->model, nullptr);
  EXPECT_EQ(find("hand")->parent, find("robot")->handle);
}

TEST_F(SaveTest, ObjectsBuiltBeforeTheLoadGoFirst) {
  // The saved state: the GUI scene's object holds slot 0.
  KLGOB* menu = klGobCreate("menu");
  klGobAttach(gui, nullptr, menu, -1);
  klSaveStream* s = klSaveOpenMemoryWrite();
  klSaveWriteHandles(s);
  klSaveWriteScene(s, gui);
  klSaveWriteScene(s, scene);
  Bytes8 saved = streamBytes(s);
  klSaveClose(s);

  // The level script builds an object of the same handle in the game scene
  // before it loads.
  klGobHandle h = menu->handle;
  klGobDelete(menu);
  klGobFlushDeleted(gui);
  // The generation is set one below, so the next object created in slot 0 gets exactly handle h,
  // as the assert confirms.
  klGobHandleSetGeneration(0, (uint16_t)((h >> 16) - 1));
  KLGOB* early = make("early");
  ASSERT_EQ(early->handle, h);
  take();
  klSaveStream* in = klSaveOpenMemory(saved.data(), saved.size());
  ASSERT_TRUE(klSaveReadHandles(in));
  // Reading the handle table already destroys the object that holds a handle the save claims.
  EXPECT_EQ(take(), Log{"destroyed:early"});
  ASSERT_TRUE(klSaveReadScene(in, gui));
  ASSERT_TRUE(klSaveReadScene(in, scene));
  klSaveClose(in);
  EXPECT_TRUE(rootNames().empty());  // the old entry names the loaded menu now, and went
  EXPECT_EQ(klSceneGetGob(gui, 0), find("menu"));

  // Inside a walk the load refuses and changes nothing.
  make("walker");
  int answer = -1;
  // During the frame's first "think", a load is tried from inside the object walk. Its answer is
  // recorded once.
  hooks.react = [&](const std::string& hook, KLGOB*) {
    if (hook != "think" || answer != -1) return;
    klSaveStream* inner = klSaveOpenMemory(saved.data(), saved.size());
    answer = klSaveReadHandles(inner);
    klSaveClose(inner);
  };
  frame();
  // Reading the handles inside the walk returns 0. Both the walker and the loaded menu are still
  // there afterwards.
  EXPECT_EQ(answer, 0);
  EXPECT_NE(find("walker"), nullptr);
  EXPECT_NE(find("menu"), nullptr);
}

}  // namespace
