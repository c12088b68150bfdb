#include "tools/samplegame.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "drel/drelgametab.h"

#include "tools/fontwrite.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/stawrite.h"
#include "tools/texwrite.h"

namespace {

// -- fonts ---------------------------------------------------------------------

// The dialog font: a texel a column, a texel between letters. The text
// font: three texels a column and two between, in cells wide enough that
// its letters are narrow: the status overlay's longest line then ends short
// of the demo caption beside it.
const fwShape kDialogFont = {24, 8, 10, 1, 1, true};
const fwShape kTextFont = {16, 32, 8, 3, 2, false};

// -- pictures ----------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

// An RGB picture addressed from the top; the texture stores it bottom row first.
struct Picture {
  int width, height;
  std::vector<Rgb> px;
  Picture(int w, int h, Rgb fill) : width(w), height(h), px((size_t)w * h, fill) {}
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[(size_t)y * width + x] = c;
  }
  void rect(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) set(x, y, c);
  }
  // The sample font's glyphs, each texel scale x scale, centred on row y.
  void text(const char* s, int y, int scale, Rgb c) {
    int w = 0;
    for (const char* p = s; *p; p++) w += glyphWidth(*p) + 1;
    int x = (width - (w - 1) * scale) / 2;
    for (const char* p = s; *p; p++) {
      const char* rows = fwGlyphRows(*p);
      for (int i = 0, row = 0, col = 0; rows && rows[i]; i++) {
        if (rows[i] == '/') {
          row++;
          col = 0;
          continue;
        }
        if (rows[i] == '#') rect(x + col * scale, y + row * scale, scale, scale, c);
        col++;
      }
      x += (glyphWidth(*p) + 1) * scale;
    }
  }
  static int glyphWidth(char c) {
    const char* rows = fwGlyphRows(c);
    return rows ? (int)strcspn(rows, "/") : 2;
  }
  std::vector<uint8_t> tex() const {
    twHeader h;
    h.width = (uint32_t)width;
    h.height = (uint32_t)height;
    h.components = 3;
    h.clamp = 1;
    std::vector<uint8_t> bytes;
    for (int y = height - 1; y >= 0; y--)
      for (int x = 0; x < width; x++) {
        const Rgb& c = px[(size_t)y * width + x];
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
      }
    return twPlain(h, bytes);
  }
};

// A full-screen picture: a band of the given rows with a word (10 rows
// high) wordRow rows down, on a plain ground.
std::vector<uint8_t> banner(const char* word, Rgb ground, Rgb band, Rgb ink, int bandRow = 6, int bandRows = 20,
                            int wordRow = 11) {
  Picture p(64, 32, ground);
  p.rect(0, bandRow, 64, bandRows, band);
  p.text(word, wordRow, 2, ink);
  return p.tex();
}

// The loading screen's progress bar: the upper half is its frame, the lower
// half (cut at the progress) its fill. The screen behind it is a picture of
// its own, so the word shows once.
std::vector<uint8_t> loadingBar() {
  Picture p(64, 32, {40, 40, 40});
  p.rect(2, 2, 60, 12, {10, 10, 10});
  p.rect(0, 16, 64, 16, {170, 170, 180});
  return p.tex();
}

// A square of one colour with an alpha that falls off from the middle
// (round: a star's flare, clamped and clear to its edge texels, since a
// star's triangle reaches past the square) or stays (a text box).
std::vector<uint8_t> spot(int size, Rgb c, float alpha, bool round) {
  twHeader h;
  h.width = h.height = (uint32_t)size;
  h.components = 4;
  h.blend = 1;
  h.clamp = round;
  const float edge = 1 - 1.0f / size;   // the edge texels' centres
  std::vector<uint8_t> px;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      float a = round ? std::fmax(0.0f, 1 - std::sqrt(dx * dx + dy * dy) / edge) : 1.0f;
      px.insert(px.end(), {c.r, c.g, c.b, (uint8_t)std::lround(255 * alpha * a)});
    }
  return twPlain(h, px);
}

// -- models ------------------------------------------------------------------

struct Colour {
  float r, g, b;
};

mwVertex vertex(mwVec p, mwVec n, Colour c) {
  mwVertex v;
  v.position = p;
  v.normal = n;
  v.r = (uint8_t)std::lround(c.r * 255);
  v.g = (uint8_t)std::lround(c.g * 255);
  v.b = (uint8_t)std::lround(c.b * 255);
  return v;
}

void grow(mwSlot& s, mwVec p) {
  s.boxMin = {std::fmin(s.boxMin.x, p.x), std::fmin(s.boxMin.y, p.y), std::fmin(s.boxMin.z, p.z)};
  s.boxMax = {std::fmax(s.boxMax.x, p.x), std::fmax(s.boxMax.y, p.y), std::fmax(s.boxMax.z, p.z)};
}

// A slot of plain strips, both sides drawn; flat slots ignore the lights.
mwSlot slot(const std::string& name, bool flat, Colour c) {
  mwSlot s;
  s.name = name;
  s.twoSided = 1;
  s.boxMin = {1e9f, 1e9f, 1e9f};
  s.boxMax = {-1e9f, -1e9f, -1e9f};
  if (flat) {
    s.values[2] = 1;
    s.colour[0] = c.r;
    s.colour[1] = c.g;
    s.colour[2] = c.b;
  }
  return s;
}

void quad(mwSlot& s, mwVec a, mwVec b, mwVec c, mwVec d, mwVec n, Colour col) {
  mwStrip st;
  for (const mwVec& p : {a, b, c, d}) {
    st.vertices.push_back(vertex(p, n, col));
    grow(s, p);
  }
  s.strips.push_back(st);
}

// The six faces of the box lo..hi, normals outward (or inward for a room).
void box(mwSlot& s, mwVec lo, mwVec hi, Colour c, bool inward = false) {
  float k = inward ? -1.0f : 1.0f;
  quad(s, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {0, 0, -k}, c);
  quad(s, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {0, 0, k}, c);
  quad(s, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {0, -k, 0}, c);
  quad(s, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {0, k, 0}, c);
  quad(s, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {-k, 0, 0}, c);
  quad(s, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {k, 0, 0}, c);
}

// A tree at (x, y): a trunk and a four-sided crown.
void tree(mwModel& m, const std::string& name, float x, float y, bool flat) {
  mwSlot trunk = slot(name + "trunk", flat, {0.45f, 0.3f, 0.15f});
  box(trunk, {x - 0.15f, y - 0.15f, 0}, {x + 0.15f, y + 0.15f, 1.5f}, {0.3f, 0.2f, 0.1f});
  mwSlot crown = slot(name + "crown", flat, {0.2f, 0.6f, 0.25f});
  const Colour green = {0.1f, 0.35f, 0.12f};
  const float r = 1.2f, z0 = 1.2f, top = 4.2f;
  const mwVec corners[4] = {{x - r, y - r, z0}, {x + r, y - r, z0}, {x + r, y + r, z0}, {x - r, y + r, z0}};
  for (int i = 0; i < 4; i++) {
    mwVec a = corners[i], b = corners[(i + 1) % 4];
    mwVec n = {(a.y - y) + (b.y - y), -((a.x - x) + (b.x - x)), 0};
    n = {-n.y, n.x, 0.6f};   // outward and up
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    mwStrip st;
    for (const mwVec& p : {a, b, mwVec{x, y, top}}) {
      st.vertices.push_back(vertex(p, n, green));
      grow(crown, p);
    }
    crown.strips.push_back(st);
  }
  m.slots.push_back(trunk);
  m.slots.push_back(crown);
}

const float kWall = 0.2f;   // walls' thickness
const float kTop = 10;      // the rooms' boxes and their collision reach this high

// Walls of height h around lo..hi with a door of half-width door in the
// +Y wall (0: none) and no -Y wall when open.
void walls(mwSlot& s, mwVec lo, mwVec hi, float h, Colour c, float door, bool openBack) {
  const float t = kWall;
  box(s, {lo.x - t, lo.y, 0}, {lo.x, hi.y, h}, c);
  box(s, {hi.x, lo.y, 0}, {hi.x + t, hi.y, h}, c);
  if (!openBack) box(s, {lo.x, lo.y - t, 0}, {hi.x, lo.y, h}, c);
  if (door <= 0) {
    box(s, {lo.x, hi.y, 0}, {hi.x, hi.y + t, h}, c);
  } else {
    box(s, {lo.x, hi.y - t, 0}, {-door, hi.y + t, h}, c);
    box(s, {door, hi.y - t, 0}, {hi.x, hi.y + t, h}, c);
  }
}

// -- collision ---------------------------------------------------------------

// A face of a room's open space as two collision triangles, turned so that
// they face along n (into the space).
void face(mwModel& m, int group, mwVec a, mwVec b, mwVec c, mwVec d, mwVec n) {
  mwVec u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - b.x, c.y - b.y, c.z - b.z};
  mwVec x = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  if (x.x * n.x + x.y * n.y + x.z * n.z < 0) std::swap(b, d);
  const int32_t at = (int32_t)m.collVertices.size();
  m.collVertices.insert(m.collVertices.end(), {a, b, c, d});
  mwCollGroup& g = m.collGroups[(size_t)group];
  g.triangles.insert(g.triangles.end(), {at, at + 1, at + 2, at, at + 2, at + 3});
  for (const mwVec& p : {a, b, c, d}) {
    g.boxMin = {std::fmin(g.boxMin.x, p.x), std::fmin(g.boxMin.y, p.y), std::fmin(g.boxMin.z, p.z)};
    g.boxMax = {std::fmax(g.boxMax.x, p.x), std::fmax(g.boxMax.y, p.y), std::fmax(g.boxMax.z, p.z)};
  }
}

