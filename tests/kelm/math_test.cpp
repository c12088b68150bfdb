// Vector, quaternion and matrix routines checked against GLM over tables of
// hand-picked and seeded random cases, plus the conventions GLM cannot know
// (w-first storage, composition order, headings, the direction construction).
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "glmconv.h"

namespace {

const float kPi = 3.14159265358979f;

std::vector<fvector> vectorCases() {
  std::vector<fvector> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-3, 4, 12}, {1e-3f, -2e-3f, 5e-4f},
                            {250, -125, 75}};
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(-10, 10);
  for (int i = 0; i < 24; i++) v.push_back({u(rng), u(rng), u(rng)});
  return v;
}

std::vector<quaternion> quatCases() {
  std::vector<quaternion> q = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {-1, 0, 0, 0}};
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 24; i++) {
    glm::quat g = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
    q.push_back(fromGlm(g));
  }
  return q;
}

// Two quaternions that are the same rotation (q and -q).
void expectSameRotation(const quaternion& a, const glm::quat& b) {
  float s = glm::dot(toGlm(a), b) < 0 ? -1.0f : 1.0f;
  expectNear(a, b * s);
}

TEST(KlVector, OperationsMatchGlm) {
  auto cases = vectorCases();
  for (size_t i = 0; i < cases.size(); i++) {
    const fvector a = cases[i], b = cases[(i * 7 + 3) % cases.size()];
    glm::vec3 ga = toGlm(a), gb = toGlm(b);
    fvector r;
    expectNear(*VectorAdd(VectorCopy(&r, &a), &b), ga + gb);
    expectNear(*VectorSub(VectorCopy(&r, &a), &b), ga - gb);
    expectNear(*VectorMul(VectorCopy(&r, &a), -2.5f), ga * -2.5f);
    expectNear(*VectorCross(VectorCopy(&r, &a), &b), glm::cross(ga, gb), 1e-3f);
    expectNear(*VectorLerp(VectorCopy(&r, &a), &b, 0.3f), glm::mix(ga, gb, 0.3f), 1e-4f);
    EXPECT_NEAR(VectorDot(&a, &b), glm::dot(ga, gb), 1e-3f);
    EXPECT_NEAR(VectorLength(&a), glm::length(ga), 1e-4f);
    EXPECT_NEAR(Distance(&a, &b), glm::distance(ga, gb), 1e-4f);
    if (!VectorIsZero(&a)) expectNear(*VectorNormalize(VectorCopy(&r, &a)), glm::normalize(ga));
    r = a;
    VectorNegate(&r);
    expectNear(r, -ga);
  }
}

// Unit vectors of any scale: what VectorNormalize gives where its length
// holds, the same direction where the squared length leaves the float
// range, and no answer for a vector of no direction.
TEST(KlVector, ToUnitAtAnyScale) {
  for (const fvector& a : vectorCases()) {
    fvector n = a, u = a;
    VectorNormalize(&n);
    EXPECT_EQ(VectorToUnit(&u), VectorIsZero(&a) ? 0 : 1);
    EXPECT_TRUE(VectorEqual(&u, &n));
  }
  const float s = std::sqrt(0.5f);
  struct Case {
    fvector v, unit;
  };
  for (const Case& c : std::vector<Case>{{{3e19f, 3e19f, 0}, {s, s, 0}},
                                         {{-3.4e38f, 0, 3.4e38f}, {-s, 0, s}},
                                         {{1e-7f, 0, 0}, {1, 0, 0}},
                                         {{0, -1e-45f, 0}, {0, -1, 0}}}) {
    fvector u = c.v;
    ASSERT_EQ(VectorToUnit(&u), 1);
    expectNear(u, toGlm(c.unit), 1e-6f);
  }
  for (fvector v : {fvector{0, 0, 0}, fvector{NAN, 1, 0}, fvector{0, INFINITY, 0}}) {
    const fvector was = v;
    EXPECT_EQ(VectorToUnit(&v), 0);
    EXPECT_EQ(std::memcmp(&v, &was, sizeof v), 0);
  }
  const float values[] = {1, -3.4e38f, 1e-45f, NAN};
  EXPECT_EQ(AllFinite(values, 3), 1);
  EXPECT_EQ(AllFinite(values, 4), 0);
}

