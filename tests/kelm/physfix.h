// Levels for the ray, sweep and collision tests, written with the model
// writer: convex rooms as trees (empty inside, solid behind every wall),
// their faces as triangles, boxes of strips, and a double-precision
// segment-triangle reference.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "kelm/klphys.h"
#include "modelfix.h"

struct Plane {
  double nx, ny, nz, d;  // inside (empty) where n·p + d > 0
};

struct DVec {
  double x, y, z;
};

inline DVec operator+(DVec a, DVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline DVec operator-(DVec a, DVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline DVec operator*(DVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(DVec a, DVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline DVec cross(DVec a, DVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline DVec unit(DVec a) { return a * (1 / std::sqrt(dot(a, a))); }
inline DVec dv(const fvector& v) { return {v.x, v.y, v.z}; }
inline fvector fv(DVec v) { return {(float)v.x, (float)v.y, (float)v.z}; }

// A plane through point p with inward normal n (normalized here).
inline Plane planeAt(DVec n, DVec p) {
  n = unit(n);
  return {n.x, n.y, n.z, -dot(n, p)};
}

// Each node's back is solid, its front the next wall; inside all walls is empty.
inline std::vector<mwBspNode> roomTree(const std::vector<Plane>& walls) {
  std::vector<mwBspNode> nodes;
  for (size_t i = 0; i < walls.size(); i++) {
    mwBspNode n;
    n.nx = (float)walls[i].nx;
    n.ny = (float)walls[i].ny;
    n.nz = (float)walls[i].nz;
    n.d = (float)walls[i].d;
    n.back = -1;
    n.front = i + 1 < walls.size() ? (int32_t)i + 1 : -1;
    nodes.push_back(n);
  }
  return nodes;
}

inline std::vector<Plane> boxRoom(double hx, double hy, double hz) {
  return {planeAt({0, 0, 1}, {0, 0, 0}),   planeAt({0, 0, -1}, {0, 0, 2 * hz}),
          planeAt({1, 0, 0}, {-hx, 0, 0}), planeAt({-1, 0, 0}, {hx, 0, 0}),
          planeAt({0, 1, 0}, {0, -hy, 0}), planeAt({0, -1, 0}, {0, hy, 0})};
}

struct Tri {
  DVec v[3];
  DVec n;
  int slot = 0;
  bool twoSided = false;
};

// The faces of a convex room: a large square on each wall, clipped by the
// others, as a fan of triangles wound counter-clockwise seen from inside.
inline std::vector<Tri> roomFaces(const std::vector<Plane>& walls) {
  std::vector<Tri> tris;
  for (size_t i = 0; i < walls.size(); i++) {
    DVec n = {walls[i].nx, walls[i].ny, walls[i].nz};
    DVec o = n * -walls[i].d;
    DVec u = unit(cross(n, std::fabs(n.x) < 0.9 ? DVec{1, 0, 0} : DVec{0, 1, 0})), v = cross(n, u);
    std::vector<DVec> poly = {o + (u + v) * -1e3, o + (u - v) * 1e3, o + (u + v) * 1e3, o + (v - u) * 1e3};
    for (size_t j = 0; j < walls.size(); j++) {
      if (j == i) continue;
      DVec m = {walls[j].nx, walls[j].ny, walls[j].nz};
      std::vector<DVec> kept;
      for (size_t k = 0; k < poly.size(); k++) {
        DVec a = poly[k], b = poly[(k + 1) % poly.size()];
        double sa = dot(m, a) + walls[j].d, sb = dot(m, b) + walls[j].d;
        if (sa >= 0) kept.push_back(a);
        if ((sa >= 0) != (sb >= 0)) kept.push_back(a + (b - a) * (sa / (sa - sb)));
      }
      poly = kept;
    }
    for (size_t k = 1; k + 1 < poly.size(); k++) {
      Tri t;
      t.v[0] = poly[0];
      t.v[1] = poly[k];
      t.v[2] = poly[k + 1];
      t.n = n;
      if (dot(cross(t.v[1] - t.v[0], t.v[2] - t.v[1]), n) < 0) std::swap(t.v[1], t.v[2]);
      tris.push_back(t);
    }
  }
  return tris;
}

struct RefHit {
  bool hit = false;
  double t = 2;
  int tri = -1;
  DVec point = {0, 0, 0};
  bool back = false;
  double margin = 1e9;  // how far the nearest plane crossing of any triangle lies from that triangle's edges
};

// Signed distance of p (in the triangle's plane) outside its nearest edge: negative inside.
inline double outside(const Tri& t, DVec p) {
  double worst = -1e9;
  for (int e = 0; e < 3; e++) {
    DVec a = t.v[e], b = t.v[(e + 1) % 3];
    DVec out = unit(cross(b - a, t.n));
    worst = std::max(worst, dot(p - a, out));
  }
  return worst;
}

inline RefHit refSegment(const std::vector<Tri>& tris, DVec from, DVec to) {
  RefHit r;
  DVec d = to - from;
  for (size_t i = 0; i < tris.size(); i++) {
    const Tri& t = tris[i];
    double s0 = dot(t.n, from - t.v[0]), s1 = dot(t.n, to - t.v[0]);
    bool front = s0 >= 0 && s1 <= 0, back = t.twoSided && s0 <= 0 && s1 >= 0;
    if (s0 == s1 || !(front || back)) continue;
    double u = s0 / (s0 - s1);
    DVec p = from + d * u;
    double o = outside(t, p);
    r.margin = std::min(r.margin, std::fabs(o));
    if (o > 0 || u >= r.t) continue;
    r.hit = true;
    r.t = u;
    r.tri = (int)i;
    r.point = p;
    r.back = !front;
  }
  return r;
}

// A box of six quads around centre, wound counter-clockwise seen from outside.
inline mwSlot boxSlot(const std::string& name, mwVec centre, float half, int parent = -1) {
  mwSlot s;
  s.name = name;
  s.parent = parent;
  s.boxMin = {centre.x - half, centre.y - half, centre.z - half};
  s.boxMax = {centre.x + half, centre.y + half, centre.z + half};
  s.centre = centre;
  s.radius = half * 1.7321f;
  s.queryMask = 7;
  s.instanceFlag = 1;
  for (int axis = 0; axis < 3; axis++)
    for (float side : {-1.0f, 1.0f}) {
      float n[3] = {0, 0, 0};
      n[axis] = side;
      int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      if (side < 0) std::swap(ua, va);  // keeps u × v along the outward normal
      mwStrip st;
      for (int k = 0; k < 4; k++) {
        float c[3] = {centre.x, centre.y, centre.z};
        c[axis] += side * half;
        c[ua] += (k & 1 ? 1 : -1) * half;
        c[va] += (k & 2 ? 1 : -1) * half;
        mwVertex v;
        v.position = {c[0], c[1], c[2]};
        v.normal = {n[0], n[1], n[2]};
        st.vertices.push_back(v);
      }
      s.strips.push_back(st);
    }
  return s;
}

class PhysTest : public ModelTest {
 protected:
  // A static world model of one empty slot with its tree embedded.
  KLGOB* world(const char* name, const std::vector<mwBspNode>& tree) {
    putModel(name, mwTreeWorld(name, tree));
    KLGOB* gob = show(name, name);
    klGobGMGetModel(gob);
    return gob;
  }
  KLGOB* model(const char* gobName, const char* modelName, const mwModel& m) {
    putModel(modelName, m);
    KLGOB* gob = show(gobName, modelName);
    klGobGMGetModel(gob);
    return gob;
  }
  mwModel boxModel(float half, mwVec centre = {0, 0, 0}) {
    mwModel m;
    m.radius = half * 2;
    m.boxMin = {centre.x - half, centre.y - half, centre.z - half};
    m.boxMax = {centre.x + half, centre.y + half, centre.z + half};
    m.slots.push_back(boxSlot("box", centre, half));
    return m;
  }
  KLGOB* mover(const char* name, fvector at) {
    KLGOB* gob = make(name);
    gob->physics = klGobPhysicsCreate();
    quaternion q;
    klGobSetTransform(gob, &at, QuatIdentity(&q));
    return gob;
  }
};
