// Segment, box, cylinder and polygon tests used by the ray casts, the
// collision pass and the light selection. Bounds are inclusive unless said.
#pragma once

#include "kelm/klvec.h"

// Where the line through p0 and p1 meets the plane normal·p + d = 0; the
// caller makes sure the segment is not parallel to the plane.
fvector* SegmentPlaneIntersect(fvector* out, const fvector* normal, float d, const fvector* p0, const fvector* p1);
int PointInBox(const fvector* p, const fvector* min, const fvector* max);
// A sphere of radius r at p touching the box (note the argument order).
int PointInBoxRadius(const fvector* min, const fvector* max, const fvector* p, float r);
// 1 when the segment touches the box; hit (may be null) gets the entry point,
// left alone when an end lies inside.
int SegmentBoxIntersect(const fvector* p0, const fvector* p1, const fvector* min, const fvector* max, fvector* hit);
// 1 when the segment enters the upright cylinder standing on base.
int SegmentCylinderIntersect(const fvector* p0, const fvector* p1, const fvector* base, float radius, float height,
                             fvector* hit, fvector* normal);
// 1 when the segment crosses the convex polygon, wound counter-clockwise seen
// from the side the normal points to; backHit reports a crossing from behind.
int SegmentPolygonIntersect(const fvector* normal, const fvector* vertices, int count, const fvector* p0,
                            const fvector* p1, fvector* hit, int twoSided, int* backHit);
