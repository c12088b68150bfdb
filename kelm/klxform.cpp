/*
 * Keeps the renderer's model transform, projection and culling state in one static block. Rotate,
 * Translate and Place each build a forward matrix and its inverse and multiply both in through
 * klApply, so the current matrix and its inverse stay paired; Push and Pop save and restore the
 * pair together. Perspective and OrthoHeight record what klBeyond needs (tangent, aspect, half
 * height, projection kind) and then build the projection through Frustum or Ortho, which also set
 * it in OpenGL.
 */
#include "kelm/klxform.h"

#include <cmath>

#include "zent/ztstate.h"

int klProjectionKind;

static struct {
  klMatrix klProjection;
  klMatrix klCurrent, klInverse;
  klMatrix klStack[KL_XFORM_DEPTH], klInverseStack[KL_XFORM_DEPTH];
  int klDepth;
  float klTangent, klAspect, klOrthoHalf;
  // Scratch corners of the box that klXformCullBox is testing.
  float klCorners[8][4];
} kx;

void klXformInit(void) { kx.klDepth = 0; }

void klXformLoadIdentity(void) {
  MatrixIdentity(&kx.klCurrent);
  MatrixIdentity(&kx.klInverse);
}

// The stacks check their bounds: a push beyond the last level or a pop
// below the first is ignored.
void klXformPush(const klMatrix* m) {
  if (kx.klDepth >= KL_XFORM_DEPTH) return;
  kx.klStack[kx.klDepth] = kx.klCurrent;
  kx.klInverseStack[kx.klDepth] = kx.klInverse;
  kx.klDepth++;
  if (m) kx.klCurrent = *m;
}

void klXformPopN(int n) {
  // A count beyond the depth is ignored entirely rather than clamped. At depth 3, PopN(2) leaves
  // depth 1 and restores level 1, which the second push saved.
  if (n <= 0 || n > kx.klDepth) return;
  kx.klDepth -= n;
  kx.klCurrent = kx.klStack[kx.klDepth];
  kx.klInverse = kx.klInverseStack[kx.klDepth];
}

void klXformPop(void) { klXformPopN(1); }

void klXformGetMatrix(klMatrix* out) { *out = kx.klCurrent; }
void klXformGetInverse(klMatrix* out) { *out = kx.klInverse; }
int klXformGetDepth(void) { return kx.klDepth; }

// [R(q) | t] with the rotated axes as columns; transposed: the axes as rows.
static void klRigid(klMatrix* m, const quaternion* q, int transposed) {
  fvector axis[3];
  QuatXDir(&axis[0], q);
  QuatYDir(&axis[1], q);
  QuatZDir(&axis[2], q);
  MatrixIdentity(m);
  for (int c = 0; c < 3; c++) {
    const float v[3] = {axis[c].x, axis[c].y, axis[c].z};
    // The layout is column-major as in OpenGL, with column c at m[4c]. For a unit quaternion, the
    // transposed rotation is its inverse.
    for (int r = 0; r < 3; r++) m->m[transposed ? 4 * r + c : 4 * c + r] = v[r];
  }
}

static void klApply(const klMatrix* forward, const klMatrix* backward) {
  // Post-multiplying applies the new step to the model's points first. The inverse takes the
  // inverse step in front, since (C F)^-1 = F^-1 C^-1.
  MatrixMul(&kx.klCurrent, &kx.klCurrent, forward);
  MatrixMul(&kx.klInverse, backward, &kx.klInverse);
}

void klXformRotate(const quaternion* q) {
  klMatrix r, rt;
  klRigid(&r, q, 0);
  klRigid(&rt, q, 1);
  klApply(&r, &rt);
}

void klXformTranslate(float x, float y, float z) {
  klMatrix t, back;
  MatrixIdentity(&t);
  MatrixIdentity(&back);
  t.m[12] = x, t.m[13] = y, t.m[14] = z;
  back.m[12] = -x, back.m[13] = -y, back.m[14] = -z;
  klApply(&t, &back);
}

void klXformPlace(const fvector* p, const quaternion* q) {
  klMatrix place, back;
  klRigid(&place, q, 0);
  place.m[12] = p->x, place.m[13] = p->y, place.m[14] = p->z;
  klRigid(&back, q, 1);
  for (int r = 0; r < 3; r++) {
    fvector axis = {place.m[4 * r], place.m[4 * r + 1], place.m[4 * r + 2]};
    // The inverse of [R | p] is [R^T | -R^T p]; its component r is minus the dot product of p with
    // column r of R.
    back.m[12 + r] = -VectorDot(p, &axis);
  }
  klApply(&place, &back);
}