// Lengths near both ends of the float range, in several directions: while
// the squared length is a normal float the result is VectorNormalize's to
// the bit; past it (an infinite or subnormal square) it is still a unit
// vector of the same direction.
TEST(KlVector, ToUnitLeavesThePlainPathOnlyWhereTheSquareFails) {
  const fvector dirs[] = {{1, 0, 0}, {0.6f, -0.8f, 0}, {1, 2, 3}, {-0.3f, 0.9f, -0.1f}, {-1, -1, 1}, {7, 1e-3f, -5}};
  auto scaled = [](fvector d, double length) {
    double n = std::sqrt((double)d.x * d.x + (double)d.y * d.y + (double)d.z * d.z), k = length / n;
    return fvector{(float)(d.x * k), (float)(d.y * k), (float)(d.z * k)};
  };
  int plain = 0, past = 0;
  for (const fvector& d : dirs) {
    // 1e18 to 1.8e19 and 1.1e-19 to 1e-18, 64 lengths each, then beyond.
    for (int i = 0; i <= 64; i++) {
      for (double length : {1e18 * std::pow(18.0, i / 64.0), 1.1e-19 * std::pow(1e-18 / 1.1e-19, i / 64.0)}) {
        fvector v = scaled(d, length), n = v, u = v;
        float square = VectorDot(&v, &v);
        ASSERT_TRUE(std::isnormal(square)) << length;
        VectorNormalize(&n);
        ASSERT_EQ(VectorToUnit(&u), 1);
        EXPECT_EQ(std::memcmp(&u, &n, sizeof u), 0) << length << " along " << d.x << " " << d.y << " " << d.z;
        plain++;
      }
    }
    for (double length : {1.85e19, 1e25, 3e38, 1.08e-19, 1e-30, 1e-38, 1e-44}) {
      fvector v = scaled(d, length), u = v;
      float square = VectorDot(&v, &v);
      ASSERT_FALSE(std::isnormal(square)) << length;
      ASSERT_EQ(VectorToUnit(&u), 1);
      EXPECT_NEAR(VectorLength(&u), 1.0f, 1e-6f) << length;
      // The direction is the one given, down to the rounding of tiny components.
      fvector want = d;
      VectorNormalize(&want);
      expectNear(u, toGlm(want), length < 1e-37 ? 0.2f : 1e-3f);
      past++;
    }
  }
  EXPECT_EQ(plain, 6 * 65 * 2);
  EXPECT_EQ(past, 6 * 7);
}

TEST(KlVector, CrossInPlaceWithItself) {
  fvector a = {1, 2, 3};
  VectorCross(&a, &a);
  EXPECT_TRUE(VectorIsZero(&a));
}

TEST(KlVector, ZeroAndExactnessEdges) {
  fvector z = {0, 0, 0}, up = {0, 0, 5}, tiny = {0, 1e-30f, 0};
  VectorNormalize(&z);
  EXPECT_TRUE(VectorIsZero(&z));
  EXPECT_FALSE(VectorIsZero(&tiny));
  EXPECT_TRUE(VectorEqual(&up, &up));
  fvector near = {0, 0, std::nextafter(5.0f, 6.0f)};
  EXPECT_FALSE(VectorEqual(&up, &near));
  // Straight above or below: no horizontal part, no heading.
  EXPECT_EQ(HeadingTo(&z, &up), 0);
  quaternion q = {0.5f, 0.5f, 0.5f, 0.5f};  // forward exactly +Z
  EXPECT_EQ(QuatYaw(&q), 0);
  QuatIdentity(&q);
  EXPECT_EQ(FacingDot(&z, &q, &up), 0);
}

