// The engine's drawing modules started as the game's start-up starts them,
// and a camera object, for the drawing tests and benchmarks.
#pragma once

#include "gls/glsgl.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/kllight.h"
#include "kelm/klpoly.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "zent/ztres.h"

inline void startDrawing(void) {
  ztInitResources();
  klModelInitHandlers();
  klTextureInit();
  klLightInit();
  klPolyhedronInit();
  klXformInit();
  klXformLoadIdentity();
}

// The camera's view as the camera component composes it (the inverse of
// orientation x Rx(pi/2), then minus its position), the viewport and the
// perspective projection.
inline void lookFrom(KLGOB* camera, float fov, int width, int height) {
  camera->camera->fov = fov;   // the render pass applies the camera again
  quaternion rx;
  QuatFromAxisAngle(&rx, &klAxisX, 3.14159265f / 2);
  QuatMul(&rx, &camera->orientation);
  QuatInverse(&rx);
  klXformLoadIdentity();
  klXformRotate(&rx);
  klXformTranslate(-camera->position.x, -camera->position.y, -camera->position.z);
  klXformGetMatrix(&camera->camera->view);
  klXformLoadIdentity();
  glViewport(0, 0, width, height);
  klXformPerspective(fov, (float)width / (float)height, 0.3f, 5000);
}

// A camera object at the scene's root, at the origin looking along +Y.
inline KLGOB* makeCamera(KLSCENE* scene) {
  KLGOB* camera = klGobCreate("camera");
  camera->camera = klGobGCCreate();
  klGobAttach(scene, nullptr, camera, -1);
  return camera;
}