// A wall face on the plane y = at between x0 and x1, facing ny.
void faceY(mwModel& m, float at, float x0, float x1, float ny) {
  face(m, 1, {x0, at, 0}, {x1, at, 0}, {x1, at, kTop}, {x0, at, kTop}, {0, ny, 0});
}

// A wall face on the plane x = at between y0 and y1, facing nx.
void faceX(mwModel& m, float at, float y0, float y1, float nx) {
  face(m, 1, {at, y0, 0}, {at, y1, 0}, {at, y1, kTop}, {at, y0, kTop}, {nx, 0, 0});
}

// The end wall of a room at y = edge (the room lies on the side ny), with
// a door of half-width door whose wall stands inside the room's edge; the
// door's posts reach to the edge, where the next room takes over.
void endFaces(mwModel& m, mwVec lo, mwVec hi, float edge, float ny, float door) {
  if (door <= 0) return faceY(m, edge, lo.x, hi.x, ny);
  const float inner = edge + ny * kWall;
  faceY(m, inner, lo.x, -door, ny);
  faceY(m, inner, door, hi.x, ny);
  faceX(m, -door, std::fmin(edge, inner), std::fmax(edge, inner), 1);
  faceX(m, door, std::fmin(edge, inner), std::fmax(edge, inner), -1);
}

// The collision triangles of a room's open space lo..hi: its floor (the
// floor slot's group) and the inner faces of its walls (the walls' group).
// A door in the north wall (doorNorth) or in the south wall of the room
// before it (doorSouth) opens that end.
void roomFaces(mwModel& m, mwVec lo, mwVec hi, float doorNorth, float doorSouth) {
  m.collGroups.assign(2, {{}, {1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}});
  face(m, 0, {lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}, {0, 0, 1});
  const float south = lo.y + (doorSouth > 0 ? kWall : 0), north = hi.y - (doorNorth > 0 ? kWall : 0);
  faceX(m, lo.x, south, north, 1);
  faceX(m, hi.x, south, north, -1);
  endFaces(m, lo, hi, lo.y, 1, doorSouth);
  endFaces(m, lo, hi, hi.y, -1, doorNorth);
}

// A tree node: the space where n.p + d > 0 goes on to front, the rest to
// back; -1 ends a walk, solid behind a plane and open in front of one.
mwBspNode plane(float nx, float ny, float nz, float d, int32_t back, int32_t front) {
  mwBspNode n;
  n.nx = nx, n.ny = ny, n.nz = nz, n.d = d;
  n.back = back, n.front = front;
  return n;
}

// The open space above the floor within lo..hi in x and y (no ceiling:
// the walls stand on up).
std::vector<mwBspNode> boxTree(mwVec lo, mwVec hi) {
  return {plane(0, 0, 1, 0, -1, 1),     plane(1, 0, 0, -lo.x, -1, 2),  plane(-1, 0, 0, hi.x, -1, 3),
          plane(0, 1, 0, -lo.y, -1, 4), plane(0, -1, 0, hi.y, -1, -1)};
}

// Two rooms lo..hi, one behind the other, split at y = seam by a wall with
// a door of half-width door: the box, then the wall's slab of y seam - kWall
// to seam + kWall, open between the door's posts. Both rooms hold it whole.
std::vector<mwBspNode> twoRoomTree(mwVec lo, mwVec hi, float seam, float door) {
  std::vector<mwBspNode> t = boxTree(lo, hi);
  t.back().front = 5;
  t.push_back(plane(0, -1, 0, seam - kWall, 6, -1));
  t.push_back(plane(0, 1, 0, -(seam + kWall), 7, -1));
  t.push_back(plane(1, 0, 0, door, -1, 8));
  t.push_back(plane(-1, 0, 0, door, -1, -1));
  return t;
}

// A room's world model: floor, walls and trees; its box (the room's
// extent) reaches kTop above the floor. Bodies and rays meet its tree, and
// its collision triangles are the same faces.
// The room before it, when backDoor is not 0, has the wall between them,
// with a door of that half-width.
mwModel hall(mwVec lo, mwVec hi, Colour floorColour, Colour wallColour, float door, float backDoor,
             const std::vector<std::pair<float, float>>& trees, const std::vector<mwBspNode>& bsp,
             const std::string& name) {
  mwModel m;
  m.world = true;
  m.hasBsp = true;
  m.bsp = bsp;
  m.textures = {{name, ".bsp"}};
  m.boxMin = {lo.x, lo.y, 0};
  m.boxMax = {hi.x, hi.y, kTop};
  m.collMin = m.boxMin;
  m.collMax = m.boxMax;
  float dx = hi.x - lo.x, dy = hi.y - lo.y;
  m.radius = std::sqrt(dx * dx + dy * dy + kTop * kTop) / 2;
  mwSlot floor = slot("floor", false, {});
  // A checked floor, so that movement shows.
  for (float y = lo.y; y < hi.y; y += 4)
    for (float x = lo.x; x < hi.x; x += 4) {
      bool dark = ((int)((x - lo.x) / 4) + (int)((y - lo.y) / 4)) % 2;
      Colour c = dark ? Colour{floorColour.r * 0.7f, floorColour.g * 0.7f, floorColour.b * 0.7f} : floorColour;
      float x1 = std::fmin(x + 4, hi.x), y1 = std::fmin(y + 4, hi.y);
      quad(floor, {x, y, 0}, {x1, y, 0}, {x, y1, 0}, {x1, y1, 0}, {0, 0, 1}, c);
    }
  floor.collGroup = 0;
  mwSlot wall = slot("walls", false, {});
  walls(wall, lo, hi, 5, wallColour, door, backDoor > 0);
  wall.collGroup = 1;
  m.slots = {floor, wall};
  for (size_t i = 0; i < trees.size(); i++) tree(m, "tree" + std::to_string(i), trees[i].first, trees[i].second, false);
  roomFaces(m, lo, hi, door, backDoor);
  return m;
}

// The platform in the second hall, its top at the point "ledge" (5, 32, 2).
const mwVec kLedgeLo = {3.5f, 30.5f, 0}, kLedgeHi = {6.5f, 33.5f, 2};

// The tree with a solid block lo..hi standing on its floor: outside any
// of the block's faces the walk goes on into the tree, inside all of them
// it is solid.
std::vector<mwBspNode> withBlock(const std::vector<mwBspNode>& tree, mwVec lo, mwVec hi) {
  const int32_t on = 5;
  std::vector<mwBspNode> t = {plane(0, 0, 1, -hi.z, 1, on), plane(1, 0, 0, -hi.x, 2, on),
                              plane(-1, 0, 0, lo.x, 3, on), plane(0, 1, 0, -hi.y, 4, on),
                              plane(0, -1, 0, lo.y, -1, on)};
  for (mwBspNode n : tree) {
    if (n.back >= 0) n.back += on;
    if (n.front >= 0) n.front += on;
    t.push_back(n);
  }
  return t;
}

// A block lo..hi standing on the floor, met by its collision triangles:
// its top with the floor, its sides with the walls.
void solidFaces(mwModel& m, mwVec lo, mwVec hi) {
  face(m, 0, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, 1});
  face(m, 1, {lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -1, 0});
  face(m, 1, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 1, 0});
  face(m, 1, {lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {-1, 0, 0});
  face(m, 1, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0});
}

// The block drawn in the hall and solid.
void ledge(mwModel& m, mwVec lo, mwVec hi) {
  mwSlot s = slot("ledge", false, {});
  box(s, lo, hi, {0.5f, 0.45f, 0.35f});
  m.slots.push_back(s);
  solidFaces(m, lo, hi);
}

// Where the scripts stand the first hall's table and the workshop's bench.
// The hall's table stands beside the way from the start to the door, so
// that a run straight north passes everything on it.
const mwVec kHallTable = {-2, -2, 0}, kBench = {0, 4, 0};

// A table (the scenery "table" at x, y) is drawn by its own object; the
// room it stands in holds its top's footprint as a solid block.
const float kTableHalfX = 1.5f, kTableHalfY = 0.75f, kTableTop = 0.9f;
mwVec tableLo(float x, float y) { return {x - kTableHalfX, y - kTableHalfY, 0}; }
mwVec tableHi(float x, float y) { return {x + kTableHalfX, y + kTableHalfY, kTableTop}; }
mwModel withTable(mwModel m, float x, float y) {
  solidFaces(m, tableLo(x, y), tableHi(x, y));
  return m;
}

mwModel secondHall(const std::vector<mwBspNode>& tree, float door) {
  mwModel m = hall({-10, 12, 0}, {10, 40, 0}, {0.45f, 0.38f, 0.25f}, {0.45f, 0.3f, 0.25f}, 0, door,
                   {{-7, 30}, {7, 36}}, tree, "level1b");
  ledge(m, kLedgeLo, kLedgeHi);
  return m;
}

mwModel bounded(std::vector<mwSlot> slots, mwVec lo, mwVec hi, float radius) {
  mwModel m;
  m.slots = std::move(slots);
  m.boxMin = lo;
  m.boxMax = hi;
  m.radius = radius;
  return m;
}

