// Levels and models the engine benches share, written with the model writer.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "kelm/klbump.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "tools/modwrite.h"

// A walker's physics: an upright cylinder that pushes others and slides.
inline klPhysics* walkerPhysics() {
  klPhysics* p = klGobPhysicsCreate();
  p->worldMode = 3;
  p->sweepShape = KL_SHAPE_CYLINDER;
  p->objectMode = 1;
  p->cylDiameter = 0.6f;
  p->cylHeight = 1.8f;
  return p;
}

// Writes the model as data/<name>.mod and shows it on a new root object.
inline KLGOB* showModel(KLSCENE* scene, const char* name, const mwModel& m) {
  mwSave(std::string("data/") + name + ".mod", mwWriteModel(m));
  KLGOB* gob = klGobCreate(name);
  gob->model = klGobGMCreate(name);
  klGobAttach(scene, nullptr, gob, -1);
  klGobGMGetModel(gob);
  return gob;
}

// A square world of collision triangles: a floor of 20 x 20 quads in 4
// groups and four walls.
inline mwModel meshWorld() {
  mwModel m;
  m.world = true;
  m.radius = 40;
  m.boxMin = m.collMin = {-20, -20, 0};
  m.boxMax = m.collMax = {20, 20, 5};
  for (int g = 0; g < 5; g++) {
    mwSlot s;
    s.name = "part" + std::to_string(g);
    s.collGroup = g;
    m.slots.push_back(s);
  }
  auto vertex = [&m](float x, float y, float z) {
    m.collVertices.push_back({x, y, z});
    return (int32_t)m.collVertices.size() - 1;
  };
  for (int g = 0; g < 4; g++) {
    mwCollGroup group;
    float x0 = g % 2 ? 0 : -20, y0 = g / 2 ? 0 : -20;
    group.boxMin = {x0, y0, 0};
    group.boxMax = {x0 + 20, y0 + 20, 0};
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++) {
        float x = x0 + 2 * i, y = y0 + 2 * j;
        int a = vertex(x, y, 0), b = vertex(x + 2, y, 0), c = vertex(x + 2, y + 2, 0), d = vertex(x, y + 2, 0);
        group.triangles.insert(group.triangles.end(), {a, b, c, a, c, d});
      }
    m.collGroups.push_back(group);
  }
  mwCollGroup walls;
  walls.boxMin = {-20, -20, 0};
  walls.boxMax = {20, 20, 5};
  const float c[4][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
  for (int k = 0; k < 4; k++) {
    const float* p = c[k];
    const float* q = c[(k + 1) % 4];
    int a = vertex(p[0], p[1], 0), b = vertex(q[0], q[1], 0), t = vertex(q[0], q[1], 5), u = vertex(p[0], p[1], 5);
    walls.triangles.insert(walls.triangles.end(), {a, u, t, a, t, b});  // facing inwards
  }
  m.collGroups.push_back(walls);
  return m;
}

// Six planes bounding [-half, half]^2 x [0, 5], solid outside.
inline std::vector<mwBspNode> roomTree(float half) {
  const float planes[6][4] = {{0, 0, 1, 0},    {0, 0, -1, 5},   {1, 0, 0, half},
                              {-1, 0, 0, half}, {0, 1, 0, half}, {0, -1, 0, half}};
  std::vector<mwBspNode> tree;
  for (int i = 0; i < 6; i++) {
    mwBspNode n;
    n.nx = planes[i][0];
    n.ny = planes[i][1];
    n.nz = planes[i][2];
    n.d = planes[i][3];
    n.front = i < 5 ? i + 1 : -1;
    tree.push_back(n);
  }
  return tree;
}

inline mwModel treeRoom(float half, const char* name) {
  mwModel m;
  m.world = true;
  m.hasBsp = true;
  m.radius = half * 2;
  m.boxMin = m.collMin = {-half, -half, 0};
  m.boxMax = m.collMax = {half, half, 5};
  mwSlot s;
  s.name = "room";
  m.slots.push_back(s);
  m.textures.push_back({name, ".bsp"});
  m.bsp = roomTree(half);
  return m;
}

// A chain of slots and two animations that move and turn every one of them.
inline mwModel walkerModel(int slots) {
  mwModel m;
  for (int s = 0; s < slots; s++) {
    mwSlot slot;
    slot.name = 's' + std::to_string(s);
    slot.parent = s - 1;
    m.slots.push_back(slot);
  }
  m.anims.push_back(mwAnim());  // the rest pose, empty
  for (int id = 1; id <= 2; id++) {
    mwAnim a;
    a.id = id;
    a.weightRate = 0.5f;
    for (int s = 0; s < slots; s++) {
      mwTrack move, turn;
      move.property = 1;
      move.slot = (int8_t)s;
      turn.property = 2;
      turn.kind = 1;
      turn.slot = (int8_t)s;
      for (int k = 0; k <= 8; k++) {
        float t = (float)k / 8, c = cosf(t * (float)id), sn = sinf(t * (float)id);
        move.keys.push_back({t, {0, (float)k, (float)s, 0}, ""});
        turn.keys.push_back({t, {c, 0, 0, sn}, ""});
      }
      a.tracks.push_back(move);
      a.tracks.push_back(turn);
    }
    m.anims.push_back(a);
  }
  return m;
}
