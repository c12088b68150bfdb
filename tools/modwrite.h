// Writes ".mod" model files and ".bsp" trees from a description in code, for
// tests, benchmarks and the sample data. Counts and offsets are filled in by
// the writer; the samples at the bottom are the shapes the tests use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct mwVec {
  float x = 0, y = 0, z = 0;
};

struct mwVertex {
  mwVec position;
  float u = 0, v = 0;
  mwVec normal = {0, 0, 1};  // unit; stored as 16-bit and 8-bit fixed point
  uint8_t r = 255, g = 255, b = 255;
};

struct mwStrip {
  std::vector<mwVertex> vertices;
};

struct mwSlot {
  std::string name;
  int parent = -1;
  mwVec worldPosition;
  mwVec boxMin, boxMax, centre;
  float colour[4] = {1, 1, 1, 1};
  float values[4] = {0, 0, 0, 1};
  float radius = 1;
  int pops = 0;
  int collGroup = -1;
  int texture = -1;  // texture-table index
  uint8_t hidden = 0, instanceFlag = 0, twoSided = 0, queryMask = 4, shadowMesh = 0;
  uint8_t visible = 1, collidable = 1, solid = 1, forceHidden = 0;
  std::vector<mwStrip> strips;
};

struct mwTexture {
  std::string name;
  std::string ext = ".tex";
};

struct mwKey {
  float time = 0;
  float value[4] = {0, 0, 0, 0};  // or a name, below
  std::string name;
};

struct mwTrack {
  uint8_t property = 1, kind = 0, childTag = 0;
  int8_t slot = 0;
  std::vector<mwKey> keys;
};

struct mwAnim {
  int32_t id = 0;
  float rate = 1, weightRate = 1;
  uint32_t style = 0, autoStart = 0;
  std::vector<mwTrack> tracks;  // each with a target of its own
};

struct mwBspNode {
  float nx = 0, ny = 0, nz = 1, d = 0;
  int32_t back = -1, front = -1;
};

struct mwCollGroup {
  std::vector<int32_t> triangles;  // three collision-vertex indices each
  mwVec boxMin, boxMax;
};

struct mwModel {
  bool world = false;
  bool hasBsp = false;  // instances look up the ".bsp" of the model's name
  float radius = 1;
  mwVec boxMin, boxMax;
  mwVec collMin, collMax;
  std::vector<mwSlot> slots;
  std::vector<mwTexture> textures;
  std::vector<mwAnim> anims;
  std::vector<mwCollGroup> collGroups;  // world model
  std::vector<mwVec> collVertices;
  std::vector<mwBspNode> bsp;  // world model: embedded at the end of the file
  bool packed = false;         // tables back to back, not on 4-byte boundaries
};

std::vector<uint8_t> mwWriteModel(const mwModel& model);
// Sets each slot's pop count from the parents: the renderer places a slot
// on top of the levels still open, so after a slot it closes every level
// the next slot does not sit in. The slots must come parents first, each
// child after its parent's own descendants started (depth first). False,
// with nothing changed, when they do not.
bool mwPopsFromParents(mwModel& model);
std::vector<uint8_t> mwWriteBsp(const std::vector<mwBspNode>& nodes);
bool mwSave(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian patches for tests that spoil a file.
void mwPut16(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
void mwPut32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
uint32_t mwGet32(const std::vector<uint8_t>& bytes, size_t offset);

// Samples.
mwModel mwCube(float half = 1);  // one slot "cube", 6 strips of 4 vertices, texture "crate"
// Two slots: "base" at the root, "arm" under it; one animation (id 3) that
// moves "arm" to (0, 2, 0) and turns it a quarter about Z.
mwModel mwTwoSlot();
// A world model of two slots with a collision mesh and an embedded tree.
mwModel mwWorld();
// A world model of one empty slot "room" and the tree embedded, its boxes
// [-half, half]^3; instances look the tree up as treeName ".bsp".
mwModel mwTreeWorld(const std::string& treeName, const std::vector<mwBspNode>& tree, float half = 1000);
// A tree of six planes bounding the cube [-1, 1]^3.
std::vector<mwBspNode> mwBoxTree();
// A strip grid of about `triangles` triangles over `slots` slots in a chain,
// slot i in the plane z = i, facing +Z, with its box around its strips.
mwModel mwGrid(int triangles, int slots);
