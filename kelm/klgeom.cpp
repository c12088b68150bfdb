// Geometric tests over fvector.
#include "kelm/klgeom.h"

#include <cmath>

// t is the signed distance of p0 from the plane divided by the plane-normal part of dir, and the
// result is p0 - t * dir. For example, the plane z = 2 (normal z, d = -2) with p0.z = 0 and p1.z =
// 4 gives t = -0.5, so the point is at z = 2.
fvector* SegmentPlaneIntersect(fvector* out, const fvector* normal, float d, const fvector* p0, const fvector* p1) {
  fvector dir = *p1;
  VectorSub(&dir, p0);
  float t = (VectorDot(normal, p0) + d) / VectorDot(normal, &dir);
  fvector r = *p0;
  *out = *VectorSub(&r, VectorMul(&dir, t));
  return out;
}

int PointInBox(const fvector* p, const fvector* min, const fvector* max) {
  return p->x >= min->x && p->x <= max->x && p->y >= min->y && p->y <= max->y && p->z >= min->z && p->z <= max->z;
}

// Each axis of the box is widened by r on both sides, so near a corner this accepts points farther
// than r from the box.
int PointInBoxRadius(const fvector* min, const fvector* max, const fvector* p, float r) {
  return p->x + r >= min->x && p->x - r <= max->x && p->y + r >= min->y && p->y - r <= max->y &&
         p->z + r >= min->z && p->z - r <= max->z;
}

// Axis 0 is x, axis 1 is y, and any other value is z.
static float axisOf(const fvector* v, int a) { return a == 0 ? v->x : a == 1 ? v->y : v->z; }

// Tries the face of the box on axis a at the given plane value; only a face
// entered from outside towards inside counts, so its point is the entry point.
static int crossFace(const fvector* p0, const fvector* p1, const fvector* min, const fvector* max, int a, float plane,
                     fvector* out) {
  static const fvector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (axisOf(p0, a) == axisOf(p1, a)) return 0;  // lies in the face plane: another axis finds the entry
  // The face plane of axis a is p.a - plane = 0, which is why d is -plane.
  SegmentPlaneIntersect(out, &axes[a], -plane, p0, p1);
  // The crossing counts only if its other two coordinates lie within the box, bounds included.
  for (int b = 0; b < 3; b++)
    if (b != a && (axisOf(out, b) < axisOf(min, b) || axisOf(out, b) > axisOf(max, b))) return 0;
  return 1;
}

int SegmentBoxIntersect(const fvector* p0, const fvector* p1, const fvector* min, const fvector* max, fvector* hit) {
  // An end inside the box returns 1 at once, and hit is not written.
  if (PointInBox(p0, min, max) || PointInBox(p1, min, max)) return 1;
  for (int a = 0; a < 3; a++) {
    float lo = axisOf(min, a), hi = axisOf(max, a), s0 = axisOf(p0, a), s1 = axisOf(p1, a);
    fvector pt;
    int found = 0;
    // Only a min face crossed going up, or a max face crossed going down, is tried. Axes are tried
    // in the order x, y, z, and the first face that passes is returned.
    if (s0 <= lo && s1 >= lo)
      found = crossFace(p0, p1, min, max, a, lo, &pt);
    else if (s0 >= hi && s1 <= hi)
      found = crossFace(p0, p1, min, max, a, hi, &pt);
    if (found) {
      if (hit) *hit = pt;
      return 1;
    }
  }
  return 0;
}

// Point of the segment on the horizontal plane z, when it lies strictly
// within r of the cylinder axis there.
static int crossCap(const fvector* p0, const fvector* p1, const fvector* base, float r, float z, fvector* out) {
  fvector centre = {base->x, base->y, z};
  SegmentPlaneIntersect(out, &klAxisZ, -z, p0, p1);
  return Distance(out, &centre) < r;
}

