// The software transform: the renderer composes placements on the
// processor with a current matrix, its exact inverse (for bringing world
// lights into model space) and a stack of both; a software copy of the
// projection that is also set in OpenGL; and the view-volume tests by
// which whole objects and single slots are skipped.
#pragma once

#include "kelm/klmath.h"

enum { KL_XFORM_DEPTH = 64 };
enum { KL_PROJ_PERSPECTIVE = 0, KL_PROJ_ORTHO = 1 };

const klMatrix* klXformGetProjection(void);   // as last given to OpenGL
extern int klProjectionKind;

void klXformInit(void);
void klXformLoadIdentity(void);
// Saves current and inverse; with m, current becomes m and the inverse is
// left as it was.
void klXformPush(const klMatrix* m);
void klXformPop(void);
void klXformPopN(int n);
void klXformGetMatrix(klMatrix* out);
void klXformGetInverse(klMatrix* out);
int  klXformGetDepth(void);

void klXformRotate(const quaternion* q);
void klXformTranslate(float x, float y, float z);
void klXformPlace(const fvector* p, const quaternion* q);

void klXformFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void klXformOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
void klXformPerspective(float fovDegrees, float aspect, float nearZ, float farZ);
// Always 4/3 as wide as high; only the cull test uses the aspect.
void klXformOrthoHeight(float height, float aspect, float nearZ, float farZ);

// Points of four floats (x, y, z, w), each multiplied by the projection.
void klXformProject(float* points, int n);
// Points in eye space (the viewer looks down -Z): 1 when all lie beyond one
// plane of the view volume. flag: -1 some lie behind the near plane, 1 the
// set straddles a side plane, 0 wholly inside (left as it was when the set
// is rejected or lies wholly inside).
int klXformCullPoints(const float* points, int n, int* flag);
// The box's corners through matrix into eye space, tested as above; flag
// may be null.
int klXformCullBox(const fvector* min, const fvector* max, const klMatrix* matrix, int* flag);