void klXformFrustum(float l, float r, float b, float t, float n, float f) {
  klMatrix& m = kx.klProjection;
  for (float& e : m.m) e = 0;
  m.m[0] = 2 * n / (r - l);
  m.m[5] = 2 * n / (t - b);
  m.m[8] = (r + l) / (r - l);
  m.m[9] = (t + b) / (t - b);
  m.m[10] = -(f + n) / (f - n);
  m.m[11] = -1;
  m.m[14] = -2 * f * n / (f - n);
  ztSetFrustum(l, r, b, t, n, f);
}

void klXformOrtho(float l, float r, float b, float t, float n, float f) {
  klMatrix& m = kx.klProjection;
  for (float& e : m.m) e = 0;
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = -2 / (f - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(f + n) / (f - n);
  m.m[15] = 1;
  ztSetOrtho(l, r, b, t, n, f);
}

void klXformPerspective(float fov, float aspect, float nearZ, float farZ) {
  klProjectionKind = KL_PROJ_PERSPECTIVE;
  // Fov 90, aspect 1.5 and near 1 give a tangent of 1, ymax 1 and x from -1.5 to 1.5.
  kx.klTangent = tanf(DegToRad(fov / 2));
  kx.klAspect = aspect;
  float ymax = kx.klTangent * nearZ;
  klXformFrustum(-ymax * aspect, ymax * aspect, -ymax, ymax, nearZ, farZ);
}

void klXformOrthoHeight(float height, float aspect, float nearZ, float farZ) {
  klProjectionKind = KL_PROJ_ORTHO;
  float half = height / 2;
  klXformOrtho(-half * 1.3333334f, half * 1.3333334f, -half, half, nearZ, farZ);
  kx.klAspect = aspect;
  kx.klOrthoHalf = half;
}

const klMatrix* klXformGetProjection(void) { return &kx.klProjection; }
void klXformProject(float* points, int n) { MatrixTransformVec4(&kx.klProjection, points, n); }

// The planes of the view volume in the order tried; a point is beyond a
// plane when its test holds.
static int klBeyond(int plane, const float* p) {
  float x = p[0], y = p[1], z = p[2];
  // Eye space looks down -Z, so a z above -0.1 is too close or behind the viewer.
  if (plane == 0) return z > -0.1f;
  if (klProjectionKind == KL_PROJ_PERSPECTIVE) {
    float t = kx.klTangent, a = kx.klAspect;
    switch (plane) {
      // With z negative, a*z*t is the left edge at that depth: a=1, t=1 and z=-10 put it at x=-10.
      case 1: return x < a * z * t;
      case 2: return x > -(a * z * t);
      case 3: return y < t * z;
      default: return y > -(t * z);
    }
  }
  float h = kx.klOrthoHalf, a = kx.klAspect;
  switch (plane) {
    case 1: return x < -(h * a);
    case 2: return x > h * a;
    case 3: return y < -h;
    default: return y > h;
  }
}

int klXformCullPoints(const float* points, int n, int* flag) {
  *flag = 0;
  int anyBeyond = 0;
  for (int plane = 0; plane < 5; plane++) {
    int beyond = 0;
    for (int i = 0; i < n; i++) beyond += klBeyond(plane, points + 4 * i);
    // A point beyond the near plane sets -1, and the straddle flag set after the loop never
    // overwrites it.
    if (beyond && plane == 0) *flag = -1;
    if (beyond == n) return 1;
    anyBeyond |= beyond != 0;
  }
  // A set that is not wholly beyond any single plane is kept, even when two planes together put it
  // outside the volume.
  if (anyBeyond && *flag != -1) *flag = 1;
  return 0;
}

int klXformCullBox(const fvector* min, const fvector* max, const klMatrix* matrix, int* flag) {
  int local;
  if (!flag) flag = &local;
  for (int i = 0; i < 8; i++) {
    // Bit 1 of i picks x, bit 0 picks y and bit 2 picks z, so i = 6 is (max x, min y, max z).
    // Setting w to 1 makes them points.
    kx.klCorners[i][0] = i & 2 ? max->x : min->x;
    kx.klCorners[i][1] = i & 1 ? max->y : min->y;
    kx.klCorners[i][2] = i & 4 ? max->z : min->z;
    kx.klCorners[i][3] = 1;
  }
  MatrixTransformPoints(matrix, &kx.klCorners[0][0], 8);
  return klXformCullPoints(&kx.klCorners[0][0], 8, flag);
}