mwModel treeModel() {
  mwModel m = bounded({}, {-1.2f, -1.2f, 0}, {1.2f, 1.2f, 4.2f}, 4.4f);
  tree(m, "", 0, 0, true);
  return m;
}

// A crate of edge 2 x half with a nose on the front, so that its heading
// shows.
kmModel crateModel(float half) {
  const float s = half * 2;
  kmModel m;
  m.slots = {kmBox("crate", {-half, -half, -half}, {half, half, half}, {0.95f, 0.55f, 0.15f}),
             kmBox("nose", {-0.15f * s, half, -0.1f * s}, {0.15f * s, 0.7f * s, 0.2f * s}, {0.3f, 0.15f, 0.05f})};
  return m;
}

// A floor fan of radius r: a squat base and two crossed blades on top; it
// blows up its Z axis.
kmModel fanModel(float r) {
  kmModel m;
  m.slots = {kmBox("base", {-r, -r, 0}, {r, r, 0.25f}, {0.35f, 0.35f, 0.4f}),
             kmBox("blades", {-0.9f * r, -0.1f, 0.25f}, {0.9f * r, 0.1f, 0.32f}, {0.8f, 0.8f, 0.85f})};
  m.slots[1].boxes.push_back({{-0.1f, -0.9f * r, 0.25f}, {0.1f, 0.9f * r, 0.32f}});
  return m;
}

// A wall turret: a block with a gun along +Y that the turret swings, and
// the muzzle at the gun's end where a shot (type 427) leaves every 2 s of
// its shooting animation.
enum { kAnimLookAbout = 127, kGruntShot = 427 };

kmModel turretModel() {
  kmModel m;
  m.slots = {kmBox("block", {-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}, {0.25f, 0.25f, 0.3f}),
             kmBox("gun", {-0.2f, 0, -0.2f}, {0.2f, 1.4f, 0.2f}, {0.1f, 0.1f, 0.12f}), kmPoint("muzzle", {0, 1.7f, 0})};
  m.slots[1].at = {0, 0.4f, 0.2f};
  m.slots[2].parent = 1;
  m.anims = {kmAnimOf(ANIM_SHOOT, 0.5f, 0, {{0.5f, kGruntShot, 2}}), kmAnimOf(kAnimLookAbout, 0.5f, 0),
             kmAnimOf(ANIM_DIE, 1, 1)};
  return m;
}

// The decoy: a dummy that inflates, spins, flinches and goes flat.

kmModel dummyDecoyModel() {
  kmModel m;
  m.slots = {kmBox("dummy", {-0.4f, -0.3f, 0}, {0.4f, 0.3f, 1.9f}, {0.95f, 0.8f, 0.2f}),
             kmBox("face", {-0.2f, 0.3f, 1.4f}, {0.2f, 0.4f, 1.7f}, {0.9f, 0.3f, 0.3f})};
  m.anims = {kmAnimOf(ANIM_ACTION00, 1, 1), kmAnimOf(ANIM_SPIN, 0.5f, 0), kmAnimOf(ANIM_DAMAGE0, 2, 1),
             kmAnimOf(ANIM_DIE, 1, 1)};
  return m;
}

// The pick-up items' animations by their script ids (ANIM_SPIN, ANIM_PICKUP).
enum { kAnimSpin = 59, kAnimPickup = 60 };

// -- Item labels on the HUD -------------------------------------------------

