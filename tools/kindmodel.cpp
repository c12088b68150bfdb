/*
 * Turns a kmModel description into an mwModel for the writer. buildSlot makes each slot's strips
 * from its boxes through addBox and derives the slot's bounds. kmBuild adds up each slot's place
 * through its parents to grow the model's box. It then puts a rest-pose animation of position
 * tracks ahead of the described animations, which buildAnim turns into rotation and custom-key
 * event tracks. Pop counts are set last by kmSetPops, which stops the tool on bad slot order.
 * kmKurt and kmKurtChute are fixed descriptions built from kmBox, kmPoint and kmAnimOf.
 */
#include "tools/kindmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "drel/drelgametab.h"

namespace {

// The animation track properties and key kinds the engine reads.
enum { kPropPosition = 1, kPropRotation = 2, kPropVisible = 14, kPropCustomKey = 23 };
enum { kKindVector = 0, kKindQuaternion = 1, kKindEvent = 2 };

// Component 0, 1 or 2 of v; any other index reads z.
float axis(const mwVec& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// Writes component a of v; any index other than 0 or 1 writes z.
void setAxis(mwVec& v, int a, float f) { (a == 0 ? v.x : a == 1 ? v.y : v.z) = f; }

// The six faces of lo..hi, each a strip wound counter-clockwise seen from
// outside, so that one-sided drawing and rays see the outside.
void addBox(mwSlot& s, const mwVec& lo, const mwVec& hi) {
  for (int a = 0; a < 3; a++)
    for (int side = 0; side < 2; side++) {
      // The other two axes in cyclic order; the low face swaps them, which reverses its winding
      // against the high face's.
      int ua = (a + 1) % 3, va = (a + 2) % 3;
      if (!side) std::swap(ua, va);
      mwStrip strip;
      // Bit 0 of k picks the low or high end along ua and bit 1 along va, giving corners (lo,lo),
      // (hi,lo), (lo,hi), (hi,hi) in strip order.
      for (int k = 0; k < 4; k++) {
        mwVertex v;
        setAxis(v.position, a, axis(side ? hi : lo, a));
        setAxis(v.position, ua, axis(k & 1 ? hi : lo, ua));
        setAxis(v.position, va, axis(k & 2 ? hi : lo, va));
        v.normal = {};
        setAxis(v.normal, a, side ? 1.0f : -1.0f);
        strip.vertices.push_back(v);
      }
      s.strips.push_back(strip);
    }
}

mwVec lower(const mwVec& a, const mwVec& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
mwVec upper(const mwVec& a, const mwVec& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
mwVec plus(const mwVec& a, const mwVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float length(const mwVec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool placed(const kmSlot& s) { return s.at.x != 0 || s.at.y != 0 || s.at.z != 0; }

mwSlot buildSlot(const kmSlot& k) {
  mwSlot s;
  s.name = k.name;
  s.parent = k.parent;
  s.solid = k.solid ? 1 : 0;
  s.queryMask = 7;
  s.instanceFlag = 1;
  s.values[2] = 1;   // flat: the slot's colour, unlit
  s.colour[0] = k.colour.r;
  s.colour[1] = k.colour.g;
  s.colour[2] = k.colour.b;
  // Bounds are the union of all boxes, started from the first box so the zero vector is not
  // counted; a slot with no boxes keeps zero bounds, so its centre is the origin and its radius 0.
  s.boxMin = s.boxMax = {};
  for (size_t i = 0; i < k.boxes.size(); i++) {
    const auto& [lo, hi] = k.boxes[i];
    addBox(s, lo, hi);
    s.boxMin = i ? lower(s.boxMin, lo) : lo;
    s.boxMax = i ? upper(s.boxMax, hi) : hi;
  }
  s.centre = {(s.boxMin.x + s.boxMax.x) / 2, (s.boxMin.y + s.boxMax.y) / 2, (s.boxMin.z + s.boxMax.z) / 2};
  // Radius is half the diagonal: KT_TORSO's box (-0.3,-0.2,0.9)..(0.3,0.2,1.6) has centre
  // (0,0,1.25) and radius sqrt(0.09+0.04+0.1225), about 0.50.
  s.radius = length({s.boxMax.x - s.centre.x, s.boxMax.y - s.centre.y, s.boxMax.z - s.centre.z});
  return s;
}

mwKey eventKey(float time, int value) {
  mwKey key;
  key.time = time;
  // The int's bits go into the first value as they are, not converted to float, and the writer
  // copies floats out bit for bit.
  memcpy(&key.value[0], &value, 4);
  return key;
}

mwAnim buildAnim(const kmAnim& k) {
  mwAnim a;
  a.id = k.id;
  a.rate = k.rate;
  a.style = k.style;
  // Each tilted slot gets its own rotation track with the same keys: angle θ becomes (cos θ/2, sin
  // θ/2, 0, 0), a turn about X; θ = π/2 gives about (0.707, 0.707, 0, 0).
  for (int slot : k.tilt.slots) {
    mwTrack t;
    t.property = kPropRotation;
    t.kind = kKindQuaternion;
    t.slot = (int8_t)slot;
    for (const auto& [time, angle] : k.tilt.keys)   // w first, then x
      t.keys.push_back({time, {std::cos(angle / 2), std::sin(angle / 2), 0, 0}, ""});
    a.tracks.push_back(t);
  }
  std::vector<kmKey> keys = k.keys;
  // Works on a copy. The sort is stable, so keys at equal times keep their given order within a
  // track.
  std::stable_sort(keys.begin(), keys.end(), [](const kmKey& x, const kmKey& y) { return x.time < y.time; });
  // One event track a slot named, in the order the slots first appear.
  std::vector<int> slots;
  for (const kmKey& key : keys)
    if (std::find(slots.begin(), slots.end(), key.slot) == slots.end()) slots.push_back(key.slot);
  // Keys left at slot -1 get a track of their own with slot -1.
  for (int slot : slots) {
    mwTrack t;
    t.property = kPropCustomKey;
    t.kind = kKindEvent;
    t.slot = (int8_t)slot;
    for (const kmKey& key : keys)
      if (key.slot == slot) t.keys.push_back(eventKey(key.time, key.value));
    a.tracks.push_back(t);
  }
  return a;
}

}  // namespace

kmSlot kmBox(const std::string& name, mwVec lo, mwVec hi, kmColour colour) {
  kmSlot s;
  s.name = name;
  s.boxes = {{lo, hi}};
  s.colour = colour;
  return s;
}

kmSlot kmPoint(const std::string& name, mwVec at) {
  kmSlot s;
  s.name = name;
  s.at = at;
  return s;
}

mwModel kmBuild(const kmModel& k) {
  mwModel m;
  bool any = false;
  for (const kmSlot& ks : k.slots) {
    m.slots.push_back(buildSlot(ks));
    // The model's box holds every slot where it sits (parents' places added).
    mwVec at = ks.at;
    // Adds each ancestor's at to the slot's own. An index outside the list ends the walk, and the
    // guard stops it after as many steps as there are slots, so a parent loop still ends.
    for (int p = ks.parent, guard = 0; p >= 0 && p < (int)k.slots.size() && guard < (int)k.slots.size(); guard++) {
      at = plus(at, k.slots[(size_t)p].at);
      p = k.slots[(size_t)p].parent;
    }
    mwVec lo = plus(m.slots.back().boxMin, at), hi = plus(m.slots.back().boxMax, at);
    m.boxMin = any ? lower(m.boxMin, lo) : lo;
    m.boxMax = any ? upper(m.boxMax, hi) : hi;
    any = true;
  }
  // The radius is that of a sphere about the origin holding the box, from the farthest extent on
  // each axis: box (-1,-2,0)..(3,1,4) gives (3,2,4) and radius sqrt(29), about 5.39.
  m.radius = length({std::fmax(std::fabs(m.boxMin.x), std::fabs(m.boxMax.x)),
                     std::fmax(std::fabs(m.boxMin.y), std::fabs(m.boxMax.y)),
                     std::fmax(std::fabs(m.boxMin.z), std::fabs(m.boxMax.z))});
  mwAnim place;
  place.id = -1;
  // Slots at the origin get no track. A placed slot gets a position track whose keys at times 0
  // and 1 both hold its own at, not its parents' sum, so it stays put throughout.
  for (size_t i = 0; i < k.slots.size(); i++) {
    if (!placed(k.slots[i])) continue;
    const mwVec& at = k.slots[i].at;
    mwTrack t;
    t.property = kPropPosition;
    t.kind = kKindVector;
    t.slot = (int8_t)i;
    t.keys = {{0, {at.x, at.y, at.z, 0}, ""}, {1, {at.x, at.y, at.z, 0}, ""}};
    place.tracks.push_back(t);
  }
  // Kept whenever it has tracks or animations follow, so it is the first record whenever any
  // animation exists; id -1 keeps it out of the writer's id table.
  if (!place.tracks.empty() || !k.anims.empty()) m.anims.push_back(place);
  for (const kmAnim& a : k.anims) m.anims.push_back(buildAnim(a));
  // Runs after every slot is in m.slots, since pops depend on the next slot's depth.
  kmSetPops(m);
  return m;
}

void kmSetPops(mwModel& m) {
  if (mwPopsFromParents(m)) return;
  fprintf(stderr, "kindmodel: slots not in parent order\n");
  abort();
}

mwTrack kmShowSlot(int slot) {
  mwTrack t;
  t.property = kPropVisible;
  t.kind = kKindEvent;
  t.slot = (int8_t)slot;
  // One key at time 0 with value 1, stored as an int like the custom keys.
  t.keys = {eventKey(0, 1)};
  return t;
}

std::vector<uint8_t> kmWrite(const kmModel& model) { return mwWriteModel(kmBuild(model)); }

kmAnim kmAnimOf(int32_t id, float rate, uint32_t style, std::vector<kmKey> keys) {
  kmAnim a;
  a.id = id;
  a.rate = rate;
  a.style = style;
  a.keys = std::move(keys);
  return a;
}

kmModel kmKurt(void) {
  kmModel m;
  const kmColour suit = {0.25f, 0.35f, 0.6f}, skin = {0.9f, 0.7f, 0.55f};
  // Every slot keeps parent -1, so each pop count comes out 1; KT_ROOT at the origin gets no
  // rest-pose track, while KT_HANDL does.
  m.slots = {kmPoint("KT_ROOT", {0, 0, 0}),
             kmBox("KT_TORSO", {-0.3f, -0.2f, 0.9f}, {0.3f, 0.2f, 1.6f}, suit),
             kmBox("KT_BUTT", {-0.3f, -0.2f, 0}, {0.3f, 0.2f, 0.9f}, suit),
             kmBox("KT_HEAD", {-0.15f, -0.15f, 1.6f}, {0.15f, 0.2f, 1.95f}, skin),
             kmBox("KT_FORER", {0.3f, 0, 1.1f}, {0.45f, 0.5f, 1.25f}, suit),
             kmPoint("KT_HANDL", {-0.4f, 0.2f, 1.1f})};
  // The moves on the ground, rising, falling and under the chute are one run of ids.
  for (int32_t id = ANIM_RUNF; id <= ANIM_CHUTER; id++) m.anims.push_back(kmAnimOf(id, 1, 0));
  // Rate 1, style 0: these loop once a second.
  for (int32_t id : {ANIM_DOWN, ANIM_READY0, ANIM_READY1, ANIM_READY2, ANIM_TURN, ANIM_SHOOT, ANIM_ACTION02, ANIM_ACTION03,
                     ANIM_ACTION07})
    m.anims.push_back(kmAnimOf(id, 1, 0));
  // Rate 2, style 1: played once in half a second.
  for (int32_t id : {ANIM_LAND, ANIM_DAMAGE0, ANIM_DAMAGE1, ANIM_GRABLEDGE, ANIM_ACTION04, ANIM_ACTION05,
                     ANIM_ACTION06})
    m.anims.push_back(kmAnimOf(id, 2, 1));
  // Each key has the default slot -1, so each of these animations gets one event track with slot
  // -1.
  m.anims.push_back(kmAnimOf(ANIM_THROW, 2, 1, {{0.5f, CUSTKEY_THROW}}));
  m.anims.push_back(kmAnimOf(ANIM_KNOCKDOWN, 1, 1, {{0.3f, CUSTKEY_USER1}}));
  m.anims.push_back(kmAnimOf(ANIM_DIE, 1, 1, {{0.3f, CUSTKEY_USER2}}));
  return m;
}

kmModel kmKurtChute(void) {
  kmModel m;
  m.slots = {kmBox("KT_CHUTEA", {-1.2f, -1.2f, 2.5f}, {1.2f, 1.2f, 2.8f}, {0.8f, 0.2f, 0.2f})};
  // Animations exist, so an empty rest pose still comes first.
  m.anims = {kmAnimOf(ANIM_CLOSE, 1, 1), kmAnimOf(ANIM_OPEN, 1, 1)};
  return m;
}
