// Explicit conversions between the engine's records and GLM, the reference
// library of the math tests: quaternions are stored w first here and x first
// in GLM; both keep matrices column by column.
#pragma once

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/intersect.hpp>

#include <gtest/gtest.h>

#include "kelm/klmath.h"

inline glm::vec3 toGlm(const fvector& v) { return glm::vec3(v.x, v.y, v.z); }
inline glm::quat toGlm(const quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline glm::mat4 toGlm(const klMatrix& m) {
  glm::mat4 g(0);
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) g[c][r] = m.m[4 * c + r];
  return g;
}
inline glm::mat3 toGlm(const klMatrix3& m) {
  glm::mat3 g(0);
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) g[c][r] = m.m[3 * c + r];
  return g;
}
inline fvector fromGlm(const glm::vec3& v) { return fvector{v.x, v.y, v.z}; }
inline quaternion fromGlm(const glm::quat& q) { return quaternion{q.w, q.x, q.y, q.z}; }

constexpr float kTol = 2e-5f;

inline void expectNear(const fvector& a, const glm::vec3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
inline void expectNear(const quaternion& a, const glm::quat& b, float tol = kTol) {
  EXPECT_NEAR(a.w, b.w, tol);
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
