/*
 * Serializes an mwModel into a little-endian file image. A fixed 212-byte header is reserved first
 * and patched at the end; after it come the slot records and texture names. Non-world models then
 * get five animation tables, while every model gets strip and vertex tables; non-world models end
 * with an id table, and world models may add collision tables and an embedded node tree. Each
 * table walks the model in the same nested order as the tables that count into it, so running
 * indices such as first strip, track, key, vertex and triangle agree. mwPopsFromParents derives
 * the pop counts the slot records carry, and the samples below give tests fixed shapes.
 */
#include "tools/modwrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zent/ztbytes.h"

namespace {

// A growing little-endian file image.
struct Out {
  std::vector<uint8_t> b;
  // When set, align() adds nothing and tables sit back to back.
  bool packed = false;

  size_t at() const { return b.size(); }
  // Pads with zero bytes to the next multiple of 4; 21 bytes become 24.
  void align() {
    while (!packed && b.size() % 4) b.push_back(0);
  }
  void u8(uint32_t v) { b.push_back((uint8_t)v); }
  // Low byte first at every width; bits above the width are dropped.
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  // Stores the float's bit pattern, not a converted value.
  void f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    u32(v);
  }
  void vec(const mwVec& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  // Exactly n bytes: longer names are cut at n with no terminator, shorter ones are zero-filled.
  void text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; i++) u8(i < s.size() ? (uint8_t)s[i] : 0);
  }
  void zeros(size_t n) { b.resize(b.size() + n, 0); }
};

// Scales a unit value to the signed range: 1 gives 32767, -1 gives -32767, and 0.5 gives 16384,
// since 16383.5 rounds away from zero.
int16_t fixed16(float f) { return (int16_t)std::lround(f * 32767.0f); }
// Same for 8 bits: 1 gives 127, -0.5 gives -64.
int8_t fixed8(float f) { return (int8_t)std::lround(f * 127.0f); }