// The letters of the labels, 3 x 5 cells from the top row down.
const std::pair<char, const char*> kGlyphs[] = {
    {'A', ".#.#.#####.##.#"}, {'C', "####..#..#..###"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"},
    {'F', "####..##.#..#.."}, {'G', "####..#.##.####"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"},
    {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', "####.##.##.####"},
    {'P', "##.#.###.#..#.."}, {'R', "##.#.###.#.##.#"}, {'S', "####..###..####"}, {'T', "###.#..#..#..#."},
    {'U', "#.##.##.##.####"}, {'Y', "#.##.#.#..#..#."}};

const char* glyphOf(char c) {
  for (const auto& [letter, cells] : kGlyphs)
    if (letter == c) return cells;
  return "...............";
}

// A model that nothing runs into.
mwModel untouched(mwModel m) {
  for (mwSlot& s : m.slots) s.collidable = s.solid = 0;
  return m;
}

// A word on a dark plate in front of an item's model, under it or over it,
// hidden until the icon's enabled or disabled look plays: the item lying in
// the world never plays either, the HUD's icon always does. A row's run of
// lit cells is one quad; label slots stop nothing.
std::vector<uint8_t> labelled(kmModel k, const std::string& word, bool over, bool touchable = true) {
  const float cell = 0.0153f, margin = 0.02f;
  float top = 0, front = 0;
  for (const kmSlot& s : k.slots)
    for (const auto& [lo, hi] : s.boxes) top = std::fmax(top, hi.z + s.at.z), front = std::fmin(front, lo.y + s.at.y);
  for (int id : {(int)ANIM_ENABLED, (int)ANIM_DISABLED}) {
    bool has = false;
    for (const kmAnim& a : k.anims) has = has || a.id == id;
    if (!has) k.anims.push_back(kmAnimOf(id, 1, 0));
  }
  mwModel m = touchable ? kmBuild(k) : untouched(kmBuild(k));

  const float width = cell * (4 * (float)word.size() - 1), height = cell * 5;
  const float x0 = -width / 2, z0 = over ? top + 0.04f + margin : -0.04f - margin - height;
  const mwVec toward = {0, -1, 0};
  auto face = [&](mwSlot& s, float x1, float z1, float x2, float z2, float y, Colour c) {
    quad(s, {x1, y, z1}, {x2, y, z1}, {x1, y, z2}, {x2, y, z2}, toward, c);
  };
  const Colour dark = {0.05f, 0.05f, 0.08f}, light = {0.95f, 0.95f, 0.85f};
  mwSlot plate = slot("labelplate", true, dark), letters = slot("label", true, light);
  face(plate, x0 - margin, z0 - margin, x0 + width + margin, z0 + height + margin, front - 0.02f, dark);
  for (size_t i = 0; i < word.size(); i++) {
    const char* cells = glyphOf(word[i]);
    for (int row = 0; row < 5; row++)
      for (int col = 0; col < 3;) {
        if (cells[row * 3 + col] != '#') {
          col++;
          continue;
        }
        int end = col;
        while (end < 3 && cells[row * 3 + end] == '#') end++;
        const float x = x0 + cell * (4 * (float)i + (float)col), z = z0 + cell * (float)(4 - row);
        face(letters, x, z, x + cell * (float)(end - col), z + cell, front - 0.03f, light);
        col = end;
      }
  }
  const int first = (int)m.slots.size();
  for (mwSlot* s : {&plate, &letters}) {
    s->visible = 0;
    s->collidable = s->solid = 0;
    s->instanceFlag = 1;
    s->centre = {(s->boxMin.x + s->boxMax.x) / 2, (s->boxMin.y + s->boxMax.y) / 2, (s->boxMin.z + s->boxMax.z) / 2};
    s->radius = std::hypot(s->boxMax.x - s->centre.x, s->boxMax.z - s->centre.z);
    m.boxMin = {std::fmin(m.boxMin.x, s->boxMin.x), std::fmin(m.boxMin.y, s->boxMin.y), std::fmin(m.boxMin.z, s->boxMin.z)};
    m.boxMax = {std::fmax(m.boxMax.x, s->boxMax.x), std::fmax(m.boxMax.y, s->boxMax.y), std::fmax(m.boxMax.z, s->boxMax.z)};
    m.slots.push_back(*s);
  }
  m.radius = std::fmax(m.radius, std::hypot(std::fmax(std::fabs(m.boxMin.x), std::fabs(m.boxMax.x)),
                                            std::fmax(std::fabs(m.boxMin.z), std::fabs(m.boxMax.z))));
  kmSetPops(m);
  for (mwAnim& a : m.anims)
    if (a.id == ANIM_ENABLED || a.id == ANIM_DISABLED)
      for (int slot : {first, first + 1}) a.tracks.push_back(kmShowSlot(slot));
  return mwWriteModel(m);
}

// -- Kurt's gear -----------------------------------------------------------------

// The script ids of the animations the gear plays: a gun's shooting and
// holding, an icon's enabled and disabled look, the ricochet's six bursts
// (ANIM_ACTION00..) and the HUD's highlights (ANIM_ACTION10..18).
enum { kAnimShooting = 63, kAnimHeld = 65, kAnimEnabled = 61, kAnimDisabled = 62, kAnimAction00 = 77,
       kAnimAction10 = 87, kAnimAction18 = 95 };

kmAnim gearAnim(int id, int style = 0, float rate = 1) {
  kmAnim a;
  a.id = id;
  a.style = (uint32_t)style;
  a.rate = rate;
  return a;
}

// A gun along +Y that also lies on the table as an item and shows as the
// HUD's special-gun icon: the barrel slot the cloak turns additive.
kmModel gunModel(kmColour body, float length) {
  kmModel m;
  m.slots = {kmBox("body", {-0.08f, -0.1f, -0.08f}, {0.08f, 0.2f, 0.08f}, body),
             kmBox("SCG_BARRELSM", {-0.04f, 0.2f, -0.04f}, {0.04f, 0.2f + length, 0.04f}, {0.15f, 0.15f, 0.18f}),
             kmPoint("signpos", {0, 0, 0.6f})};
  m.anims = {gearAnim(kAnimHeld), gearAnim(kAnimShooting, 0, 8), gearAnim(kAnimEnabled), gearAnim(kAnimDisabled),
             gearAnim(kAnimSpin, 0, 0.5f), gearAnim(kAnimPickup, 1, 2)};
  return m;
}

mwAnim moveAnim(int id, float rate, float weightRate, const std::vector<int>& slots,
                const std::vector<std::pair<float, mwVec>>& keys);

// The HUD of the GUI scene, four units before its camera along the
// bottom of the screen: a dark strip with the item slots "slot1".. from
// the right, under the places where their counts are drawn, and the
// special gun's place "SLOT09" above the right end, by its rounds. A bar
// under the current item shows which one [ and ] chose: each highlight
// (ACTION11 + slot) moves it there, the first (ACTION10, none) out of sight.
float hudSlotX(int i) { return 1.22f - 0.495f * (float)i; }

std::vector<uint8_t> hudModel() {
  kmModel k;
  k.slots = {kmBox("strip", {-2.5f, -0.02f, -0.25f}, {1.5f, 0.02f, 0.25f}, {0.1f, 0.1f, 0.15f})};
  for (int i = 0; i < 8; i++) k.slots.push_back(kmPoint("slot" + std::to_string(i + 1), {hudSlotX(i), -0.1f, 0}));
  k.slots.push_back(kmPoint("SLOT09", {1.99f, -0.1f, 0.43f}));
  k.slots.push_back(kmBox("cursor", {-0.22f, -0.01f, -0.03f}, {0.22f, 0.01f, 0.03f}, {0.85f, 0.75f, 0.2f}));
  const int bar = (int)k.slots.size() - 1;
  k.slots[(size_t)bar].at = {0, -0.12f, -20};
  mwModel m = kmBuild(k);
  for (int i = 0; i < 9; i++) {
    const mwVec at = i >= 1 ? mwVec{hudSlotX(i - 1), -0.12f, -0.22f} : mwVec{0, -0.12f, -20};
    m.anims.push_back(moveAnim(kAnimAction10 + i, 8, 1, {bar}, {{0, at}, {1, at}}));
    m.anims.back().style = 0;
  }
  return mwWriteModel(m);
}

// What Kurt carries or leaves behind his shots: nothing runs into it.
std::vector<uint8_t> untouchable(const kmModel& k) { return mwWriteModel(untouched(kmBuild(k))); }

// Sniper mode's GUI objects, in the view's middle four units before the GUI
// camera: the scope's cross hairs (entering, busy, zooming in and out, hit
// and firing play once), the shield gauge at the top left (full, below 100,
// below 50, emptying), and the sniper shot, whose mount "camera" the bullet
// camera rides and which also lies about as its item.
kmModel scopeModel() {
  kmModel m;
  const kmColour dark = {0.05f, 0.05f, 0.05f};
  m.slots = {kmBox("hair", {-1.2f, -0.01f, -0.01f}, {1.2f, 0.01f, 0.01f}, dark)};
  m.slots[0].boxes.push_back({{-0.01f, -0.01f, -1.2f}, {0.01f, 0.01f, 1.2f}});
  for (int id = ANIM_ACTION00; id <= ANIM_ACTION04; id++) m.anims.push_back(gearAnim(id, 1, 2));
  m.anims.push_back(gearAnim(ANIM_SHOOT, 1, 4));
  return m;
}

kmModel shieldGaugeModel() {
  kmModel m;
  m.slots = {kmBox("gauge", {-0.5f, -0.02f, -0.06f}, {0.5f, 0.02f, 0.06f}, {0.2f, 0.5f, 0.9f})};
  for (int id = ANIM_ACTION00; id <= ANIM_ACTION03; id++) m.anims.push_back(gearAnim(id, 1, 2));
  return m;
}

kmModel sniperShotModel() {
  kmModel m;
  m.slots = {kmBox("shot", {-0.05f, -0.2f, -0.05f}, {0.05f, 0.2f, 0.05f}, {0.9f, 0.9f, 0.6f}),
             kmPoint("camera", {0, -0.8f, 0.2f}), kmPoint("signpos", {0, 0, 0.6f})};
  m.anims = {gearAnim(kAnimSpin, 0, 0.5f), gearAnim(kAnimPickup, 1, 2)};
  return m;
}

std::vector<sgEntry> kurtGearEntries() {
  kmModel ricochet;
  ricochet.slots = {kmBox("spark", {-0.15f, -0.15f, 0}, {0.15f, 0.15f, 0.3f}, {1, 0.9f, 0.5f})};
  for (int i = 0; i < 6; i++) ricochet.anims.push_back(gearAnim(kAnimAction00 + i, 1, 4));
  kmModel fireball;
  fireball.slots = {kmBox("ball", {-0.12f, -0.2f, -0.12f}, {0.12f, 0.2f, 0.12f}, {1, 0.45f, 0.1f})};
  kmModel panel;
  panel.slots = {kmBox("panel", {-0.3f, -0.02f, -0.12f}, {0.3f, 0.02f, 0.12f}, {0.25f, 0.05f, 0.08f})};
  return {
      {"chaingun.mod", labelled(gunModel({0.3f, 0.3f, 0.35f}, 0.3f), "CHAIN", true, false)},
      {"schaingun.mod", labelled(gunModel({0.3f, 0.3f, 0.35f}, 0.5f), "SUPER", true, false)},
      {"fballgun.mod", labelled(gunModel({0.6f, 0.25f, 0.1f}, 0.4f), "FIRE", true, false)},
      {"ricochet.mod", untouchable(ricochet)},
      {"lasershot2.mod", kmWrite(fireball)},
      {"kurthud.mod", hudModel()},
      {"ammopanel.mod", kmWrite(panel)},
      {"sniperhud.mod", hudModel()},
      {"scope.mod", untouchable(scopeModel())},
      {"shieldgauge.mod", untouchable(shieldGaugeModel())},
      {"sniperbullet.mod", kmWrite(sniperShotModel())},
  };
}

// A pick-up item: a small box of its colour standing on the origin, the
// mount "signpos" above it for its sign, a spin that loops and a pick-up
// that plays once in half a second. Not solid: rays pass it, so a thing
// held in a palm does not count as a wall between the holder and the palm
// (a throw would start inside the thrower).
kmModel itemModel(mwVec half, kmColour colour) {
  kmModel m;
  m.slots = {kmBox("item", {-half.x, -half.y, 0}, {half.x, half.y, 2 * half.z}, colour),
             kmPoint("signpos", {0, 0, 2 * half.z + 0.5f})};
  m.slots[0].solid = false;
  kmAnim spin, pickup;
  spin.id = kAnimSpin;
  spin.rate = 0.5f;
  pickup.id = kAnimPickup;
  pickup.rate = 2;
  pickup.style = 1;
  m.anims = {spin, pickup};
  return m;
}

// An item's selection sign: a flat tile of its colour.
kmModel signModel(kmColour colour) {
  kmModel m;
  m.slots = {kmBox("sign", {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.05f}, colour)};
  return m;
}

// A table of top height 0.9 on four legs.
kmModel tableModel() {
  kmModel m;
  m.slots = {kmBox("top", {-kTableHalfX, -kTableHalfY, kTableTop - 0.1f}, {kTableHalfX, kTableHalfY, kTableTop},
                   {0.5f, 0.32f, 0.18f}),
             kmBox("legs", {-1.4f, -0.65f, 0}, {-1.3f, -0.55f, 0.8f}, {0.4f, 0.25f, 0.12f})};
  for (mwVec at : {mwVec{2.7f, 0, 0}, mwVec{0, 1.2f, 0}, mwVec{2.7f, 1.2f, 0}})
    m.slots[1].boxes.push_back({{-1.4f + at.x, -0.65f + at.y, 0}, {-1.3f + at.x, -0.55f + at.y, 0.8f}});
  return m;
}

// The conversation box: a flat panel facing +Z with the slot "portrait" at
// its left end (the dialogs turn it to face the GUI camera); an animation
// that starts with the model puts the slot there. The panel of a line at
// the top of the screen ("dialogtop") is the same raised by lift, with the
// portrait at its right end, where its text leaves room.
mwModel dialogModel(float lift = 0) {
  const float lo = -0.42f + lift, hi = 0.42f + lift;
  mwSlot panel = slot("panel", true, {0.1f, 0.12f, 0.3f});
  quad(panel, {-2.4f, lo, 0}, {2.4f, lo, 0}, {-2.4f, hi, 0}, {2.4f, hi, 0}, {0, 0, 1}, {1, 1, 1});
  const mwVec at = {lift != 0 ? 2.0f : -2.0f, lift, 0.2f};
  mwSlot portrait = slot("portrait", true, {1, 1, 1});
  portrait.boxMin = portrait.boxMax = at;
  mwModel m = bounded({panel, portrait}, {-2.4f, lo, 0}, {2.4f, hi, 0.3f}, 2.5f + std::fabs(lift));
  mwAnim place;
  place.autoStart = 1;
  mwTrack move;
  move.slot = 1;
  move.keys = {{0, {at.x, at.y, at.z, 0}, ""}, {1, {at.x, at.y, at.z, 0}, ""}};
  place.tracks = {move};
  m.anims = {place};
  return m;
}

// A speaker's head: a face (+Z) with two eyes, up along +Y.
kmModel headModel() {
  kmModel m;
  m.slots = {kmBox("face", {-0.18f, -0.22f, -0.15f}, {0.18f, 0.22f, 0.15f}, {0.9f, 0.7f, 0.55f}),
             kmBox("eyes", {-0.13f, 0.03f, 0.15f}, {-0.05f, 0.11f, 0.18f}, {0.1f, 0.1f, 0.2f})};
  m.slots[1].boxes.push_back({{0.05f, 0.03f, 0.15f}, {0.13f, 0.11f, 0.18f}});
  return m;
}

// -- doors, destructables and lava --------------------------------------------

// The script ids of the animations these models play.
enum { kAnimDie = 17, kAnimOpen = 66, kAnimClose = 67, kAnimDamage0 = 116 };

// A one-shot animation that moves the given slots through the offsets of
// its keys (time 0 to 1). A weight rate of 0 holds its last pose once it
// has ended, until another animation is switched in.
mwAnim moveAnim(int id, float rate, float weightRate, const std::vector<int>& slots,
                const std::vector<std::pair<float, mwVec>>& keys) {
  mwAnim a;
  a.id = id;
  a.rate = rate;
  a.weightRate = weightRate;
  a.style = 1;
  for (int slot : slots) {
    mwTrack t;
    t.slot = (int8_t)slot;
    for (const auto& [time, at] : keys) t.keys.push_back({time, {at.x, at.y, at.z, 0}, ""});
    a.tracks.push_back(t);
  }
  return a;
}

// A crate that jolts when hit and sinks when it breaks (the wreck stays
// sunk).
mwModel breakableCrate(const kmModel& crate) {
  mwModel m = kmBuild(crate);
  m.anims.push_back(moveAnim(kAnimDamage0, 4, 1, {0, 1}, {{0, {0, 0, 0}}, {0.5f, {0, 0, 0.15f}}, {1, {0, 0, 0}}}));
  m.anims.push_back(moveAnim(kAnimDie, 1, 0, {0, 1}, {{0, {0, 0, 0}}, {1, {0, 0, -1.1f}}}));
  return m;
}

// A door panel of width 6 that slides 6 along +X to open, in a second.
// The closing comes first: the rest pose is the first animation's end, so
// a door made shut stands shut.
mwModel doorModel() {
  kmModel k;
  k.slots = {kmBox("panel", {-3, -0.25f, 0}, {3, 0.25f, 3.5f}, {0.35f, 0.45f, 0.6f})};
  mwModel m = kmBuild(k);
  m.anims.push_back(moveAnim(kAnimClose, 1, 0, {0}, {{0, {6, 0, 0}}, {1, {0, 0, 0}}}));
  m.anims.push_back(moveAnim(kAnimOpen, 1, 0, {0}, {{0, {0, 0, 0}}, {1, {6, 0, 0}}}));
  return m;
}

std::vector<sgEntry> objectEntries() {
  return {{"door.mod", mwWriteModel(doorModel())},
          {"lava.mod", kmWrite({{kmBox("lava", {-1.5f, -1.5f, 0}, {1.5f, 1.5f, 0.05f}, {1, 0.4f, 0.05f})}, {}})}};
}

// -- stars, sounds, the demo -------------------------------------------------

// A fixed sequence in 0..1 (the same file every time).
struct Sequence {
  uint32_t state = 12345;
  float next() {
    state = state * 1103515245u + 12345u;
    return (float)((state >> 8) & 0xFFFF) / 65535.0f;
  }
};

std::vector<uint8_t> starFile() {
  Sequence s;
  std::vector<saStar> stars;
  for (int i = 0; i < 300; i++) {
    saStar st;
    st.azimuth = s.next() * 6.2831853f;
    st.elevation = 0.05f + s.next() * 1.45f;
    st.magnitude = 4 + s.next() * 4;
    stars.push_back(st);
  }
  return saBuild(stars);
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// 8-bit mono PCM at 11025 Hz: a tone of the frequency that dies away, or
// noise (frequency 0).
std::vector<uint8_t> wave(float seconds, float frequency) {
  const uint32_t rate = 11025, n = (uint32_t)(seconds * rate);
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, 36 + n);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  b.insert(b.end(), {1, 0, 1, 0});   // PCM, mono
  put32(b, rate);
  put32(b, rate);
  b.insert(b.end(), {1, 0, 8, 0});   // block 1, 8 bits
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, n);
  Sequence noise;
  for (uint32_t i = 0; i < n; i++) {
    float t = (float)i / rate, fade = 1 - (float)i / n;
    float v = frequency > 0 ? std::sin(6.2831853f * frequency * t) : noise.next() * 2 - 1;
    b.push_back((uint8_t)std::lround(128 + 90 * fade * v));
  }
  return b;
}

// Recorded input: each frame's key events (value 1 while held), then the
// frame's marker with its time.
struct Demo {
  std::vector<uint8_t> bytes;
  void event(int32_t code, float value) {
    uint32_t v;
    memcpy(&v, &value, 4);
    put32(bytes, (uint32_t)code);
    put32(bytes, v);
  }
  void frames(int n, std::initializer_list<int> keys = {}) {
    for (int i = 0; i < n; i++) {
      for (int k : keys) event(k, 1.0f);
      event(-1, 1.0f / 30);
    }
  }
};

enum { kUp = 200, kLeft = 203, kRight = 205, kSpace = 57, kEnter = 28 };

// Kurt from the demo's checkpoint, turned a little right, runs up to the
// door, waits while the first hall's line shows and the door opens, talks,
// jumps, turns left and runs along the first hall's north wall. He stays
// out of the second hall, whose fight would have him shot standing.
std::vector<uint8_t> demoFile() {
  Demo d;
  d.frames(30);
  d.frames(1, {kRight});
  d.frames(40, {kUp});
  d.frames(90);
  d.frames(1, {kEnter});
  d.frames(60);
  d.frames(1, {kSpace});
  d.frames(40);
  d.frames(10, {kLeft});
  d.frames(12, {kUp});
  d.frames(60);
  return d.bytes;
}

std::vector<uint8_t> model(mwModel m) {
  kmSetPops(m);
  return mwWriteModel(m);
}

// -- the workshop (level 2) and the Doctor -----------------------------------

// The script ids of the animations the Doctor and his things play.
// (kAnimHeld, kAnimAction00 and kAnimAction10 are Kurt's above.)
enum { kAnimUse = 71, kAnimThrow = 57, kAnimGrabLedge = 58, kAnimKnockdown = 16, kAnimAction01 = 78 };
// Custom keys: throw 1, shoot 3, the ledge 12, knockdown and death in the air 13, 14.
enum { kKeyThrow = 1, kKeyShoot = 3, kKeyUser1 = 12, kKeyUser2 = 13, kKeyUser3 = 14 };

// The Doctor: a small man of 1.1 with a head, palms and mounts, and an
// animation of each id he plays (loops for moving and idling, the rest
// once, their keys half-way). His camera looks over his head, and he holds
// his things out at his sides above the bench: what he throws straight
// ahead, the toast, is seen all the way to where it lands.
kmModel doctorModel() {
  kmModel m;
  m.slots = {kmBox("DR_BODY", {-0.25f, -0.15f, 0}, {0.25f, 0.15f, 0.8f}, {0.9f, 0.9f, 0.95f}),
             kmBox("DR_HEAD", {-0.15f, -0.15f, 0.8f}, {0.15f, 0.15f, 1.1f}, {0.9f, 0.75f, 0.6f}),
             kmPoint("fxpos", {0, 0, 0.6f}), kmPoint("DR_TORSO", {0, -0.2f, 0.7f}),
             kmPoint("DR_PALML", {-0.6f, 0.3f, 1.0f}), kmPoint("DR_PALMR", {0.6f, 0.3f, 1.0f})};
  const int loops[] = {1, 2, 3, 4, 5, 108, 109, 110, 107, 11, 13, 78, 79, 80, 129, 137};
  for (int id : loops) m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int id = 22; id <= 55; id++) m.anims.push_back(kmAnimOf(id, 1, 0));
  const int once[] = {14, 77, 81, 91, 92, 95, 100, 102, 103, 132, 141, 143, 116, 117};
  for (int id : once) m.anims.push_back(kmAnimOf(id, 1.5f, 1));
  m.anims.push_back(kmAnimOf(kAnimThrow, 2, 1, {{0.5f, kKeyThrow}, {0.6f, kKeyShoot}}));
  m.anims.push_back(kmAnimOf(kAnimGrabLedge, 1, 1, {{0.5f, kKeyUser1}}));
  m.anims.push_back(kmAnimOf(kAnimKnockdown, 1, 1, {{0.3f, kKeyUser2}}));
  m.anims.push_back(kmAnimOf(kAnimDie, 1, 1, {{0.3f, kKeyUser3}}));
  return m;
}

// A thing the Doctor picks up and holds: the pick-up item's box with what
// he plays on it in his hand.
kmModel handItemModel(mwVec half, kmColour colour) {
  kmModel m = itemModel(half, colour);
  m.anims.push_back(kmAnimOf(kAnimHeld, 1, 0));
  for (int id : {(int)kAnimUse, (int)kAnimAction00, (int)kAnimAction01}) m.anims.push_back(kmAnimOf(id, 2, 1));
  return m;
}

// A hand's HUD, at the GUI camera's height four units before it: seven
// slots in a column by the screen's edge (x), a frame just behind the
// current one's item (an icon stands on its slot), which each highlight
// animation (ACTION11 + slot) moves there and the first (ACTION10, none)
// leaves out of sight, where it rests. Its selector is a bar beside the
// held item, moved the same way.
float handSlotZ(int i) { return 0.84f - 0.41f * (float)i; }

mwModel handHudModel(float x, bool slots) {
  kmModel k;
  const float side = x < 0 ? 1 : -1;   // the bar stands on the screen's side of the slot
  if (slots) {
    for (int i = 0; i < 7; i++) k.slots.push_back(kmPoint("slot" + std::to_string(i + 1), {x, 0, handSlotZ(i)}));
    k.slots.push_back(kmBox("cursor", {-0.3f, 0, -0.2f}, {0.3f, 0.02f, 0.2f}, {0.85f, 0.75f, 0.2f}));
  } else {
    k.slots.push_back(kmBox("mark", {-0.04f, -0.05f, -0.18f}, {0.04f, 0.05f, 0.18f}, {0.3f, 0.95f, 0.4f}));
  }
  const int moved = (int)k.slots.size() - 1;
  const float y = slots ? 0.15f : -0.05f, dx = slots ? 0 : -side * 0.3f;
  k.slots[(size_t)moved].at = {x + dx, y, -20};   // out of sight until a highlight
  mwModel m = kmBuild(k);
  // Each loops on one place, holding the frame there while it plays.
  for (int i = 0; i < 9; i++) {
    const mwVec at = {x + dx, y, i >= 1 && i <= 7 ? handSlotZ(i - 1) + 0.12f : -20};
    m.anims.push_back(moveAnim(kAnimAction10 + i, 8, 1, {moved}, {{0, at}, {1, at}}));
    m.anims.back().style = 0;
  }
  return m;
}

// The toast in flight: a slice whose landing leaves a toast item half-way.
// Only the impact animations (ACTION00 to 04) hold the key: one of them
// ends every landing, so each slice leaves one toast.
kmModel toastFlopModel() {
  kmModel m;
  m.slots = {kmBox("slice", {-0.35f, -0.06f, -0.35f}, {0.35f, 0.06f, 0.35f}, {0.95f, 0.7f, 0.3f})};
  for (int id = kAnimAction00; id < kAnimAction00 + 5; id++) m.anims.push_back(kmAnimOf(id, 2, 1, {{0.5f, kKeyUser1}}));
  return m;
}

// The ladder he climbs: its mount "DUMMYDOC" and three climbs.
kmModel ladderModel() {
  kmModel m;
  m.slots = {kmBox("rails", {-0.4f, -0.05f, 0}, {0.4f, 0.05f, 4}, {0.6f, 0.45f, 0.25f}),
             kmPoint("DUMMYDOC", {0, -0.5f, 0})};
  for (int id = kAnimAction00; id < kAnimAction00 + 3; id++) m.anims.push_back(kmAnimOf(id, 0.5f, 1));
  return m;
}

// Hyde: a big body, Kurt's moves and idles, the four punches with their hit
// at key 2 half-way, the transformation's and the conversion's animations.
const mwVec kHydeFist[2] = {{0.75f, 0.3f, 1.6f}, {-0.75f, 0.3f, 1.6f}};

kmModel hydeModel() {
  kmModel m;
  m.slots = {kmBox("HY_BODY", {-0.6f, -0.4f, 0}, {0.6f, 0.4f, 2.4f}, {0.35f, 0.45f, 0.3f}),
             kmBox("HY_HEAD", {-0.25f, -0.25f, 2.4f}, {0.25f, 0.25f, 2.95f}, {0.6f, 0.7f, 0.5f})};
  for (int32_t id = ANIM_RUNF; id <= ANIM_DNBR; id++) m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int32_t id : {ANIM_DOWN, ANIM_READY0, ANIM_READY1, ANIM_TURN, ANIM_ACTION25}) m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int32_t id = ANIM_ACTION00; id <= ANIM_ACTION03; id++) m.anims.push_back(kmAnimOf(id, 2, 1, {{0.5f, 2}}));
  for (int32_t id : {ANIM_LAND, ANIM_KNOCKDOWN, ANIM_DIE, ANIM_ACTION05, ANIM_ACTION07, ANIM_ACTION08, ANIM_DAMAGE0,
                     ANIM_DAMAGE1})
    m.anims.push_back(kmAnimOf(id, 1.5f, 1));
  m.anims.push_back(kmAnimOf(ANIM_ACTION06, 0.5f, 1));
  m.slots.push_back(kmBox("HY_FISTR", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, {0.6f, 0.7f, 0.5f}));
  m.slots.back().at = kHydeFist[0];
  m.slots.push_back(kmBox("HY_FISTL", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, {0.6f, 0.7f, 0.5f}));
  m.slots.back().at = kHydeFist[1];
  return m;
}

