// Model files (".mod"): the on-disk records, and the decoded model that the
// model resource keeps as its object. A model is a tree of slots, each with
// its triangle strips, texture, colour and flags; an animated model adds its
// keyframe tables, a world model places its slots in world space and carries
// a collision mesh and, optionally, an embedded BSP tree.
//
// The file bytes are kept as read. klModelDecode checks every count, offset
// and index against the file size and points the decoded model at the tables
// inside the bytes; whatever the engine attaches at run time (slot textures,
// shadow meshes, the slot tree) lives in side arrays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kelm/klbsp.h"
#include "kelm/klvec.h"
#include "zent/kllist.h"

struct ztResourceRecord;
struct klMeshTree;

enum { KL_MOD_HEADER_SIZE = 212, KL_MOD_NAME = 16 };

// The header; every offset is in bytes from the start of the file.
typedef struct klModHeader {
  uint8_t pad0[8];
  uint16_t animCount;  // 0 in memory for a world model
  uint8_t pad10[2];
  int16_t targetCount;  // track targets: size of each instance's bindings
  uint8_t pad14[4];
  int16_t slotCount;
  uint8_t pad20[4];
  int16_t textureCount;
  int16_t collGroupCount;  // world model; 0: no collision mesh
  uint8_t pad28[4];
  uint32_t slotOffset;
  int32_t animOffset;  // world model: the embedded BSP, -1 when none
  uint32_t trackOffset;
  uint32_t targetOffset;
  uint32_t keyOffset;
  uint32_t valueOffset;
  uint32_t stripOffset;
  uint32_t vertexOffset;
  uint32_t textureOffset;
  int32_t collGroupOffset;  // any of the three negative: no collision mesh
  int32_t collTriOffset;
  int32_t collVertOffset;
  uint32_t animIdOffset;
  float radius;
  uint8_t pad88[68];
  uint32_t worldModel;  // non-zero: a world model
  uint8_t pad160[2];
  uint8_t hasBsp;  // instances look up the ".bsp" of the model's name
  uint8_t pad163;
  fvector boxMin, boxMax;
  fvector collMin, collMax;  // world model: box around the collision mesh
} klModHeader;

typedef struct klModSlot {
  char name[KL_MOD_NAME];  // not always terminated
  fvector worldPosition;   // world model
  fvector boxMin, boxMax;
  fvector centre;
  klVec4 colour;
  float values[4];  // [2] self-illumination factor, [3] transparency
  float radius;
  uint32_t runTexture;  // run-time fields of the file; ignored (side arrays)
  uint32_t runHull;
  int16_t parent;  // -1 for a root slot
  int16_t pops;    // transform levels the renderer pops after the slot
  int16_t firstStrip;
  int16_t stripCount;
  uint8_t pad116[6];
  int16_t collGroup;  // world model, -1 none
  uint8_t hidden;     // neither drawn nor hit by queries
  uint8_t pad125;
  uint8_t instanceFlag;  // bit 0 sets instance flag 0x4
  uint8_t twoSided;
  uint8_t queryMask;   // bit 0x4: tested by ray casts
  uint8_t shadowMesh;  // 1: casts shadows with a hull, is not drawn
  uint8_t pad130;
  uint8_t visible;  // bit 0: initially visible
  uint8_t collidable;
  uint8_t solid;
  uint8_t forceHidden;  // 1: the decoder sets hidden
  int8_t textureIndex;  // into the texture table, negative none
} klModSlot;

typedef struct klModAnim {
  int32_t id;  // -1 none
  uint8_t pad4[4];
  float rate;
  float weightRate;
  uint32_t style;
  uint32_t autoStart;
  int32_t firstTrack;
  int32_t trackCount;
} klModAnim;

typedef struct klModTrack {
  int32_t target;
  int16_t firstKey;
  int16_t keyCount;
} klModTrack;

typedef struct klModTarget {
  uint8_t property;
  uint8_t kind;
  uint8_t childTag;
  int8_t slot;  // negative none
} klModTarget;

typedef struct klModKey {
  float time;
  int32_t value;
} klModKey;

typedef union klModValue {
  float f[4];
  int32_t i[4];
  char name[16];
} klModValue;

typedef struct klModStrip {
  int32_t firstVertex;
  int32_t vertexCount;
  uint8_t renderer[24];
} klModStrip;

typedef struct klModVertex {
  fvector position;
  float u, v;
  int16_t normal[3];   // unit normal times 32767
  int8_t normal8[3];   // the same as signed bytes
  uint8_t colour[3];
} klModVertex;

typedef struct klModTexEntry {
  char name[KL_MOD_NAME];
  char ext[5];  // ".tex", or ".bsp" for a world model's tree
} klModTexEntry;

