// Matrix routines. Products and transforms go through locals, so an output
// that aliases an input is harmless even though callers never pass one.
#include "kelm/klmatrix.h"

#include <cstring>

void MatrixIdentity(klMatrix* m) {
  memset(m->m, 0, sizeof m->m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
}

// The column-major product of two n by n matrices: r[ni + j] = Σk a[nk + j] b[ni + k].
static void mulColumnMajor(float* r, const float* a, const float* b, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      float s = 0;
      for (int k = 0; k < n; k++) s += a[n * k + j] * b[n * i + k];
      r[n * i + j] = s;
    }
}

klMatrix* MatrixMul(klMatrix* out, const klMatrix* a, const klMatrix* b) {
  klMatrix r;
  mulColumnMajor(r.m, a->m, b->m, 4);
  *out = r;
  return out;
}

void MatrixTransformPoint(const klMatrix* m, fvector* out, const fvector* p) {
  const float* e = m->m;
  fvector r = {e[0] * p->x + e[4] * p->y + e[8] * p->z + e[12],
               e[1] * p->x + e[5] * p->y + e[9] * p->z + e[13],
               e[2] * p->x + e[6] * p->y + e[10] * p->z + e[14]};
  *out = r;
}

// v' = M·v, with element (row r, column c) at e[rs * r + cs * c].
static void transform4(const float* e, int rs, int cs, float* v, float w) {
  float in[4] = {v[0], v[1], v[2], w};
  for (int r = 0; r < 4; r++)
    v[r] = e[rs * r] * in[0] + e[rs * r + cs] * in[1] + e[rs * r + 2 * cs] * in[2] + e[rs * r + 3 * cs] * in[3];
}

void MatrixTransformPoints(const klMatrix* m, float* points, int n) {
  for (int i = 0; i < n; i++) transform4(m->m, 1, 4, points + 4 * i, 1);
}

void MatrixTransformPointsTransposed(const klMatrix* m, float* points, int n) {
  for (int i = 0; i < n; i++) transform4(m->m, 4, 1, points + 4 * i, 1);
}

void MatrixTransformVec4(const klMatrix* m, float* vectors, int n) {
  for (int i = 0; i < n; i++) transform4(m->m, 1, 4, vectors + 4 * i, vectors[4 * i + 3]);
}

void Matrix3Zero(klMatrix3* m) { memset(m->m, 0, sizeof m->m); }

void Matrix3Identity(klMatrix3* m) {
  Matrix3Zero(m);
  m->m[0] = m->m[4] = m->m[8] = 1;
}

void Matrix3Transpose(klMatrix3* m) {
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++) {
      float t = m->m[3 * i + j];
      m->m[3 * i + j] = m->m[3 * j + i];
      m->m[3 * j + i] = t;
    }
}

void Matrix3Mul(klMatrix3* out, const klMatrix3* a, const klMatrix3* b) {
  klMatrix3 r;
  mulColumnMajor(r.m, a->m, b->m, 3);
  *out = r;
}

void Matrix3TransformVector(const klMatrix3* m, fvector* v) {
  const float* e = m->m;
  fvector r = {e[0] * v->x + e[1] * v->y + e[2] * v->z, e[3] * v->x + e[4] * v->y + e[5] * v->z,
               e[6] * v->x + e[7] * v->y + e[8] * v->z};
  *v = r;
}