// Hyde with his punches shown: each of the four throws a fist (right,
// left, right, left) out in front of him and back, out furthest at its hit.
mwModel hydeBuilt() {
  const kmModel k = hydeModel();
  mwModel m = kmBuild(k);
  const int fist = (int)k.slots.size() - 2;
  for (mwAnim& a : m.anims) {
    if (a.id < ANIM_ACTION00 || a.id > ANIM_ACTION03) continue;
    const int hand = (a.id - ANIM_ACTION00) % 2;
    const mwVec rest = kHydeFist[hand], out = {rest.x * 0.4f, rest.y + 1.3f, rest.z + 0.2f};
    a.tracks.push_back(moveAnim(0, 1, 1, {fist + hand}, {{0, rest}, {0.5f, out}, {1, rest}}).tracks[0]);
  }
  return m;
}

std::vector<sgEntry> docEntries() {
  return {
      // Long to the north of the bench, where the toaster's toast flies.
      {"workshop.mod",
       model(withTable(hall({-8, -8, 0}, {8, 20, 0}, {0.35f, 0.3f, 0.28f}, {0.3f, 0.35f, 0.3f}, 0, 0, {},
                            withBlock(boxTree({-8, -8, 0}, {8, 20, 0}), tableLo(kBench.x, kBench.y),
                                      tableHi(kBench.x, kBench.y)),
                            "workshop"),
                       kBench.x, kBench.y))},
      {"dr.mod", kmWrite(doctorModel())},
      {"ladder.mod", kmWrite(ladderModel())},
      {"dochudl.mod", model(handHudModel(-2.1f, true))},
      {"dochudr.mod", model(handHudModel(2.1f, true))},
      {"docsell.mod", model(handHudModel(-2.1f, false))},
      {"docselr.mod", model(handHudModel(2.1f, false))},
      {"toaster.mod", labelled(handItemModel({0.2f, 0.12f, 0.12f}, {0.75f, 0.75f, 0.8f}), "TOASTER", false)},
      {"loaf.mod", labelled(handItemModel({0.25f, 0.1f, 0.1f}, {0.7f, 0.45f, 0.2f}), "LOAF", false)},
      {"plutonium.mod", labelled(handItemModel({0.08f, 0.08f, 0.15f}, {0.3f, 0.95f, 0.3f}), "PLUTONIUM", false)},
      {"toast_flop.mod", kmWrite(toastFlopModel())},
      {"hyde.mod", model(hydeBuilt())},
  };
}