TEST(KlVector, ScalarsAndTriangleNormal) {
  EXPECT_FLOAT_EQ(DegToRad(180), 3.1415926f);
  // Half-life 1/rate: after 1/rate seconds half the distance remains.
  EXPECT_NEAR(ApproachExp(10, 2, 4, 0.25f), 6, 1e-5f);
  EXPECT_NEAR(ApproachExp(10, 2, 4, 0.5f), 4, 1e-5f);
  EXPECT_EQ(ApproachExp(10, 2, 4, 0), 10);
  auto cases = vectorCases();
  for (size_t i = 0; i + 2 < cases.size(); i++) {
    fvector p0 = cases[i], p1 = cases[i + 1], p2 = cases[i + 2], n;
    glm::vec3 c = glm::cross(toGlm(p1) - toGlm(p0), toGlm(p2) - toGlm(p1));
    if (glm::length(c) < 1e-2f) continue;
    expectNear(*TriangleNormal(&n, p0, p1, p2), glm::normalize(c), 1e-4f);
  }
}

TEST(KlQuat, OperationsMatchGlm) {
  auto qs = quatCases();
  auto vs = vectorCases();
  for (size_t i = 0; i < qs.size(); i++) {
    const quaternion a = qs[i], b = qs[(i * 5 + 2) % qs.size()];
    glm::quat ga = toGlm(a), gb = toGlm(b);
    quaternion r = a;
    // QuatMul(a, b) is b ⊗ a.
    expectNear(*QuatMul(&r, &b), gb * ga);
    EXPECT_NEAR(QuatDot(&a, &b), glm::dot(ga, gb), kTol);
    EXPECT_NEAR(QuatLength(&a), 1, kTol);
    r = a;
    expectNear(*QuatAdd(QuatScale(&r, 3), &b), ga * 3.0f + gb);
    expectNear(*QuatNormalize(&r), glm::normalize(ga * 3.0f + gb), 1e-4f);
    for (size_t k = 0; k < vs.size(); k += 3) {
      fvector v = vs[k];
      float tol = 1e-5f * (1 + VectorLength(&v));
      expectNear(*QuatRotateVector(&v, &a), ga * toGlm(vs[k]), tol);
      v = vs[k];
      r = a;
      expectNear(*QuatRotateVector(&v, QuatInverse(&r)), glm::inverse(ga) * toGlm(vs[k]), tol);
    }
    glm::mat3 m = glm::mat3_cast(ga);
    fvector axis;
    expectNear(*QuatXDir(&axis, &a), m[0]);
    expectNear(*QuatYDir(&axis, &a), m[1]);
    expectNear(*QuatZDir(&axis, &a), m[2]);
    klMatrix3 m3;
    QuatToMatrix3(&m3, &a);
    for (int c = 0; c < 3; c++)
      for (int e = 0; e < 3; e++) EXPECT_NEAR(m3.m[3 * c + e], m[c][e], kTol);
    r = a;
    expectNear(*QuatRotateZ(&r, 0.7f), glm::angleAxis(0.7f, glm::vec3(0, 0, 1)) * ga);
  }
}

TEST(KlQuat, AxisAngleNormalisesACopyOfTheAxis) {
  for (const fvector& v : vectorCases()) {
    if (VectorLength(&v) < 1e-2f) continue;
    fvector axis = v;
    quaternion q;
    QuatFromAxisAngle(&q, &axis, 1.25f);
    EXPECT_TRUE(VectorEqual(&axis, &v));
    expectNear(q, glm::angleAxis(1.25f, glm::normalize(toGlm(v))));
  }
}

TEST(KlQuat, MulRotatesByTheFirstThenTheSecond) {
  quaternion a, b;
  QuatFromAxisAngle(&a, &klAxisZ, kPi / 2);  // +Y -> -X
  QuatFromAxisAngle(&b, &klAxisX, kPi / 2);  // -X stays, +Y -> +Z
  fvector v = klAxisY;
  QuatMul(&a, &b);
  QuatRotateVector(&v, &a);
  expectNear(v, glm::vec3(-1, 0, 0));
}

