// Segment, box, cylinder and polygon tests over tables of cases.
#include "glmconv.h"

namespace {

TEST(KlGeom, SegmentPlaneMatchesGlmRayPlane) {
  struct Case {
    fvector n;
    float d;
    fvector p0, p1;
  } cases[] = {
      {{0, 0, 1}, -2, {0, 0, 0}, {1, 1, 4}},
      {{1, 1, 0}, 3, {5, 5, 1}, {-6, -2, 0}},
      {{0.3f, -0.4f, 0.866f}, 0.5f, {-1, 2, 3}, {2, 1, -4}},
      // The line, not the segment: the plane lies beyond p1.
      {{0, 1, 0}, -10, {0, 0, 0}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    fvector out;
    SegmentPlaneIntersect(&out, &c.n, c.d, &c.p0, &c.p1);
    glm::vec3 n = toGlm(c.n), o = toGlm(c.p0), dir = glm::normalize(toGlm(c.p1) - o);
    // A point on the plane: -d n / |n|^2.
    glm::vec3 onPlane = -c.d * n / glm::dot(n, n);
    float dist = 0;
    ASSERT_TRUE(glm::intersectRayPlane(o, dir, onPlane, glm::normalize(n), dist));
    expectNear(out, o + dir * dist, 1e-4f);
  }
}

TEST(KlGeom, PointInBoxBoundsAreInclusive) {
  fvector mn = {-1, -2, -3}, mx = {1, 2, 3};
  struct Case {
    fvector p;
    float r;
    int in, inR;
  } cases[] = {
      {{0, 0, 0}, 0, 1, 1},      {{1, 2, 3}, 0, 1, 1},    {{-1, -2, -3}, 0, 1, 1},
      {{1.01f, 0, 0}, 0.5f, 0, 1}, {{0, -2.6f, 0}, 0.5f, 0, 0}, {{0, 0, 3.5f}, 0.5f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(PointInBox(&c.p, &mn, &mx), c.in);
    EXPECT_EQ(PointInBoxRadius(&mn, &mx, &c.p, c.r), c.inR);
  }
}

TEST(KlGeom, SegmentBoxGivesTheEntryPoint) {
  fvector mn = {0, 0, 0}, mx = {2, 2, 2};
  const fvector untouched = {-99, -99, -99};
  struct Case {
    fvector p0, p1;
    int result;
    fvector hit;
  } cases[] = {
      {{-1, 1, 1}, {3, 1, 1}, 1, {0, 1, 1}},      // through the min-x face
      {{3, 1, 1}, {-1, 1, 1}, 1, {2, 1, 1}},      // through the max-x face
      {{1, 5, 1}, {1, -5, 1}, 1, {1, 2, 1}},      // through the max-y face
      {{1, 1, -4}, {1, 1, 4}, 1, {1, 1, 0}},      // through the min-z face
      {{-1, 3, 1}, {1, 5, 1}, 0, untouched},      // passes beside the box
      {{-1, 3, 1}, {3, 3, 1}, 0, untouched},      // x faces crossed outside them
      {{1, 1, 1}, {5, 5, 5}, 1, untouched},       // starts inside: hit untouched
      {{-5, -5, -5}, {1, 1, 1}, 1, untouched},    // ends inside
      {{-1, -1, 1}, {3, 3, 1}, 1, {0, 0, 1}},     // through the edge x = y = 0
      {{0, -1, 1}, {0, 3, 1}, 1, {0, 0, 1}},      // along the min-x face plane
      {{-2, 1, 1}, {-1, 1, 1}, 0, untouched},     // stops short of the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    fvector hit = untouched;
    EXPECT_EQ(SegmentBoxIntersect(&c.p0, &c.p1, &mn, &mx, &hit), c.result);
    expectNear(hit, toGlm(c.hit));
    EXPECT_EQ(SegmentBoxIntersect(&c.p0, &c.p1, &mn, &mx, nullptr), c.result);
  }
}

TEST(KlGeom, SegmentCylinder) {
  fvector base = {1, 1, 0};
  const float r = 1, h = 2;
  const fvector none = {-9, -9, -9};
  struct Case {
    fvector p0, p1;
    int result;
    fvector hit, normal;
  } cases[] = {
      {{1.5f, 1, 5}, {1.5f, 1, -5}, 1, {1.5f, 1, 2}, {0, 0, 1}},  // top cap
      {{1, 1.5f, -1}, {1, 1.5f, 1}, 1, {1, 1.5f, 0}, {0, 0, -1}},  // bottom cap
      {{-3, 1, 1}, {5, 1, 1}, 1, {0, 1, 1}, {-1, 0, 0}},           // side from -x
      {{1, 6, 0.5f}, {1, -6, 0.5f}, 1, {1, 2, 0.5f}, {0, 1, 0}},   // side from +y
      {{1.2f, 1, 1}, {9, 1, 1}, 0, none, none},                    // starts within the radius
      {{-3, 3, 1}, {5, 3, 1}, 0, none, none},                      // misses beside it
      {{-3, 1, 3}, {5, 1, 3}, 0, none, none},                      // above it
      {{-3, 1, 0}, {5, 1, 0}, 0, none, none},                      // both ends on the bottom plane
      {{2, 1, 1}, {2, 1, 1}, 0, none, none},                       // a point
      {{1, 1, 1}, {1, 1, 5}, 0, none, none},                       // leaves through the top from inside
      {{-3, 1, 1}, {-0.5f, 1, 1}, 0, none, none},                  // stops short
      {{-1, 1, -1}, {1, 1, 1}, 0, none, none},                     // grazes the bottom rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    fvector hit = none, n = none;
    EXPECT_EQ(SegmentCylinderIntersect(&c.p0, &c.p1, &base, r, h, &hit, &n), c.result);
    expectNear(hit, toGlm(c.hit), 1e-5f);
    expectNear(n, toGlm(c.normal), 1e-5f);
    EXPECT_EQ(SegmentCylinderIntersect(&c.p0, &c.p1, &base, r, h, nullptr, nullptr), c.result);
  }
}

TEST(KlGeom, SegmentPolygon) {
  // A unit square in z = 1, counter-clockwise seen from +z.
  const fvector quad[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const fvector up = {0, 0, 1}, zero = {0, 0, 0};
  struct Case {
    fvector p0, p1;
    int twoSided;
    int result, back;
    fvector hit;
  } cases[] = {
      {{0.5f, 0.5f, 2}, {0.5f, 0.5f, 0}, 0, 1, 0, {0.5f, 0.5f, 1}},      // front crossing
      {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 2}, 0, 0, 0, {0, 0, 0}},           // back, one-sided
      {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 2}, 1, 1, 1, {0.5f, 0.5f, 1}},      // back, two-sided
      {{1.009f, 0.5f, 2}, {1.009f, 0.5f, 0}, 0, 1, 0, {1.009f, 0.5f, 1}},  // inside the 0.01 tolerance
      {{1.02f, 0.5f, 2}, {1.02f, 0.5f, 0}, 0, 0, 0, {1.02f, 0.5f, 1}},    // outside an edge
      {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 2}, 0, 0, 0, {0, 0, 0}},           // both in front
      {{0.2f, 0.2f, 1}, {0.8f, 0.8f, 1}, 0, 0, 0, {0, 0, 0}},           // in the plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    fvector hit = {7, 7, 7};
    int back = 7;
    EXPECT_EQ(SegmentPolygonIntersect(&up, quad, 4, &c.p0, &c.p1, &hit, c.twoSided, &back), c.result);
    EXPECT_EQ(back, c.back);
    expectNear(hit, toGlm(c.hit), 1e-5f);
  }
  fvector hit = {7, 7, 7}, p0 = {0.5f, 0.5f, 2}, p1 = {0.5f, 0.5f, 0};
  int back = 7;
  EXPECT_EQ(SegmentPolygonIntersect(&zero, quad, 4, &p0, &p1, &hit, 1, &back), 0);
  EXPECT_EQ(SegmentPolygonIntersect(&up, quad, 4, &p0, &p0, &hit, 1, &back), 0);
}

}  // namespace