// Kurt, the player of level 1, and his chute.
std::vector<sgEntry> kurtEntries() { return {{"kurt.mod", kmWrite(kmKurt())}, {"chute.mod", kmWrite(kmKurtChute())}}; }
// -- menus, the pointer, effects and the health bar ----------------------------

// RGBA texels addressed from the top, alpha blended.
std::vector<uint8_t> rgbaTexture(int w, int h, const std::vector<std::array<uint8_t, 4>>& fromTop) {
  twHeader hd;
  hd.width = (uint32_t)w;
  hd.height = (uint32_t)h;
  hd.components = 4;
  hd.blend = 1;
  hd.clamp = 1;
  std::vector<uint8_t> bytes;
  for (int y = h - 1; y >= 0; y--)
    for (int x = 0; x < w; x++) bytes.insert(bytes.end(), fromTop[(size_t)y * w + x].begin(), fromTop[(size_t)y * w + x].end());
  return twPlain(hd, bytes);
}

// The pointer: a 3 x 3 grid of arrows pointing to their cell's top-left
// corner, one colour a cell; a cell's row counts from the bottom.
std::vector<uint8_t> pointerPicture() {
  const int cell = 16;
  std::vector<std::array<uint8_t, 4>> px((size_t)9 * cell * cell, {0, 0, 0, 0});
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 3; column++) {
      const std::array<uint8_t, 4> ink = {(uint8_t)(120 + 60 * column), (uint8_t)(255 - 50 * row), 120, 255};
      for (int y = 0; y < cell; y++)
        for (int x = 0; x < cell; x++) {
          const bool arrow = x + y < cell - 2 && x < 2 * y + 3 && y < 2 * x + 3;
          const bool edge = arrow && (x + y >= cell - 4 || x == 0 || y == 0);
          if (arrow) px[(size_t)((2 - row) * cell + y) * 3 * cell + column * cell + x] = edge ? std::array<uint8_t, 4>{20, 20, 20, 255} : ink;
        }
    }
  return rgbaTexture(3 * cell, 3 * cell, px);
}