mwVec sub(mwVec a, mwVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A zero cross product, from a degenerate triangle, is returned as zero rather than divided by
// zero.
mwVec unitCross(mwVec a, mwVec b) {
  mwVec c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  float l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  if (l > 0) c = {c.x / l, c.y / l, c.z / l};
  return c;
}

// Header field offsets.
enum {
  // Byte offsets into the 212-byte header, filled in with put() after the body is written.
  H_ANIMS = 8, H_TARGETS = 12, H_SLOTS = 18, H_TEXTURES = 24, H_GROUPS = 26,
  H_SLOT_OFF = 32, H_ANIM_OFF = 36, H_TRACK_OFF = 40, H_TARGET_OFF = 44, H_KEY_OFF = 48,
  H_VALUE_OFF = 52, H_STRIP_OFF = 56, H_VERTEX_OFF = 60, H_TEXTURE_OFF = 64, H_COLL_OFF = 68,
  H_ANIMID_OFF = 80, H_RADIUS = 84, H_WORLD = 156, H_HAS_BSP = 162, H_BOX = 164, H_COLLBOX = 188,
  H_SIZE = 212
};

// The number of ancestors of slot i; -1 when its parents do not lead to
// the root.
int depthOf(const std::vector<mwSlot>& slots, int i) {
  // Fails when a parent is below -1, is not earlier in the list than slot i, or the chain outgrows
  // the list; parents [-1, 0, 1] give slot 2 depth 2.
  int depth = 0;
  for (int p = slots[(size_t)i].parent; p != -1; p = slots[(size_t)p].parent) {
    if (p < 0 || p >= i || ++depth > (int)slots.size()) return -1;
  }
  return depth;
}

void writeSlots(Out& o, const mwModel& m) {
  int strip = 0;
  for (const mwSlot& s : m.slots) {
    // Each record is 136 bytes: name 16, four vectors 48, colour and values 32, radius 4, 8 zero
    // bytes, four 16-bit fields, 6 zero bytes, the collision group, then 12 flag bytes.
    o.text(s.name, 16);
    o.vec(s.worldPosition);
    o.vec(s.boxMin);
    o.vec(s.boxMax);
    o.vec(s.centre);
    for (float c : s.colour) o.f32(c);
    for (float v : s.values) o.f32(v);
    o.f32(s.radius);
    o.zeros(8);
    // Parent or group -1 becomes 0xFFFF here, and texture -1 becomes 0xFF below, through the
    // unsigned casts.
    o.u16((uint16_t)s.parent);
    o.u16((uint16_t)s.pops);
    // Index of this slot's first strip; writeMesh writes the strips in the same slot order.
    o.u16((uint16_t)strip);
    o.u16((uint16_t)s.strips.size());
    strip += (int)s.strips.size();
    o.zeros(6);
    o.u16((uint16_t)s.collGroup);
    for (uint8_t v : {s.hidden, (uint8_t)0, s.instanceFlag, s.twoSided, s.queryMask, s.shadowMesh, (uint8_t)0,
                      s.visible, s.collidable, s.solid, s.forceHidden, (uint8_t)s.texture})
      o.u8(v);
  }
}

void writeAnimations(Out& o, const mwModel& m, uint32_t offsets[5]) {
  o.align();
  // Animation records of 32 bytes: id, 4 zero bytes, both rates, style, autoStart, first track
  // index and track count.
  offsets[0] = (uint32_t)o.at();
  int track = 0;
  for (const mwAnim& a : m.anims) {
    o.u32((uint32_t)a.id);
    o.zeros(4);
    o.f32(a.rate);
    o.f32(a.weightRate);
    o.u32(a.style);
    o.u32(a.autoStart);
    o.u32((uint32_t)track);
    o.u32((uint32_t)a.tracks.size());
    track += (int)a.tracks.size();
  }
  o.align();
  // One 8-byte record per track in the same order: a target index equal to the track's overall
  // index, its first key index and its key count, with key indices running over every track of
  // every animation.
  offsets[1] = (uint32_t)o.at();
  int target = 0, key = 0;
  for (const mwAnim& a : m.anims)
    for (const mwTrack& t : a.tracks) {
      o.u32((uint32_t)target++);
      o.u16((uint16_t)key);
      o.u16((uint16_t)t.keys.size());
      key += (int)t.keys.size();
    }
  o.align();
  // One 4-byte descriptor per track, in the same order.
  offsets[2] = (uint32_t)o.at();
  for (const mwAnim& a : m.anims)
    for (const mwTrack& t : a.tracks) {
      o.u8(t.property);
      o.u8(t.kind);
      o.u8(t.childTag);
      o.u8((uint8_t)t.slot);
    }
  o.align();
  // Per key, 8 bytes: its time and its value record's index, which is just its overall key index.
  offsets[3] = (uint32_t)o.at();
  int value = 0;
  for (const mwAnim& a : m.anims)
    for (const mwTrack& t : a.tracks)
      for (const mwKey& k : t.keys) {
        o.f32(k.time);
        o.u32((uint32_t)value++);
      }
  o.align();
  // Per key, 16 bytes of value: four floats, or the name cut or padded to 16 bytes when it has
  // one.
  offsets[4] = (uint32_t)o.at();
  for (const mwAnim& a : m.anims)
    for (const mwTrack& t : a.tracks)
      for (const mwKey& k : t.keys) {
        if (k.name.empty())
          for (float f : k.value) o.f32(f);
        else
          o.text(k.name, 16);
      }
}

void writeMesh(Out& o, const mwModel& m, uint32_t* stripOffset, uint32_t* vertexOffset) {
  o.align();
  *stripOffset = (uint32_t)o.at();
  int vertex = 0;
  for (const mwSlot& s : m.slots)
    for (const mwStrip& st : s.strips) {
      o.u32((uint32_t)vertex);
      o.u32((uint32_t)st.vertices.size());
      o.zeros(24);
      vertex += (int)st.vertices.size();
    }
  o.align();
  *vertexOffset = (uint32_t)o.at();
  // Vertex records of 32 bytes: position, UV, the normal twice (16-bit, then 8-bit fixed point)
  // and the colour.
  for (const mwSlot& s : m.slots)
    for (const mwStrip& st : s.strips)
      for (const mwVertex& v : st.vertices) {
        o.vec(v.position);
        o.f32(v.u);
        o.f32(v.v);
        for (float n : {v.normal.x, v.normal.y, v.normal.z}) o.u16((uint16_t)fixed16(n));
        for (float n : {v.normal.x, v.normal.y, v.normal.z}) o.u8((uint8_t)fixed8(n));
        o.u8(v.r);
        o.u8(v.g);
        o.u8(v.b);
      }
}

void writeCollision(Out& o, const mwModel& m, int32_t offsets[3]) {
  o.align();
  // Group records of 32 bytes: first triangle, triangle count and the group's box. Indices left
  // over past the last full three are dropped here and in the triangle loop alike.
  offsets[0] = (int32_t)o.at();
  int tri = 0;
  for (const mwCollGroup& g : m.collGroups) {
    int n = (int)g.triangles.size() / 3;
    o.u32((uint32_t)tri);
    o.u32((uint32_t)n);
    o.vec(g.boxMin);
    o.vec(g.boxMax);
    tri += n;
  }
  // No align call before the next two tables; their records are 24 and 12 bytes, so they keep the
  // group table's 4-byte alignment.
  offsets[1] = (int32_t)o.at();
  for (const mwCollGroup& g : m.collGroups)
    for (size_t i = 0; i + 2 < g.triangles.size(); i += 3) {
      for (int k = 0; k < 3; k++) o.u32((uint32_t)g.triangles[i + k]);
      const mwVec& p0 = m.collVertices[g.triangles[i]];
      const mwVec& p1 = m.collVertices[g.triangles[i + 1]];
      const mwVec& p2 = m.collVertices[g.triangles[i + 2]];
      // The normal is (p1-p0)×(p2-p1) made unit: for the floor triangle (-10,-10,0), (10,-10,0),
      // (10,10,0) it is (20,0,0)×(0,20,0), giving (0,0,1).
      o.vec(unitCross(sub(p1, p0), sub(p2, p1)));
    }
  offsets[2] = (int32_t)o.at();
  for (const mwVec& v : m.collVertices) o.vec(v);
}

// Little-endian write into bytes already present; at + bytes must lie within b.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// Each node takes 24 bytes: plane normal and d, then the back and front indices.
void writeNodes(Out& o, const std::vector<mwBspNode>& nodes) {
  for (const mwBspNode& n : nodes) {
    o.f32(n.nx);
    o.f32(n.ny);
    o.f32(n.nz);
    o.f32(n.d);
    o.u32((uint32_t)n.back);
    o.u32((uint32_t)n.front);
  }
}

}  // namespace

