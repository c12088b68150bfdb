// 4 by 4 and 3 by 3 matrices. klMatrix is column-major as the graphics
// library keeps it: m[4c + r] is row r of column c, the translation sits in
// m[12..14] and a point transforms as M·(p, 1). klMatrix3 routines are defined
// on element indices; Matrix3Mul reads column-major, Matrix3TransformVector
// row-major.
#pragma once

#include "kelm/klvec.h"

typedef struct klMatrix {
  float m[16];
} klMatrix;

typedef struct klMatrix3 {
  float m[9];
} klMatrix3;

void MatrixIdentity(klMatrix* m);
klMatrix* MatrixMul(klMatrix* out, const klMatrix* a, const klMatrix* b);
void MatrixTransformPoint(const klMatrix* m, fvector* out, const fvector* p);
// points: n records of four floats {x, y, z, w}; w is taken as 1 on input.
void MatrixTransformPoints(const klMatrix* m, float* points, int n);
// The same with m read row by row: on a rigid transform this rotates a
// direction into the transform's local frame.
void MatrixTransformPointsTransposed(const klMatrix* m, float* points, int n);
// vectors: n records of four floats, each transformed with its own w.
void MatrixTransformVec4(const klMatrix* m, float* vectors, int n);

void Matrix3Zero(klMatrix3* m);
void Matrix3Identity(klMatrix3* m);
void Matrix3Transpose(klMatrix3* m);
void Matrix3Mul(klMatrix3* out, const klMatrix3* a, const klMatrix3* b);
void Matrix3TransformVector(const klMatrix3* m, fvector* v);