// The widgets' picture: its left half the filled slider and ticked box,
// its right half the empty ones.
std::vector<uint8_t> optionBoxPicture() {
  std::vector<std::array<uint8_t, 4>> px;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) {
      const bool rim = y == 0 || y == 7 || x == 0 || x == 7 || x == 8 || x == 15;
      px.push_back(rim ? std::array<uint8_t, 4>{230, 230, 240, 255}
                       : x < 8 ? std::array<uint8_t, 4>{240, 170, 60, 255} : std::array<uint8_t, 4>{30, 40, 70, 200});
    }
  return rgbaTexture(16, 8, px);
}

// The health bar's picture: its upper half is the bar, light in the middle.
std::vector<uint8_t> healthBarPicture() {
  std::vector<std::array<uint8_t, 4>> px;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) {
      const uint8_t v = y < 4 ? (uint8_t)(255 - 40 * std::abs(2 * y - 3)) : 0;
      px.push_back({v, v, v, 255});
    }
  return rgbaTexture(16, 8, px);
}

// The grenade: the item, and as a projectile five impact animations (77 to
// 81, by what it meets) that each make explosion 0 (type 604) where it is.
kmModel grenadeModel() {
  kmModel m = itemModel({0.12f, 0.12f, 0.18f}, {0.2f, 0.45f, 0.15f});
  for (int id = 77; id <= 81; id++) m.anims.push_back(kmAnimOf(id, 4, 1, {{0.1f, 604, 0}}));
  return m;
}

// A burst that shows while its one animation plays once through.
kmModel burstModel(kmColour colour, int animation, float seconds, float half = 0.6f) {
  kmModel m;
  m.slots = {kmBox("burst", {-half, -half, -half}, {half, half, half}, colour)};
  m.anims = {kmAnimOf(animation, 1 / seconds, 1)};
  return m;
}

// The effects a shot leaves where it lands (the factory's types 625 and
// 626): sparks where it meets anything, a red burst where it hits Kurt.
// Nothing meets them: a burst would stop the next shots.
enum { kSparks = 625, kBloodBurst = 626 };

// A flying shot, half-sized as given; its impact animations (77 to 81, by
// what it meets) each leave an effect where it is.
kmModel shotModel(mwVec half, kmColour colour) {
  kmModel m;
  m.slots = {kmBox("shot", {-half.x, -half.y, -half.z}, {half.x, half.y, half.z}, colour)};
  for (int id = 77; id <= 81; id++) m.anims.push_back(kmAnimOf(id, 5, 1, {{0.05f, id == 77 ? kBloodBurst : kSparks, 0}}));
  return m;
}

std::vector<sgEntry> guiEntries() {
  return {
      {"optionbox1.tex", optionBoxPicture()},
      {"pointer.tex", pointerPicture()},
      {"alienhealth.tex", healthBarPicture()},
      {"explode0.mod", kmWrite(burstModel({1, 0.55f, 0.1f}, 70, 0.8f))},      // the explosion animation
      {"effect02.mod", kmWrite(burstModel({0.5f, 0.8f, 1}, 77, 0.5f))},       // the first action
      {"effect00.mod", untouchable(burstModel({1, 0.85f, 0.3f}, 77, 0.25f, 0.25f))},
      {"effect01.mod", untouchable(burstModel({0.9f, 0.1f, 0.1f}, 77, 0.3f, 0.3f))},
  };
}

std::vector<sgEntry> guiSounds() {
  return {
      {"option_select.wav", wave(0.08f, 880)},
      {"option_button.wav", wave(0.1f, 660)},
      {"option_bar.wav", wave(0.06f, 990)},
  };
}

// -- Max ---------------------------------------------------------------------

kmAnim maxAnim(int32_t id, float rate, uint32_t style, std::vector<kmKey> keys = {}) {
  kmAnim a;
  a.id = id;
  a.rate = rate;
  a.style = style;
  a.keys = std::move(keys);
  return a;
}

std::vector<sgEntry> maxEntries() {
  return {{"max.mod", kmWrite(sgMaxModel())},       {"uzi.mod", kmWrite(sgMaxGunModel())},
          {"magnum.mod", kmWrite(sgMaxGunModel())}, {"jetpack.mod", kmWrite(sgMaxGunModel())}};
}


}  // namespace

std::vector<sgEntry> sgBaseArchive(void) {
  const Rgb black = {0, 0, 0}, white = {255, 255, 255};
  // Level 1's two halls and the door between them.
  const float kDoor = 3;
  const std::vector<mwBspNode> levelTree =
      withBlock(withBlock(twoRoomTree({-10, -12, 0}, {10, 40, 0}, 12, kDoor), kLedgeLo, kLedgeHi),
                tableLo(kHallTable.x, kHallTable.y), tableHi(kHallTable.x, kHallTable.y));
  std::vector<sgEntry> e = {
      {"tessarylogo.tex", banner("TESSARY", black, {120, 20, 30}, white)},
      {"hollinlogo.tex", banner("HOLLIN", black, {20, 90, 40}, white)},
      {"titlescreen.tex", banner("DREL", {10, 10, 40}, {40, 40, 110}, {255, 220, 120})},
      // The exit picture's line goes below its word, across the middle.
      {"demoupsell1.tex", banner("THANKS", {30, 10, 40}, {70, 30, 90}, white, 1, 13, 3)},
      {"loadscreen.tex", banner("LOADING", black, {40, 40, 40}, {200, 200, 200})},
      {"loading.tex", loadingBar()},
      // Menus and dialogs are filled with textbox2 and edged with textbox1:
      // opaque and dark inside, so that their texts read over any scene.
      {"textbox1.tex", spot(8, {70, 70, 110}, 1.0f, false)},
      {"textbox2.tex", spot(8, {14, 14, 34}, 1.0f, false)},
      {"lightflare02.tex", spot(16, white, 1.0f, true)},
      {"dialogfont.tex", fwGlyphTexture(kDialogFont)},
      {"title.mod", model(hall({-12, -12, 0}, {12, 12, 0}, {0.25f, 0.3f, 0.25f}, {0.35f, 0.3f, 0.4f}, 0, 0,
                               {{-8, 8}, {8, 9}, {0, 10}}, boxTree({-12, -12, 0}, {12, 12, 0}), "title"))},
      {"level1.mod", model(withTable(hall({-10, -12, 0}, {10, 12, 0}, {0.3f, 0.32f, 0.4f}, {0.4f, 0.4f, 0.45f},
                                          kDoor, 0, {{7, -6}}, levelTree, "level1"),
                                     kHallTable.x, kHallTable.y))},
      {"level1b.mod", model(secondHall(levelTree, kDoor))},
      {"fan.mod", kmWrite(fanModel(2.5f))},
      {"turret.mod", kmWrite(turretModel())},
      {"dummydecoy.mod", kmWrite(dummyDecoyModel())},
      {"decoygrenade.mod", labelled(itemModel({0.12f, 0.12f, 0.18f}, {0.95f, 0.8f, 0.2f}), "DECOY", true)},
      {"gruntshot.mod", kmWrite(shotModel({0.15f, 0.3f, 0.15f}, {1, 0.6f, 0.2f}))},
      {"grunt.mod", kmWrite(sgGruntModel())},
      {"wchunk.mod", kmWrite(sgWalkerChunkModel())},
      {"doganboy.mod", kmWrite(sgDoganboyModel())},
      {"dboy1shot.mod", kmWrite(shotModel({0.2f, 0.2f, 0.2f}, {0.4f, 0.9f, 0.3f}))},
      {"tree.mod", model(treeModel())},
      {"crate.mod", mwWriteModel(breakableCrate(crateModel(0.8f)))},
      {"bigcrate.mod", kmWrite(crateModel(2))},
      {"dialog.mod", model(dialogModel())},
      {"dialogtop.mod", model(dialogModel(2.54f))},
      {"maxhead.mod", kmWrite(headModel())},
      {"table.mod", kmWrite(tableModel())},
      {"apple.mod", kmWrite(itemModel({0.15f, 0.15f, 0.15f}, {0.8f, 0.1f, 0.1f}))},
      {"grenade.mod", labelled(grenadeModel(), "GRENADE", true)},
      {"toast.mod", labelled(itemModel({0.5f, 0.5f, 0.15f}, {0.95f, 0.7f, 0.3f}), "TOAST", false)},
      {"snipershield.mod", kmWrite(itemModel({0.2f, 0.2f, 0.2f}, {0.2f, 0.5f, 0.9f}))},
      {"fx_selectitm.mod", kmWrite(signModel({0.9f, 0.9f, 0.2f}))},
      {"fx_selecthth.mod", kmWrite(signModel({0.2f, 0.9f, 0.3f}))},
      {"fx_selectgun.mod", kmWrite(signModel({0.9f, 0.3f, 0.2f}))},
      {"fx_selectdoc.mod", kmWrite(signModel({0.3f, 0.5f, 0.9f}))},
      {"stars.sta", starFile()},
      {"demo.klm", demoFile()},
  };
  for (sgEntry& g : guiEntries()) e.push_back(std::move(g));
  for (const sgEntry& x : objectEntries()) e.push_back(x);
  for (sgEntry& k : kurtEntries()) e.push_back(std::move(k));
  for (sgEntry& g : kurtGearEntries()) e.push_back(std::move(g));
  for (sgEntry& x : docEntries()) e.push_back(std::move(x));
  for (sgEntry& m : maxEntries()) e.push_back(std::move(m));
  return e;
}