bool mwPopsFromParents(mwModel& m) {
  const int n = (int)m.slots.size();
  std::vector<int> depth((size_t)n), pops((size_t)n);
  // All depths are checked before anything is written, so a failure leaves the slots unchanged.
  for (int i = 0; i < n; i++) {
    depth[(size_t)i] = depthOf(m.slots, i);
    if (depth[(size_t)i] < 0) return false;
  }
  for (int i = 0; i < n; i++) {
    const int next = i + 1 < n ? depth[(size_t)i + 1] : 0;
    // the next slot's parent must be this slot or one of its ancestors
    if (i + 1 < n && m.slots[(size_t)i + 1].parent != -1) {
      int p = i;
      while (p != -1 && p != m.slots[(size_t)i + 1].parent) p = m.slots[(size_t)p].parent;
      if (p == -1) return false;
    }
    // Closes this slot's level and each level the next slot is not in: parents [-1, 0, 1, 0] give
    // depths [0, 1, 2, 1] and pops [0, 0, 2, 2], and the last slot always pops depth + 1.
    pops[(size_t)i] = depth[(size_t)i] + 1 - next;
  }
  for (int i = 0; i < n; i++) m.slots[(size_t)i].pops = pops[(size_t)i];
  return true;
}

std::vector<uint8_t> mwWriteModel(const mwModel& m) {
  Out o;
  o.packed = m.packed;
  // The header stays zeros until it is patched at the end, and the slot table starts right after
  // it, at byte 212.
  o.zeros(H_SIZE);
  uint32_t slotOffset = (uint32_t)o.at();
  writeSlots(o, m);
  uint32_t textureOffset = (uint32_t)o.at();
  // Texture entries take 21 bytes (name 16, extension 5), so the next table's align() may pad.
  for (const mwTexture& t : m.textures) {
    o.text(t.name, 16);
    o.text(t.ext, 5);
  }
  uint32_t anim[5] = {0, 0, 0, 0, 0};
  int tracks = 0;
  // World models write no animation tables, so their animation offsets and track count stay 0.
  if (!m.world) {
    writeAnimations(o, m, anim);
    for (const mwAnim& a : m.anims) tracks += (int)a.tracks.size();
  }
  uint32_t stripOffset, vertexOffset;
  writeMesh(o, m, &stripOffset, &vertexOffset);
  // Collision offsets stay -1, stored as all 0xFF bytes, unless a world model has groups.
  int32_t coll[3] = {-1, -1, -1};
  if (m.world && !m.collGroups.empty()) writeCollision(o, m, coll);
  uint32_t animIdOffset = (uint32_t)o.at();
  if (!m.world) {
    // One byte per id from 0 to the highest, holding the animation's index or 255 when no
    // animation has that id; negative ids such as the rest pose's -1 are left out. Ids [-1, 3]
    // give [255, 255, 255, 1], and no animations give an empty table.
    int32_t ids = 0;
    for (const mwAnim& a : m.anims)
      if (a.id >= ids) ids = a.id + 1;
    std::vector<uint8_t> table((size_t)ids, 255);
    for (size_t i = 0; i < m.anims.size(); i++)
      if (m.anims[i].id >= 0) table[(size_t)m.anims[i].id] = (uint8_t)i;
    for (uint8_t v : table) o.u8(v);
  }
  int32_t bspOffset = -1;
  if (m.world && !m.bsp.empty()) {
    o.align();
    bspOffset = (int32_t)o.at();
    writeNodes(o, m.bsp);
  }

  std::vector<uint8_t>& b = o.b;
  // Counts are 16-bit, and a world model counts no animations.
  put(b, H_ANIMS, m.world ? 0 : (uint32_t)m.anims.size(), 2);
  put(b, H_TARGETS, (uint32_t)tracks, 2);
  put(b, H_SLOTS, (uint32_t)m.slots.size(), 2);
  put(b, H_TEXTURES, (uint32_t)m.textures.size(), 2);
  put(b, H_GROUPS, (uint32_t)m.collGroups.size(), 2);
  put(b, H_SLOT_OFF, slotOffset, 4);
  // A world model stores its node table's offset in the field non-world models use for animation
  // records, and stores -1 there when it has no tree.
  put(b, H_ANIM_OFF, m.world ? (uint32_t)bspOffset : anim[0], 4);
  // The other four animation-table offsets fill the four fields after H_ANIM_OFF, in the order
  // writeAnimations wrote them.
  for (int i = 1; i < 5; i++) put(b, H_ANIM_OFF + 4 * i, anim[i], 4);
  put(b, H_STRIP_OFF, stripOffset, 4);
  put(b, H_VERTEX_OFF, vertexOffset, 4);
  put(b, H_TEXTURE_OFF, textureOffset, 4);
  for (int i = 0; i < 3; i++) put(b, H_COLL_OFF + 4 * i, (uint32_t)coll[i], 4);
  put(b, H_ANIMID_OFF, animIdOffset, 4);
  uint32_t v;
  memcpy(&v, &m.radius, 4);
  put(b, H_RADIUS, v, 4);
  put(b, H_WORLD, m.world ? 1 : 0, 4);
  b[H_HAS_BSP] = m.hasBsp ? 1 : 0;
  // The model box goes at H_BOX and the collision box at H_COLLBOX, each as min then max (12 bytes
  // on) in three floats; the last one ends at byte 212.
  const mwVec* boxes[4] = {&m.boxMin, &m.boxMax, &m.collMin, &m.collMax};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) {
      float f = k == 0 ? boxes[i]->x : k == 1 ? boxes[i]->y : boxes[i]->z;
      memcpy(&v, &f, 4);
      put(b, (size_t)(i < 2 ? H_BOX : H_COLLBOX) + 12 * (i % 2) + 4 * k, v, 4);
    }
  return b;
}