TEST(KlQuat, EulerHeadingPitchRoll) {
  glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  const float angles[][3] = {{0.3f, -0.2f, 0.9f}, {-2.5f, 1.1f, -0.4f}, {kPi, 0, 0}, {0, kPi / 2, 0}, {1, 2, 3}};
  for (const auto& e : angles) {
    quaternion q;
    QuatFromEuler(&q, e[0], e[1], e[2]);
    expectNear(q, glm::angleAxis(e[0], Z) * glm::angleAxis(e[1], X) * glm::angleAxis(e[2], Y));
  }
  // A pure heading equals turning the identity about Z, and reads back as yaw.
  for (float a = -3.1f; a <= kPi; a += 0.37f) {
    quaternion e, z;
    QuatFromEuler(&e, a, 0, 0);
    QuatRotateZ(QuatIdentity(&z), a);
    expectNear(e, toGlm(z));
    EXPECT_NEAR(QuatYaw(&e), a, 1e-5f);
  }
  quaternion e;
  QuatFromEuler(&e, kPi, 0, 0);
  EXPECT_NEAR(std::fabs(QuatYaw(&e)), kPi, 1e-5f);
  for (float p = -1.5f; p <= 1.5f; p += 0.25f) {
    QuatFromEuler(&e, 0.8f, p, 0);
    EXPECT_NEAR(QuatPitch(&e), p, 1e-5f);
  }
}

TEST(KlQuat, HeadingsRunFromPlusYTowardsMinusX) {
  fvector o = {1, 2, 3}, west = {0, 2, 3}, north = {1, 5, 3}, south = {1, -1, 3};
  EXPECT_NEAR(HeadingTo(&o, &north), 0, 1e-6f);
  EXPECT_NEAR(HeadingTo(&o, &west), kPi / 2, 1e-6f);
  EXPECT_NEAR(std::fabs(HeadingTo(&o, &south)), kPi, 1e-6f);
  for (float h = -3; h < 3; h += 0.5f) {
    glm::vec3 d = glm::angleAxis(h, glm::vec3(0, 0, 1)) * glm::vec3(0, 4, 0);
    fvector t = fromGlm(toGlm(o) + d);
    EXPECT_NEAR(HeadingTo(&o, &t), h, 1e-5f);
    quaternion q;
    QuatFromEuler(&q, h, 0.4f, 0);
    // Facing the target gives 1 and turning away -1, scaled by the
    // horizontal share of the pitched forward axis.
    EXPECT_NEAR(FacingDot(&o, &q, &t), std::cos(0.4f), 1e-5f);
    QuatRotateZ(&q, kPi);
    EXPECT_NEAR(FacingDot(&o, &q, &t), -std::cos(0.4f), 1e-5f);
  }
  fvector up = {1, 5, 6};
  EXPECT_NEAR(PitchTo(&o, &up), kPi / 4, 1e-5f);
}

TEST(KlQuat, FromDirSpecialDirections) {
  quaternion q;
  fvector d = {0, 0, 1}, f;
  QuatFromDir(&q, &d);
  expectNear(*QuatYDir(&f, &q), glm::vec3(0, 0, 1));
  VectorSet(&d, 0, 0, -1);
  QuatFromDir(&q, &d);
  expectNear(q, glm::angleAxis(-kPi / 2, glm::vec3(1, 0, 0)));
  VectorSet(&d, 0, 1, 0);
  QuatFromDir(&q, &d);
  expectNear(q, glm::quat(1, 0, 0, 0));
}

// The construction fixes the roll; callers rely on it, so it is checked
// against the same construction built from GLM primitives.
TEST(KlQuat, FromDirPointsForwardAlongDirWithItsRoll) {
  glm::vec3 Z(0, 0, 1);
  for (const fvector& v : vectorCases()) {
    if (VectorLength(&v) < 1e-2f) continue;
    quaternion q;
    fvector f;
    QuatFromDir(&q, &v);
    glm::vec3 n = glm::normalize(toGlm(v));
    expectNear(*QuatYDir(&f, &q), n, 1e-4f);
    glm::vec3 axis = glm::cross(n, Z);
    float s = std::min(glm::length(axis), 1.0f);
    glm::quat ref(1, 0, 0, 0);
    if (s != 0) {
      float angle = std::asin(s);
      if (n.z > 0) angle = kPi - angle;
      ref = glm::angleAxis(angle, glm::normalize(axis));
    } else if (n.z > 0) {
      ref = glm::angleAxis(kPi, glm::vec3(1, 0, 0));
    }
    expectNear(q, ref * glm::angleAxis(-kPi / 2, glm::vec3(1, 0, 0)), 1e-4f);
  }
}