typedef struct klModCollGroup {
  int32_t firstTri;
  int32_t triCount;
  fvector boxMin, boxMax;
} klModCollGroup;

typedef struct klModCollTri {
  int32_t vertex[3];
  fvector normal;
} klModCollTri;

// Shadow mesh of one slot.
typedef struct klHullEdge {
  int32_t normal[2];
  int32_t vertex[2];
} klHullEdge;

typedef struct klHullFace {
  int32_t normal;
  int32_t vertex[3];
} klHullFace;

typedef struct klHull {
  int32_t vertexCount;
  fvector* vertices;
  int32_t normalCount;
  fvector* normals;
  float* normalValues;  // one per normal, filled by the shadow code
  int32_t edgeCount;
  klHullEdge* edges;
  int32_t faceCount;
  klHullFace* faces;
} klHull;

enum { KL_HULL_MAX = 255 };

// One per slot: the slot tree.
typedef struct klModelChild {
  klList children;  // of klModelChild*
  struct klModelChild* parent;  // null for a root
  int32_t slot;
} klModelChild;

// The decoded model. Table pointers address the file bytes (or an aligned
// copy when the file places a table off its natural alignment); null when
// absent. Counts are those the header gives or, for tables the header does
// not count, the number of entries the file refers to.
typedef struct klModelData {
  uint8_t* data;
  uint32_t size;
  klModHeader* header;
  klModSlot* slots;
  klModAnim* anims;
  klModTrack* tracks;
  klModTarget* targets;
  klModKey* keys;
  klModValue* values;
  klModStrip* strips;
  klModVertex* vertices;
  klModTexEntry* textures;
  klModCollGroup* collGroups;
  klModCollTri* collTris;
  fvector* collVerts;
  klModelChild* childRecords;
  klList roots;  // of klModelChild*, in slot order
  uint8_t* animIds;  // by animation id: record index, 255 none

  int32_t slotCount, animCount, trackCount, targetCount, keyCount, valueCount;
  int32_t stripCount, vertexCount, textureCount;
  int32_t collGroupCount, collTriCount, collVertCount, animIdCount;

  // Side arrays, one entry per slot.
  ztResourceRecord** slotTextures;
  klHull** slotHulls;

  // World model: the embedded BSP, its bytes (the tail of the file) and its
  // decoded nodes, which the model owns until it hands them to the ".bsp"
  // record it makes for them.
  uint8_t* bspData;
  uint32_t bspSize;
  klBspNode* bspNodes;
  int32_t bspNodeCount;

  klList copies;  // aligned copies of tables, freed with the model
  klList deps;    // records the model holds a reference on (its resource handler's)
  // Triangle trees of the segment tests (kelm/klmesh.h), one per slot and
  // one per collision group; an entry is null when it could not be made.
  klMeshTree** slotTrees;
  klMeshTree** groupTrees;
  // By key index k: the arc from key k - 1's rotation to key k's, for the
  // keys of rotation tracks past a track's first; null when out of memory.
  struct klQuatArc* keyArcs;
  // 1 when every animation's tracks, every track's target and keys and
  // every key's value lie inside their tables: the animation step then
  // needs no bounds checks.
  int32_t tracksInRange;
  // By animation: KL_PLAIN_ANIM when it is plain, that is every track of
  // it sets a slot's place or turn, none sets the same slot's place or turn
  // as another, and every track's key times rise; the tables are in range.
  // With KL_PLAIN_SHARED_TIMES too when its tracks' keys all fall at the
  // same times (the same bits). Null when out of memory.
  uint8_t* plainAnims;
} klModelData;

enum { KL_PLAIN_ANIM = 1, KL_PLAIN_SHARED_TIMES = 2 };

// Decodes the bytes of a ".mod" file into md. The decoder writes two things
// into the bytes, as the engine expects: the hidden byte of slots marked for
// it and a world model's animation count (0). On a bad file it answers 0 with
// the reason in err, and md holds nothing.
int  klModelDecode(klModelData* md, uint8_t* data, uint32_t size, char* err, size_t errSize);
// Frees what klModelDecode made and still owns (not the file bytes, not the
// slot textures' records).
void klModelFree(klModelData* md);

// Record index of an animation id, -1 when the model has none of that id.
int klModelAnimIndex(const klModelData* md, int32_t id);

// Shadow mesh of a slot whose strips are valid; null when the slot would
// need more than KL_HULL_MAX vertices, normals, edges or faces.
klHull* klHModelBuildHull(const klModelData* md, int slot);
void    klHModelFreeHull(klHull* hull);

// Names of up to 16 characters, ASCII letters without regard to case.
int klNameEqual(const char* a, const char* b);