// Just the node records, with no header and no padding.
std::vector<uint8_t> mwWriteBsp(const std::vector<mwBspNode>& nodes) {
  Out o;
  writeNodes(o, nodes);
  return o.b;
}

// Returns false when the file cannot be opened, the write is short, or closing fails; once opened,
// the file is always closed.
bool mwSave(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

void mwPut16(std::vector<uint8_t>& bytes, size_t offset, int32_t value) { put(bytes, offset, (uint32_t)value, 2); }
void mwPut32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) { put(bytes, offset, (uint32_t)value, 4); }
uint32_t mwGet32(const std::vector<uint8_t>& bytes, size_t offset) { return ztReadU32(bytes.data() + offset); }

// Samples.

static mwStrip quad(mwVec a, mwVec b, mwVec c, mwVec d, mwVec n) {
  mwStrip s;
  const mwVec corners[4] = {a, b, c, d};
  // Corners in strip order with these UVs, all sharing the normal n.
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    mwVertex v;
    v.position = corners[i];
    v.u = uv[i][0];
    v.v = uv[i][1];
    v.normal = n;
    s.vertices.push_back(v);
  }
  return s;
}

mwModel mwCube(float h) {
  mwModel m;
  // Half the diagonal of a cube of half-width h.
  m.radius = std::sqrt(3.0f) * h;
  m.boxMin = {-h, -h, -h};
  m.boxMax = {h, h, h};
  mwSlot s;
  s.name = "cube";
  s.boxMin = m.boxMin;
  s.boxMax = m.boxMax;
  s.radius = m.radius;
  s.texture = 0;
  // Two quads per axis, each a strip of 4 vertices.
  for (int axis = 0; axis < 3; axis++)
    for (float side : {-h, h}) {
      // Puts the face's axis at side and the next two axes at a and b, in cyclic order.
      auto p = [&](float a, float b) {
        mwVec v;
        float* f[3] = {&v.x, &v.y, &v.z};
        *f[axis] = side;
        *f[(axis + 1) % 3] = a;
        *f[(axis + 2) % 3] = b;
        return v;
      };
      mwVec n;
      float* nf[3] = {&n.x, &n.y, &n.z};
      *nf[axis] = side > 0 ? 1.0f : -1.0f;
      s.strips.push_back(quad(p(-h, -h), p(h, -h), p(-h, h), p(h, h), n));
    }
  m.slots.push_back(s);
  m.textures.push_back({"crate", ".tex"});
  return m;
}