int SegmentCylinderIntersect(const fvector* p0, const fvector* p1, const fvector* base, float r, float h,
                             fvector* hit, fvector* normal) {
  float bottom = base->z, top = base->z + h;
  if (VectorEqual(p0, p1)) return 0;
  // Both ends at or below the bottom, or both at or above the top, cannot meet the cylinder.
  if (p0->z <= bottom && p1->z <= bottom) return 0;
  if (p0->z >= top && p1->z >= top) return 0;

  fvector pt, n;
  // The caps are tried first, and only when the segment crosses a cap plane strictly. The bottom
  // cap's normal points down.
  if (p0->z < bottom && bottom < p1->z && crossCap(p0, p1, base, r, bottom, &pt)) {
    VectorSet(&n, 0, 0, -1);
  } else if (p0->z > top && top > p1->z && crossCap(p0, p1, base, r, top, &pt)) {
    VectorSet(&n, 0, 0, 1);
  } else {
    // The side test works in the xy plane and solves |e + t d|^2 = r^2, that is a t^2 + 2 b t + c
    // = 0. For example, e = (2, 0), d = (-4, 0) and r = 1 give a = 16, b = -8, c = 3 and disc =
    // 16, so t = 0.25 and the hit is at x = 1.
    fvector e = {p0->x - base->x, p0->y - base->y, 0};
    fvector d = {p1->x - p0->x, p1->y - p0->y, 0};
    float c = VectorDot(&e, &e) - r * r;
    if (c <= 0) return 0;  // starts within the radius: no side entry
    float a = VectorDot(&d, &d), b = VectorDot(&d, &e);
    if (a == 0) return 0;
    float disc = b * b - a * c;
    if (disc < 0) return 0;
    float sq = sqrtf(disc), t = (-b - sq) / a;
    // If the nearer root falls outside the segment, the farther one is tried.
    if (t < 0 || t > 1) t = (-b + sq) / a;
    if (t < 0 || t > 1) return 0;
    fvector seg = *p1;
    VectorSub(&seg, p0);
    pt = *p0;
    VectorAdd(&pt, VectorMul(&seg, t));
    // A side hit must lie strictly between the cap planes.
    if (!(pt.z > bottom && pt.z < top)) return 0;
    VectorSet(&n, pt.x - base->x, pt.y - base->y, 0);
    VectorNormalize(&n);
  }
  if (hit) *hit = pt;
  if (normal) *normal = n;
  return 1;
}

int SegmentPolygonIntersect(const fvector* normal, const fvector* v, int count, const fvector* p0, const fvector* p1,
                            fvector* hit, int twoSided, int* backHit) {
  if (count < 1 || VectorEqual(p0, p1) || VectorIsZero(normal)) return 0;
  // hit and backHit are reset here, so a later rejection leaves hit at zero.
  VectorSet(hit, 0, 0, 0);
  *backHit = 0;
  float d = -VectorDot(normal, &v[0]);
  float s0 = VectorDot(normal, p0) + d, s1 = VectorDot(normal, p1) + d;
  if (s0 == s1) return 0;
  // A front crossing goes from the normal's side (s0 >= 0) to behind it. The reverse direction
  // counts only when twoSided is set, and then it is reported through backHit.
  if (!(s0 >= 0 && s1 <= 0)) {
    *backHit = 1;
    if (!(twoSided && s0 <= 0 && s1 >= 0)) {
      *backHit = 0;
      return 0;
    }
  }
  SegmentPlaneIntersect(hit, normal, d, p0, p1);
  for (int i = 0; i < count; i++) {
    fvector edge = v[(i + 1) % count], rel = *hit;
    // For counter-clockwise winding, edge x normal points out of the polygon. A point is rejected
    // once it lies 0.01 or more outside any edge, so points just outside an edge by less than that
    // still count.
    VectorNormalize(VectorCross(VectorSub(&edge, &v[i]), normal));
    if (VectorDot(VectorSub(&rel, &v[i]), &edge) >= 0.01f) return 0;
  }
  return 1;
}