TEST(KlQuat, SlerpMatchesGlmUpToSign) {
  auto qs = quatCases();
  for (size_t i = 5; i < qs.size(); i++) {
    const quaternion b = qs[(i * 3 + 1) % qs.size()];
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
      quaternion a = qs[i];
      QuatSlerp(&a, &b, t);
      expectSameRotation(a, glm::slerp(toGlm(qs[i]), toGlm(b), t));
    }
  }
}

TEST(KlQuat, SlerpEdges) {
  quaternion a, b, r;
  QuatFromAxisAngle(&a, &klAxisZ, 0.5f);
  QuatFromAxisAngle(&b, &klAxisX, 2.0f);
  r = a;
  QuatSlerp(&r, &b, 0);
  expectNear(r, toGlm(a));
  // Identical inputs: θ is 0 and a comes back unchanged.
  r = a;
  QuatSlerp(&r, &a, 0.6f);
  EXPECT_EQ(r.w, a.w);
  EXPECT_EQ(r.z, a.z);
  // A negative dot product negates a (not b) first.
  quaternion nb = b;
  QuatScale(&nb, -1);
  float dot = QuatDot(&a, &nb);
  ASSERT_LT(dot, 0);
  r = a;
  QuatSlerp(&r, &nb, 0);
  expectNear(r, -toGlm(a));
  // Opposite quaternions are one rotation: the result is -a = b, no NaN.
  quaternion opp = a;
  QuatScale(&opp, -1);
  r = a;
  QuatSlerp(&r, &opp, 0.5f);
  expectNear(r, toGlm(opp));
  // Halfway from identity to a quarter turn is an eighth turn.
  QuatIdentity(&r);
  QuatFromAxisAngle(&b, &klAxisZ, kPi / 2);
  QuatSlerp(&r, &b, 0.5f);
  expectNear(r, glm::angleAxis(kPi / 4, glm::vec3(0, 0, 1)));
}

// A batch gives each pair's QuatSlerp and QuatSlerpArc bits, across more
// pairs than one chunk holds: turned pairs, equal ones, a not-a-number.
TEST(KlQuat, BatchedSlerpsGiveTheSingleBits) {
  auto qs = quatCases();
  qs.push_back({NAN, 0, 0, 1});
  std::vector<quaternion> a, b, single, arcSingle;
  std::vector<klQuatArc> arcs;
  std::vector<float> t;
  for (size_t i = 0; i < qs.size(); i++) {
    a.push_back(qs[i]);
    b.push_back(i % 7 == 0 ? qs[i] : qs[(i * 5 + 2) % qs.size()]);
    t.push_back((float)(i % 9) / 8);
    klQuatArc arc;
    QuatArcOf(&arc, &a.back(), &b.back());
    arcs.push_back(arc);
    quaternion r = a.back(), ra = a.back();
    QuatSlerp(&r, &b.back(), t.back());
    QuatSlerpArc(&ra, &b.back(), &arc, t.back());
    single.push_back(r);
    arcSingle.push_back(ra);
  }
  ASSERT_GT(a.size(), 16u);
  std::vector<quaternion> batch = a, arcBatch = a;
  QuatSlerps(batch.data(), b.data(), t.data(), (int)a.size());
  QuatSlerpArcs(arcBatch.data(), b.data(), arcs.data(), t.data(), (int)a.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(memcmp(&batch[i], &single[i], sizeof(quaternion)), 0) << i;
    EXPECT_EQ(memcmp(&arcBatch[i], &arcSingle[i], sizeof(quaternion)), 0) << i;
  }
}

klMatrix randomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-3, 3);
  klMatrix m;
  for (float& e : m.m) e = u(rng);
  return m;
}