static mwStrip triangle(float size) {
  mwStrip s;
  // Three vertices, at the origin and along +X and +Y, with default UVs and the +Z normal.
  for (mwVec p : {mwVec{0, 0, 0}, mwVec{size, 0, 0}, mwVec{0, size, 0}}) {
    mwVertex v;
    v.position = p;
    s.vertices.push_back(v);
  }
  return s;
}

mwModel mwTwoSlot() {
  mwModel m;
  m.boxMin = {-1, -1, 0};
  m.boxMax = {1, 3, 2};
  m.radius = 2;
  mwSlot base;
  base.name = "base";
  base.strips.push_back(triangle(1));
  base.colour[0] = 0.5f;
  base.values[2] = 0.25f;
  // The arm copies base's strip, colour and values, then changes its name, parent, visibility and
  // instance flag.
  mwSlot arm = base;
  arm.name = "arm";
  arm.parent = 0;
  arm.visible = 0;
  arm.instanceFlag = 1;
  m.slots = {base, arm};
  mwAnim a;
  a.id = 3;
  a.rate = 2;
  mwTrack move;
  // Property 1, kind 0 match the position-vector numbers that kindmodel uses.
  move.property = 1;
  move.kind = 0;
  move.slot = 1;
  move.keys = {{0, {0, 1, 0, 0}, ""}, {1, {0, 2, 0, 0}, ""}};
  mwTrack turn;
  turn.property = 2;
  turn.kind = 1;
  turn.slot = 1;
  // sqrt(0.5) is both cos 45° and sin 45°, so (s, 0, 0, s), read w first, is a quarter turn about
  // Z from the identity (1, 0, 0, 0).
  float s = std::sqrt(0.5f);
  turn.keys = {{0, {1, 0, 0, 0}, ""}, {1, {s, 0, 0, s}, ""}};
  a.tracks = {move, turn};
  m.anims.push_back(a);
  return m;
}