std::vector<sgEntry> sgSoundArchive(void) {
  std::vector<sgEntry> e = {
      {"tslogo_fade.wav", wave(0.6f, 440)},
      {"hollinlogo_fade.wav", wave(0.6f, 330)},
      {"shatter1.wav", wave(0.25f, 0)},
      {"amb_comp4.wav", wave(0.5f, 110)},
      {"kurt_gun.wav", wave(0.11f, 0)},
      {"kurt_sgun.wav", wave(0.11f, 0)},
      {"kurt_laser.wav", wave(0.22f, 880)},
      {"cloak_use.wav", wave(0.4f, 660)},
      {"cloak_disable.wav", wave(0.4f, 220)},
      {"dr_damage.wav", wave(0.2f, 220)}, {"dr_land.wav", wave(0.1f, 90)}, {"dr_disable.wav", wave(0.1f, 660)},
      {"zoom_end.wav", wave(0.15f, 550)}, {"rumble1.wav", wave(0.5f, 60)},
      {"dogan_bounce.wav", wave(0.15f, 120)},
  };
  for (sgEntry& g : guiSounds()) e.push_back(std::move(g));
  return e;
}

std::string sgDialogFontWidths(void) { return fwWidthScript(fwGlyphWidths(kDialogFont), 16, kDialogFont.rows); }
std::vector<uint8_t> sgTextFontTexture(void) { return fwGlyphTexture(kTextFont); }
std::string sgTextFontWidths(void) { return fwWidthScript(fwGlyphWidths(kTextFont), 16, kTextFont.rows); }

kmModel sgMaxModel(void) {
  kmModel m;
  const kmColour suit = {0.55f, 0.3f, 0.2f}, skin = {0.9f, 0.7f, 0.55f};
  m.slots = {kmBox("MAX_TORSO", {-0.35f, -0.25f, 0}, {0.35f, 0.25f, 1.6f}, suit),
             kmBox("MAX_HEAD", {-0.15f, -0.15f, 1.6f}, {0.15f, 0.2f, 2.1f}, skin)};
  const char* arms[4] = {"MAX_ARMR1", "MAX_ARML1", "MAX_ARMR1_1", "MAX_ARML1_1"};
  for (int i = 0; i < 4; i++) {
    const float side = i % 2 ? -0.45f : 0.45f, z = i < 2 ? 1.4f : 1.0f;
    m.slots.push_back(kmBox(arms[i], {-0.08f, 0, -0.08f}, {0.08f, 0.45f, 0.08f}, suit));
    m.slots.back().at = {side, 0, z};
    m.slots.push_back(kmPoint("MAX_GUNHAND" + std::to_string(i + 1), {side, 0.5f, z}));
  }
  // The moves on the ground, rising and falling are one run of ids.
  for (int32_t id = ANIM_RUNF; id <= ANIM_DNBR; id++) m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t id : {ANIM_DOWN, ANIM_READY0, ANIM_READY1, ANIM_READY2, ANIM_READY3, ANIM_READY4, ANIM_TURN,
                     ANIM_ACTION21})
    m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t i = 0; i < 4; i++) {
    m.anims.push_back(maxAnim(ANIM_ACTION00 + i, 4, 1));   // draw
    m.anims.push_back(maxAnim(ANIM_ACTION05 + i, 4, 1));   // throw
    m.anims.push_back(maxAnim(ANIM_ACTION11 + i, 1, 0));   // aim
    m.anims.push_back(maxAnim(ANIM_ACTION15 + i, 1, 0));   // shoot
  }
  for (int32_t id : {ANIM_LAND, ANIM_DAMAGE0, ANIM_DAMAGE1, ANIM_ACTION19, ANIM_ACTION20})
    m.anims.push_back(maxAnim(id, 2, 1));
  m.anims.push_back(maxAnim(ANIM_KNOCKDOWN, 1, 1, {{0.3f, CUSTKEY_USER1}}));
  m.anims.push_back(maxAnim(ANIM_DIE, 1, 1, {{0.3f, CUSTKEY_USER2}}));
  return m;
}

kmModel sgMaxGunModel(void) {
  kmModel m;
  m.slots = {kmBox("gun", {-0.06f, -0.1f, -0.06f}, {0.06f, 0.35f, 0.06f}, {0.2f, 0.2f, 0.22f})};
  for (int32_t id : {ANIM_HELD, ANIM_SHOOTING, ANIM_ACTION00, ANIM_ACTION04, ANIM_DISABLED})
    m.anims.push_back(maxAnim(id, 1, 0));
  return m;
}

// A walker's body shows what befalls it: a hit tips it back for a moment,
// a knock-down or a death lays it on its back and getting up stands it
// again (each of these ends where the next one starts).
static void tiltWalker(kmModel& m, const std::vector<int>& body) {
  const float flinch = 0.4f, flat = 1.45f;
  for (kmAnim& a : m.anims) {
    if (a.id == ANIM_DAMAGE0) a.tilt = {body, {{0, 0}, {0.25f, flinch}, {1, 0}}};
    if (a.id == ANIM_KNOCKDOWN || a.id == ANIM_DIE || a.id == ANIM_HEADSHOT)
      a.tilt = {body, {{0, 0}, {0.6f, flat}, {1, flat}}};
    if (a.id == ANIM_GETUP) a.tilt = {body, {{0, flat}, {1, 0}}};
  }
}

kmModel sgGruntModel(void) {
  kmModel m;
  const kmColour hide = {0.35f, 0.45f, 0.25f}, dome = {0.6f, 0.75f, 0.85f};
  // Inside the row's collision cylinder (4.4 high, 3.8 across); the dome
  // is the weak spot and the eye (3.0) looks out of the body's top.
  m.slots = {kmBox("GRUNT_BODY", {-1.2f, -0.9f, 0}, {1.2f, 0.9f, 3.3f}, hide),
             kmBox("GRUNT_DOMEEMIT", {-0.7f, -0.7f, 3.3f}, {0.7f, 0.7f, 4.3f}, dome),
             kmPoint("GRUNT_GUN", {0.9f, 1.3f, 2.2f})};
  enum { kGunSlot = 2, kMeleeKey = 2, kZapKey = 3 };
  for (int32_t id : {ANIM_WALK, ANIM_RUN, ANIM_WALKBACK, ANIM_STRAFELEFT, ANIM_STRAFERIGHT, ANIM_TURN, ANIM_READY0,
                     ANIM_READY1, ANIM_READY2, ANIM_UP, ANIM_DOWN})
    m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t id : {ANIM_LIFTOFF, ANIM_LAND, ANIM_DAMAGE0, ANIM_KNOCKDOWN, ANIM_HEADSHOT, ANIM_GETUP, ANIM_ALERT,
                     ANIM_SCARED, ANIM_TAUNT0, ANIM_TAUNT1, ANIM_VICTORY, ANIM_ACTION02})
    m.anims.push_back(maxAnim(id, 2, 1));
  // A shot from the gun (a gruntshot) and a zap of the near, slowly, so
  // that a player by the door outlasts two grunts; a swipe.
  m.anims.push_back(maxAnim(ANIM_SHOOT, 0.3f, 1, {{0.3f, kGruntShot, kGunSlot}, {0.6f, kZapKey}}));
  m.anims.push_back(maxAnim(ANIM_MELEE, 2, 1, {{0.5f, kMeleeKey}}));
  m.anims.push_back(maxAnim(ANIM_DIE, 1, 1));
  tiltWalker(m, {0, 1});
  return m;
}

kmModel sgDoganboyModel(void) {
  kmModel m;
  const kmColour fur = {0.55f, 0.4f, 0.25f}, face = {0.75f, 0.6f, 0.45f};
  // Its root (which a tumble turns), head, hand and muzzle; its shot's
  // key 12 fires at the muzzle.
  m.slots = {kmBox("doggnBoy_root", {-1.5f, -1.5f, 0}, {1.5f, 1.5f, 3.5f}, fur),
             kmBox("DOGGNBOY_HEAD", {-0.8f, -0.8f, 3.5f}, {0.8f, 0.8f, 4.8f}, face),
             kmPoint("DOGGNBOY_TARGET", {1.6f, 0.5f, 2.5f}), kmPoint("DBOY1SHOTBOOM", {0, 2, 3})};
  for (int32_t id : {ANIM_WALK, ANIM_RUN, ANIM_WALKBACK, ANIM_STRAFELEFT, ANIM_STRAFERIGHT, ANIM_TURN, ANIM_READY0,
                     ANIM_READY1, ANIM_READY2, ANIM_UP, ANIM_DOWN, ANIM_ACTION00})
    m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t id : {ANIM_LIFTOFF, ANIM_LAND, ANIM_DAMAGE0, ANIM_KNOCKDOWN, ANIM_GETUP, ANIM_ALERT, ANIM_SCARED,
                     ANIM_TAUNT0, ANIM_TAUNT1, ANIM_VICTORY, ANIM_DIE, ANIM_HEADSHOT, ANIM_ACTION02, ANIM_ACTION07,
                     ANIM_MELEE})
    m.anims.push_back(maxAnim(id, 2, 1));
  // Its shot, at half the pace of its other moves, as the grunts'.
  m.anims.push_back(maxAnim(ANIM_SHOOT, 1, 1, {{0.5f, CUSTKEY_USER1}}));
  m.anims.push_back(maxAnim(ANIM_THROW, 2, 1, {{0.5f, CUSTKEY_THROW}}));
  tiltWalker(m, {0, 1});
  return m;
}

kmModel sgWalkerChunkModel(void) {
  return {{kmBox("wchunk", {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}, {0.35f, 0.45f, 0.25f})}, {}};
}
