// Swept-volume queries: a point, a sphere or an upright cylinder moved along
// a segment against the trees of world models (planes pushed out by the
// shape), the collision triangles of world models without a tree, and the
// slot meshes of other models (through the ray casts). Each query shortens
// its segment at every accepted hit, so the contact is the nearest one.
#pragma once

#include "kelm/klbsp.h"
#include "kelm/klcoll.h"

struct KLSCENE;
struct klModelData;

enum { KL_SHAPE_SPHERE = 1, KL_SHAPE_CYLINDER = 2 };

// First entry of the segment into solid space below node. plane: the plane
// last crossed on the way here, the zero vector for none; normal gets the
// plane last crossed into the solid, zero when none was (the segment started
// in solid). side: what a missing node is (1 solid, 0 empty).
int klBumpSegmentBSP(const klBspNode* node, int side, const fvector* from, const fvector* to, fvector* point,
                     const fvector* plane, fvector* normal);
int klBumpShapeBSP(const klBspNode* node, int shape, float radius, float halfHeight, int fromBottom, int side,
                   const fvector* from, const fvector* to, fvector* point, const fvector* plane, fvector* normal);
// Keeps the part of the segment behind the plane n·p + d <= 0: 0 none, 3 all,
// 1 (from, m), 2 (m, to), and then plane := n.
int klBumpClipSegment(const fvector* n, float d, const fvector* from, const fvector* to, const fvector* plane,
                      fvector* outFrom, fvector* outTo, fvector* outPlane);
// The first node whose plane splits the points; null past an empty or solid child.
const klBspNode* klBumpFindNode(const klBspNode* node, const fvector* points, int count);
int klBumpSlotMesh(KLSCENE* scene, KLGOB* gob, klModelData* model, int slot, const fvector* from, const fvector* to,
                   klContact* out, KLGOB* mover, klContactFilter filter);
int klBumpGob(KLSCENE* scene, int kind, int shape, int fromBottom, float radius, float halfHeight, KLGOB* gob,
              const fvector* from, const fvector* to, klContact* out, KLGOB* mover, klContactFilter filter);
int klBumpWorld(KLSCENE* scene, int kind, int shape, int fromBottom, float radius, float halfHeight,
                const fvector* from, const fvector* to, klContact* out, KLGOB* mover, klContactFilter filter);

// The scene queries of the collision pass and the game. Without a mover, or
// with one that has no physics, the sweep is a plain segment.
int klCollisionQuery(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out, KLGOB* mover,
                     int nearest, klContactFilter filter);
int klCollisionQuerySolid(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out,
                          KLGOB* mover);
int klCollisionQueryMesh(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out,
                         KLGOB* mover, int nearest, klContactFilter filter);

// The loaded tree of an object's model instance, or null.
const klBspNode* klBumpTreeOf(KLGOB* gob);
int klBumpIsFinite(const fvector* v);