TEST(KlMatrix, ProductsAndTransformsMatchGlm) {
  std::mt19937 rng(7);
  auto vs = vectorCases();
  for (int i = 0; i < 16; i++) {
    klMatrix a = randomMatrix(rng), b = randomMatrix(rng), r;
    glm::mat4 ga = toGlm(a), gb = toGlm(b);
    glm::mat4 gr = ga * gb;
    MatrixMul(&r, &a, &b);
    for (int c = 0; c < 4; c++)
      for (int e = 0; e < 4; e++) EXPECT_NEAR(r.m[4 * c + e], gr[c][e], 1e-4f);

    std::vector<float> pts, vec4s;
    for (const fvector& v : vs) {
      pts.insert(pts.end(), {v.x, v.y, v.z, 99.0f});  // w is ignored on input
      vec4s.insert(vec4s.end(), {v.x, v.y, v.z, v.x - v.y});
    }
    std::vector<float> tpts = pts;
    int n = (int)vs.size();
    MatrixTransformPoints(&a, pts.data(), n);
    MatrixTransformPointsTransposed(&a, tpts.data(), n);
    MatrixTransformVec4(&a, vec4s.data(), n);
    for (int k = 0; k < n; k++) {
      glm::vec4 p(toGlm(vs[k]), 1), w(toGlm(vs[k]), vs[k].x - vs[k].y);
      glm::vec4 e1 = ga * p, e2 = glm::transpose(ga) * p, e3 = ga * w;
      for (int c = 0; c < 4; c++) {
        EXPECT_NEAR(pts[4 * k + c], e1[c], 2e-4f);
        EXPECT_NEAR(tpts[4 * k + c], e2[c], 2e-4f);
        EXPECT_NEAR(vec4s[4 * k + c], e3[c], 2e-4f);
      }
      fvector out;
      MatrixTransformPoint(&a, &out, &vs[k]);
      expectNear(out, glm::vec3(e1), 2e-4f);
    }
  }
  klMatrix id;
  MatrixIdentity(&id);
  EXPECT_EQ(toGlm(id), glm::mat4(1));
}

TEST(KlMatrix, TransposedTransformBringsDirectionsIntoALocalFrame) {
  // A rigid transform (rotation plus translation), applied transposed to a
  // world direction with the translation row zero, gives the local direction.
  quaternion q;
  QuatFromEuler(&q, 0.7f, -0.3f, 1.1f);
  glm::mat4 g = glm::mat4_cast(toGlm(q));
  klMatrix m;
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) m.m[4 * c + r] = g[c][r];
  fvector fwd;
  QuatYDir(&fwd, &q);
  float p[4] = {fwd.x, fwd.y, fwd.z, 0};
  MatrixTransformPointsTransposed(&m, p, 1);
  EXPECT_NEAR(p[0], 0, 1e-5f);
  EXPECT_NEAR(p[1], 1, 1e-5f);
  EXPECT_NEAR(p[2], 0, 1e-5f);
}

TEST(KlMatrix3, OperationsMatchGlmByIndex) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3, 3);
  auto vs = vectorCases();
  for (int i = 0; i < 16; i++) {
    klMatrix3 a, b, r;
    for (float& e : a.m) e = u(rng);
    for (float& e : b.m) e = u(rng);
    glm::mat3 ga = toGlm(a), gb = toGlm(b), gr = ga * gb;
    Matrix3Mul(&r, &a, &b);
    for (int c = 0; c < 3; c++)
      for (int e = 0; e < 3; e++) EXPECT_NEAR(r.m[3 * c + e], gr[c][e], 1e-4f);
    // The vector transform reads the elements row by row.
    for (const fvector& v0 : vs) {
      fvector v = v0;
      Matrix3TransformVector(&a, &v);
      expectNear(v, glm::transpose(ga) * toGlm(v0), 2e-4f);
    }
    r = a;
    Matrix3Transpose(&r);
    EXPECT_EQ(toGlm(r), glm::transpose(ga));
  }
  klMatrix3 m;
  Matrix3Identity(&m);
  EXPECT_EQ(toGlm(m), glm::mat3(1));
  Matrix3Zero(&m);
  EXPECT_EQ(toGlm(m), glm::mat3(0));
}

}  // namespace
