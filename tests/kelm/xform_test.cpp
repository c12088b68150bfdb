// The software transform, its inverse and stack, the projections (against
// what OpenGL was given) and the view-volume tests.
#include <gtest/gtest.h>

#include <cmath>

#include "gls/glsgl.h"
#include "glwindow.h"
#include "kelm/klxform.h"

namespace {

void expectIdentity(const klMatrix& m, float eps = 1e-5f) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], i % 5 == 0 ? 1 : 0, eps) << "element " << i;
}

quaternion axisAngle(float x, float y, float z, float a) {
  fvector axis = {x, y, z};
  VectorNormalize(&axis);
  quaternion q;
  return *QuatFromAxisAngle(&q, &axis, a);
}

klMatrix product(void) {
  klMatrix m, inv;
  klXformGetMatrix(&m);
  klXformGetInverse(&inv);
  return *MatrixMul(&m, &m, &inv);
}

class Xform : public ::testing::Test {
 protected:
  void SetUp() override {
    klXformInit();
    klXformLoadIdentity();
  }
  void TearDown() override { EXPECT_EQ(klXformGetDepth(), 0); }
};

}  // namespace

TEST_F(Xform, PlaceKeepsTheInverseExact) {
  fvector p = {3, -2, 5};
  quaternion q = axisAngle(1, 2, 3, 0.7f);
  klXformPlace(&p, &q);
  expectIdentity(product());
  klMatrix inv;
  klXformGetInverse(&inv);
  fvector back;
  MatrixTransformPoint(&inv, &back, &p);
  EXPECT_NEAR(back.x, 0, 1e-5f);
  EXPECT_NEAR(back.y, 0, 1e-5f);
  EXPECT_NEAR(back.z, 0, 1e-5f);
  // Rotations and translations compose on the right; the inverse follows.
  quaternion r = axisAngle(0, 0, 1, 1.2f);
  klXformRotate(&r);
  klXformTranslate(1, 2, 3);
  expectIdentity(product());
  klMatrix m;
  klXformGetMatrix(&m);
  fvector local = {0, 0, 0}, world;
  MatrixTransformPoint(&m, &world, &local);
  // The origin of the innermost frame: p + R(q) R(r) (1, 2, 3).
  fvector t = {1, 2, 3};
  QuatRotateVector(&t, &r);
  QuatRotateVector(&t, &q);
  EXPECT_NEAR(world.x, p.x + t.x, 1e-4f);
  EXPECT_NEAR(world.y, p.y + t.y, 1e-4f);
  EXPECT_NEAR(world.z, p.z + t.z, 1e-4f);
}

TEST_F(Xform, PushAndPopRestoreBothMatrices) {
  fvector p = {1, 2, 3};
  quaternion q = axisAngle(0, 1, 0, 0.3f);
  klXformPlace(&p, &q);
  klMatrix m0, i0;
  klXformGetMatrix(&m0);
  klXformGetInverse(&i0);
  klMatrix loaded;
  MatrixIdentity(&loaded);
  loaded.m[12] = 42;
  klXformPush(&loaded);
  klMatrix m, inv;
  klXformGetMatrix(&m);
  klXformGetInverse(&inv);
  EXPECT_EQ(m.m[12], 42);
  EXPECT_EQ(memcmp(&inv, &i0, sizeof inv), 0);   // the inverse is not touched
  klXformPush(nullptr);
  klXformTranslate(5, 5, 5);
  klXformPush(nullptr);
  klXformPopN(2);
  klXformGetMatrix(&m);
  EXPECT_EQ(m.m[12], 42);
  klXformPop();
  klXformGetMatrix(&m);
  klXformGetInverse(&inv);
  EXPECT_EQ(memcmp(&m, &m0, sizeof m), 0);
  EXPECT_EQ(memcmp(&inv, &i0, sizeof inv), 0);
}

TEST_F(Xform, ProjectionsMatchWhatOpenGLWasGiven) {
  openGLWindow(64, 64);
  GLfloat gl[16];
  klXformFrustum(-2, 1, -1, 3, 0.5f, 100);
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(klXformGetProjection()->m[i], gl[i], 1e-5f) << "frustum " << i;
  klXformOrtho(-4, 2, -1, 5, 1, 50);
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(klXformGetProjection()->m[i], gl[i], 1e-5f) << "ortho " << i;
  klXformPerspective(90, 2, 1, 10);
  EXPECT_EQ(klProjectionKind, KL_PROJ_PERSPECTIVE);
  EXPECT_NEAR(klXformGetProjection()->m[0], 0.5f, 1e-5f);   // n / (tan 45 x aspect)
  EXPECT_NEAR(klXformGetProjection()->m[5], 1, 1e-5f);
  // The orthographic height is 4/3 wide whatever the aspect.
  klXformOrthoHeight(60, 16.0f / 9, 1, 100);
  EXPECT_EQ(klProjectionKind, KL_PROJ_ORTHO);
  EXPECT_NEAR(klXformGetProjection()->m[0], 2.0f / 80, 1e-6f);
  EXPECT_NEAR(klXformGetProjection()->m[5], 2.0f / 60, 1e-6f);
  float pts[2][4] = {{40, 30, -50, 1}, {0, 0, -1, 1}};
  klXformProject(&pts[0][0], 2);
  EXPECT_NEAR(pts[0][0], 1, 1e-5f);
  EXPECT_NEAR(pts[0][1], 1, 1e-5f);
  EXPECT_NEAR(pts[1][2], -1, 1e-5f);
  EXPECT_EQ(glErrors(), "");
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(Xform, BoxesAgainstTheViewVolume) {
  openGLWindow(64, 64);
  klXformPerspective(90, 1, 1, 100);   // the side planes are |x| = |y| = -z
  klMatrix eye;
  MatrixIdentity(&eye);
  const struct {
    fvector min, max;
    int culled, flag;
  } cases[] = {
      {{-1, -1, 1}, {1, 1, 5}, 1, -1},        // behind the viewer
      {{-1, -1, -5}, {1, 1, 0}, 0, -1},       // across the near plane
      {{-10, -1, -5}, {-2, 1, -4}, 0, 1},     // across the left plane
      {{-30, -1, -5}, {-20, 1, -4}, 1, 0},    // wholly left
      {{-1, 20, -10}, {1, 30, -9}, 1, 0},     // wholly above
      {{-1, -1, -10}, {1, 1, -5}, 0, 0},      // inside
      {{-1, -1, -5000}, {1, 1, -4000}, 0, 0}, // no far plane
  };
  for (const auto& c : cases) {
    int flag = 99;
    EXPECT_EQ(klXformCullBox(&c.min, &c.max, &eye, &flag), c.culled) << c.min.x << "," << c.min.z;
    EXPECT_EQ(flag, c.flag) << c.min.x << "," << c.min.z;
  }
  // The matrix takes the corners into eye space; the flag may be null.
  klMatrix back = eye;
  back.m[14] = 20;   // everything moved 20 towards the viewer
  fvector mn = {-1, -1, -10}, mx = {1, 1, -5};
  EXPECT_EQ(klXformCullBox(&mn, &mx, &back, nullptr), 1);
  // Orthographic: the aspect widens the test, not the projection.
  klXformOrthoHeight(60, 16.0f / 9, 1, 100);
  fvector a = {50, -1, -10}, b = {52, 1, -9}, c = {54, -1, -10}, d = {56, 1, -9};
  int flag = 0;
  EXPECT_EQ(klXformCullBox(&a, &b, &eye, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(klXformCullBox(&c, &d, &eye, &flag), 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}