mwModel mwTreeWorld(const std::string& treeName, const std::vector<mwBspNode>& tree, float half) {
  mwModel m;
  m.world = true;
  m.hasBsp = true;
  m.radius = 1000;
  m.boxMin = m.collMin = {-half, -half, -half};
  m.boxMax = m.collMax = {half, half, half};
  mwSlot s;
  s.name = "room";
  m.slots.push_back(s);
  // The tree is both embedded and named in the texture table with ".bsp".
  m.textures.push_back({treeName, ".bsp"});
  m.bsp = tree;
  return m;
}

std::vector<mwBspNode> mwBoxTree() {
  const float planes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<mwBspNode> nodes;
  for (int i = 0; i < 6; i++) {
    mwBspNode n;
    n.nx = planes[i][0];
    n.ny = planes[i][1];
    n.nz = planes[i][2];
    // Each node's back leads to the next one, so the six planes form one chain; node 5 ends it
    // with -1, and no node has a front child.
    n.d = -1;
    n.front = -1;
    n.back = i < 5 ? i + 1 : -1;
    nodes.push_back(n);
  }
  return nodes;
}

mwModel mwWorld() {
  mwModel m;
  m.world = true;
  m.radius = 20;
  m.boxMin = m.collMin = {-10, -10, 0};
  m.boxMax = m.collMax = {10, 10, 5};
  mwSlot floor;
  floor.name = "floor";
  floor.worldPosition = {0, 0, 0};
  floor.strips.push_back(quad({-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {0, 0, 1}));
  // Groups 0 and 1 index m.collGroups below.
  floor.collGroup = 0;
  floor.texture = 0;
  // The wall reuses the floor's strip, moved by its worldPosition, and has no texture.
  mwSlot wall = floor;
  wall.name = "wall";
  wall.worldPosition = {0, 10, 2.5f};
  wall.collGroup = 1;
  wall.texture = -1;
  m.slots = {floor, wall};
  // Vertices 0-3 are the floor's corners at z = 0, and 4 and 5 are the wall's top edge at y = 10,
  // z = 5; each group lists two triangles.
  m.collVertices = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {-10, 10, 5}, {10, 10, 5}};
  m.collGroups.push_back({{0, 1, 2, 0, 2, 3}, {-10, -10, 0}, {10, 10, 0}});
  m.collGroups.push_back({{3, 2, 5, 3, 5, 4}, {-10, 10, 0}, {10, 10, 5}});
  m.textures = {{"stone", ".tex"}, {"world", ".bsp"}};
  m.bsp = mwBoxTree();
  return m;
}

mwModel mwGrid(int triangles, int slots) {
  mwModel m;
  m.radius = 100;
  // Slot i lies at height i: the box holds the top one too.
  m.boxMax = {100, 100, slots > 1 ? (float)(slots - 1) : 1};
  // Triangles per slot, rounded up: 100 triangles over 3 slots give 34 per slot, 102 in all.
  int perSlot = (triangles + slots - 1) / slots;
  for (int i = 0; i < slots; i++) {
    mwSlot s;
    s.name = "part" + std::to_string(i);
    s.parent = i - 1;
    for (int left = perSlot, row = 0; left > 0; row++) {
      // Strips hold at most 32 triangles, so 34 become one strip of 32 and one of 2.
      int n = left < 32 ? left : 32;  // triangles in this strip
      mwStrip st;
      // Counter-clockwise seen from +Z, the side the normals face.
      for (int k = 0; k < n + 2; k++) {
        mwVertex v;
        // Vertices zigzag between the row's top (even k) and bottom (odd k) edges, moving one step
        // in x every two: row 0 gives (0,1), (0,0), (1,1), (1,0) and onward, n + 2 vertices for n
        // triangles.
        v.position = {(float)(k / 2), (float)(row + 1 - k % 2), (float)i};
        v.u = v.position.x;
        v.v = v.position.y;
        st.vertices.push_back(v);
      }
      s.strips.push_back(st);
      left -= n;
      // The last strip sets the box's y to its row's top; x is 16, the width of a full 32-triangle
      // strip.
      s.boxMax = {16, (float)(row + 1), (float)i};
    }
    s.boxMin = {0, 0, (float)i};
    m.slots.push_back(s);
  }
  return m;
}
