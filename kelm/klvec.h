// Three-component vectors and the scalar helpers of the engine's math.
// The world is right-handed with Y forward and Z up; headings turn about Z
// from +Y towards -X. Routines that change a vector do so in place on their
// first argument and return it so that calls can be chained.
#pragma once

constexpr float klPi = 3.14159265358979f;

typedef struct fvector {
  float x, y, z;
} fvector;

// Four floats: a colour with alpha, or the stored form of a quaternion (w first).
typedef struct klVec4 {
  float r, g, b, a;
} klVec4;

extern const fvector klAxisX, klAxisY, klAxisZ;

float DegToRad(float degrees);
// Exponential approach of target with a half-life of 1/rate seconds.
float ApproachExp(float current, float target, float rate, float dt);
fvector* TriangleNormal(fvector* out, fvector p0, fvector p1, fvector p2);

fvector* VectorSet(fvector* v, float x, float y, float z);
fvector* VectorCopy(fvector* dst, const fvector* src);
klVec4* Vector4Set(klVec4* v, float a, float b, float c, float d);
fvector* VectorAdd(fvector* a, const fvector* b);
fvector* VectorSub(fvector* a, const fvector* b);
void VectorNegate(fvector* v);
fvector* VectorMul(fvector* v, float s);
float VectorDot(const fvector* a, const fvector* b);
fvector* VectorCross(fvector* a, const fvector* b);
int VectorEqual(const fvector* a, const fvector* b);
int VectorIsZero(const fvector* v);
float VectorLength(const fvector* v);
fvector* VectorNormalize(fvector* v);  // a zero vector is left unchanged
fvector* VectorLerp(fvector* a, const fvector* b, float t);
float Distance(const fvector* a, const fvector* b);
float HeadingTo(const fvector* a, const fvector* b);
