// The engine at scale, in thread CPU time (medians of repeated runs):
//  - one frame (flush, build lists, update, render without a camera) of N
//    walking objects under gravity, every fourth a rigid body, all in the
//    object pass and sliding in a tree room that grows with N, each showing
//    a 4-slot model that cross-fades two animations (the lowest of five
//    medians per size); with the fitted exponent of the growth;
//  - rays, segments and a sphere sweep against the same triangles as a
//    Bullet triangle-mesh world, side by side.
// Run it on a quiet machine or compare the ratios: both columns come from
// the same run.
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcoll.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klray.h"
#include "kelm/klrigid.h"
#include "kelm/klscene.h"
#include "benchmain.h"
#include "levels.h"
#include "tools/modwrite.h"

namespace {

// Shared by sceneFrame and queryTable; the engine-side query lambdas capture nothing and reach the
// scene through this global.
KLSCENE* scene;

// Thread CPU time, so time the thread spends waiting or descheduled is not counted.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Median over reps of the time of one call of fn, which does `count` things.
double median(int reps, int count, const std::function<void()>& fn) {
  // Each rep is one call of fn, divided by count to give a time per item; after sorting, index
  // size/2 is the exact middle for odd reps (41 gives index 20) and the upper middle for even
  // ones.
  std::vector<double> times;
  for (int r = 0; r < reps; r++) {
    double t0 = threadSeconds();
    fn();
    times.push_back((threadSeconds() - t0) / count);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Resets the scene, then deletes every object, so each measurement starts from nothing.
void clearScene() {
  klSceneReset(scene);
  klGobDeleteAll();
}

// Deleted objects are flushed before the lists are built, so a frame never builds lists holding
// them.
void frame() {
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  klSceneUpdate(scene);
  klSceneRender(scene);
}

// Milliseconds of one frame of n objects, about 4 square units each.
double sceneFrame(int n, bool objectPass = true) {
  clearScene();
  // The room's side is sqrt(4n), so its area is 4n; for n = 1000 the side is about 63.2 and half
  // is about 31.6.
  float half = sqrtf(4.0f * (float)n) * 0.5f;
  char roomName[32];
  // Each size shows its room under its own name, e.g. "room250" for n = 250.
  snprintf(roomName, sizeof roomName, "room%d", n);
  showModel(scene, roomName, treeRoom(half, roomName));
  mwSave("data/walker.mod", mwWriteModel(walkerModel(4)));
  // A fixed seed, so every call for the same n places and heads the walkers the same way.
  std::mt19937 rng(7);
  // Starting points stay 1 unit inside the walls: for n = 250, half is about 15.81 and x, y fall
  // in about ±14.81.
  std::uniform_real_distribution<float> at(-half + 1, half - 1), turn(0, 6.2831853f);
  std::vector<KLGOB*> gobs;
  std::vector<float> heading;
  for (int i = 0; i < n; i++) {
    KLGOB* gob = klGobCreate("walker");
    gob->model = klGobGMCreate("walker");
    klGobAttach(scene, nullptr, gob, -1);
    klGobGMGetModel(gob);
    klAnimPlay(gob, 1, KL_ANIM_SWITCH);
    gob->physics = walkerPhysics();
    if (!objectPass) gob->physics->objectMode = 0;
    // One object in four gets a rigid body: i = 3, 7, …, so 62 of 250.
    if (i % 4 == 3) gob->rigidBody = klGobRigidBodyCreate();
    gob->position = {at(rng), at(rng), 0.05f};
    gob->preMovePosition = gob->position;
    gobs.push_back(gob);
    heading.push_back(turn(rng));
  }
  int count = 0;
  auto step = [&] {
    // The animation alternates every 30 steps: count 0 plays 1, count 30 plays 2, count 60 plays 1
    // again; the settling loop below ends on count 30, so the first timed step switches to
    // animation 2.
    if (count % 30 == 0)
      for (KLGOB* gob : gobs) klAnimPlay(gob, count / 30 % 2 ? 2 : 1, 0);
    for (size_t i = 0; i < gobs.size(); i++) {
      // Heading grows 0.05 radians a step at speed 3, so each walker goes round a circle in about
      // 126 steps (2π / 0.05).
      heading[i] += 0.05f;
      // Objects without physics keep no input velocity and are only animated.
      if (gobs[i]->physics) gobs[i]->physics->inputVelocity = {3 * cosf(heading[i]), 3 * sinf(heading[i]), 0};
    }
    frame();
    count++;
  };
  // These 30 steps are not timed and leave count at 30.
  for (int i = 0; i < 30; i++) step();  // settle on the floor
  // KELM_SCALE_REPS replaces the default 41 reps; with count 1 the median is seconds per step, and
  // the factor 1e3 gives milliseconds.
  return median(getenv("KELM_SCALE_REPS") ? atoi(getenv("KELM_SCALE_REPS")) : 41, 1, step) * 1e3;
}

// Triangle lists in world space.
struct Tri {
  btVector3 a, b, c;
};

// A strip of v vertices gives v − 2 triangles from each run of three in a row: 4 vertices give
// (0,1,2) and (1,2,3).
std::vector<Tri> gridTris(const mwModel& m) {
  std::vector<Tri> tris;
  for (const mwSlot& s : m.slots)
    for (const mwStrip& st : s.strips)
      for (size_t j = 2; j < st.vertices.size(); j++) {
        auto p = [&](size_t k) {
          const mwVec& v = st.vertices[k].position;
          return btVector3(v.x, v.y, v.z);
        };
        tris.push_back({p(j - 2), p(j - 1), p(j)});
      }
  return tris;
}

// Indices are taken three at a time; a last group of one or two indices is dropped by the i + 2 <
// size test.
std::vector<Tri> meshTris(const mwModel& m) {
  std::vector<Tri> tris;
  auto p = [&](int k) {
    const mwVec& v = m.collVertices[k];
    return btVector3(v.x, v.y, v.z);
  };
  for (const mwCollGroup& g : m.collGroups)
    for (size_t i = 0; i + 2 < g.triangles.size(); i += 3)
      tris.push_back({p(g.triangles[i]), p(g.triangles[i + 1]), p(g.triangles[i + 2])});
  return tris;
}

// Members are built in declaration order, so config and broadphase exist before the dispatcher and
// world that are given their addresses; reordering them would hand out pointers to unbuilt
// objects.
struct BulletMesh {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btTriangleMesh mesh;
  // Owned here: made in the constructor, deleted in the destructor only after the object is out of
  // the world.
  btBvhTriangleMeshShape* shape = nullptr;
  btCollisionObject object;
  explicit BulletMesh(const std::vector<Tri>& tris) {
    for (const Tri& t : tris) mesh.addTriangle(t.a, t.b, t.c);
    shape = new btBvhTriangleMeshShape(&mesh, true);
    object.setCollisionShape(shape);
    world.addCollisionObject(&object);
    // The bounds are computed once here, since the mesh never moves and no simulation step runs.
    world.updateAabbs();
  }
  ~BulletMesh() {
    world.removeCollisionObject(&object);
    delete shape;
  }
  // Uses Bullet's nearest-hit callback but reports only whether anything was hit.
  bool ray(const fvector& a, const fvector& b) {
    btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world.rayTest(from, to, cb);
    return cb.hasHit();
  }
  // Both transforms keep the identity rotation, so the sweep only moves the shape from a to b.
  bool sweep(btConvexShape* s, const fvector& a, const fvector& b) {
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(btVector3(a.x, a.y, a.z));
    to.setOrigin(btVector3(b.x, b.y, b.z));
    btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
    world.convexSweepTest(s, from, to, cb);
    return cb.hasHit();
  }
};

// engine and bullet hold seconds per segment; the hit counts come from one untimed pass.
struct Row {
  const char* name;
  double engine, bullet;
  int engineHits, bulletHits;
};

// Times both sides over the same segments.
Row compare(const char* name, const std::vector<std::pair<fvector, fvector>>& segs,
            const std::function<int(const fvector&, const fvector&)>& engine,
            const std::function<bool(const fvector&, const fvector&)>& bullet) {
  Row r = {name, 0, 0, 0, 0};
  // Untimed pass: the engine's int results are summed as they come and Bullet's bools count 1
  // each, giving the hits columns.
  for (auto& s : segs) {
    r.engineHits += engine(s.first, s.second);
    r.bulletHits += bullet(s.first, s.second);
  }
  // The two sides take turns, so that both meet the same load.
  std::vector<double> mine, theirs;
  // 21 rounds of one timing per side over the whole list; each side's median is element 10 of its
  // 21 sorted times.
  for (int rep = 0; rep < 21; rep++) {
    mine.push_back(median(1, (int)segs.size(), [&] {
      for (auto& s : segs) engine(s.first, s.second);
    }));
    theirs.push_back(median(1, (int)segs.size(), [&] {
      for (auto& s : segs) bullet(s.first, s.second);
    }));
  }
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  r.engine = mine[mine.size() / 2];
  r.bullet = theirs[theirs.size() / 2];
  return r;
}

std::vector<Row> queryTable() {
  std::vector<Row> rows;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> gx(0, 16), gy(0, 5), off(-8, 8), unit(-1, 1);

  clearScene();
  mwModel grid = mwGrid(10000, 64);
  grid.slots[0].instanceFlag = 1;
  showModel(scene, "grid", grid);
  // Lists are built once, after the grid is shown and before any query.
  klSceneBuildLists(scene);
  {
    BulletMesh b(gridTris(grid));
    auto eng = [](const fvector& a, const fvector& e) {
      klContact c;
      return klRayCast(scene, &a, &e, 1, &c, nullptr, nullptr, nullptr);
    };
    auto bul = [&b](const fvector& a, const fvector& e) { return b.ray(a, e); };
    std::vector<std::pair<fvector, fvector>> vertical, oblique;
    for (int i = 0; i < 512; i++) {
      float x = gx(rng), y = gy(rng);
      // Vertical rays fall from z = 100 to z = −10 at the same x, y.
      vertical.push_back({{x, y, 100}, {x, y, -10}});
      // The ends mirror each other about (x, y) in plan: up to 16 apart in x and 4.8 in y, dy
      // being scaled by 0.3.
      float dx = off(rng), dy = off(rng) * 0.3f;
      oblique.push_back({{x - dx, y - dy, 100}, {x + dx, y + dy, -10}});
    }
    rows.push_back(compare("nearest hit, 10,000-triangle grid, vertical rays", vertical, eng, bul));
    rows.push_back(compare("nearest hit, same grid, oblique rays", oblique, eng, bul));
  }

  clearScene();
  mwModel world = meshWorld();
  showModel(scene, "meshes", world);
  klSceneBuildLists(scene);
  {
    BulletMesh b(meshTris(world));
    auto eng = [](const fvector& a, const fvector& e) {
      klContact c;
      klContactInit(&c);
      return klCollisionQuery(scene, 1, &a, &e, &c, nullptr, 1, nullptr);
    };
    auto bul = [&b](const fvector& a, const fvector& e) { return b.ray(a, e); };
    std::uniform_real_distribution<float> wx(-19.5f, 19.5f);
    std::vector<std::pair<fvector, fvector>> moves, longs;
    for (int i = 0; i < 1024; i++) {
      fvector a = {wx(rng), wx(rng), 0.1f};
      // Short moves start at z = 0.1 and end at z = −0.1, at most 0.2 away on each axis.
      moves.push_back({a, {a.x + 0.2f * unit(rng), a.y + 0.2f * unit(rng), -0.1f}});
      fvector s = {wx(rng), wx(rng), 2};
      // Long segments drop from z = 2 to z = −1 and reach up to 30 away on each axis.
      longs.push_back({s, {s.x + 30 * unit(rng), s.y + 30 * unit(rng), -1}});
    }
    rows.push_back(compare("segment against 808 collision triangles, one frame's move", moves, eng, bul));
    rows.push_back(compare("same, long segments", longs, eng, bul));
  }

  clearScene();
  showModel(scene, "room", treeRoom(20, "room"));
  klSceneBuildLists(scene);
  {
    std::vector<Tri> faces;
    // The box spans ±20 in x and y and 0 to 5 in z.
    const btVector3 lo(-20, -20, 0), hi(20, 20, 5);
    // Bit 0 of i picks x, bit 1 y, bit 2 z: i = 5 gives (20, −20, 5).
    auto corner = [&](int i) {
      return btVector3(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    };
    // Six faces of four corners, each split into two triangles below, 12 triangles in all.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto& q : quads) {
      faces.push_back({corner(q[0]), corner(q[1]), corner(q[2])});
      faces.push_back({corner(q[0]), corner(q[2]), corner(q[3])});
    }
    BulletMesh b(faces);
    // Radius 0.3, the same size as the engine mover's 0.6 diameter and 0.6 height.
    btSphereShape sphere(0.3f);
    // The mover is never attached to the scene; it only lends its physics settings to the query.
    KLGOB* mover = klGobCreate("mover");
    mover->physics = klGobPhysicsCreate();
    mover->physics->sweepShape = KL_SHAPE_SPHERE;
    mover->physics->cylDiameter = 0.6f;
    mover->physics->cylHeight = 0.6f;
    mover->physics->fromBottom = 0;
    auto eng = [mover](const fvector& a, const fvector& e) {
      klContact c;
      klContactInit(&c);
      return klCollisionQuery(scene, 1, &a, &e, &c, mover, 1, nullptr);
    };
    auto bul = [&b, &sphere](const fvector& a, const fvector& e) { return b.sweep(&sphere, a, e); };
    std::uniform_real_distribution<float> rx(-19, 19), rz(1, 4);
    std::vector<std::pair<fvector, fvector>> sweeps;
    for (int i = 0; i < 1024; i++) {
      // Starts lie 1 unit inside the walls and 1 above the floor and below the ceiling, so a
      // sphere of radius 0.3 starts clear of every face.
      fvector a = {rx(rng), rx(rng), rz(rng)};
      // Ends reach up to 10 away on each horizontal axis and 3 vertically, so many sweeps leave
      // the box and touch a face.
      sweeps.push_back({a, {a.x + 10 * unit(rng), a.y + 10 * unit(rng), a.z + 3 * unit(rng)}});
    }
    rows.push_back(compare("sphere sweep in a six-plane tree room", sweeps, eng, bul));
    klGobDelete(mover);
  }
  // Leaves the scene empty for whatever runs next.
  clearScene();
  return rows;
}

void run() {
  // KELM_SCALE_FRAME measures one size and skips the table and query comparison.
  if (getenv("KELM_SCALE_FRAME")) {  // one size only, for a profiler
    printf("frame of %d: %.3f ms\n", atoi(getenv("KELM_SCALE_FRAME")), sceneFrame(atoi(getenv("KELM_SCALE_FRAME"))));
    return;
  }
  if (getenv("KELM_SCALE_QUERIES")) {
    for (const Row& r : queryTable()) printf("%s: %.3f / %.3f us\n", r.name, r.engine * 1e6, r.bullet * 1e6);
    return;
  }
  // The lowest of five medians per size, the sizes taking turns, so that a
  // busy spell on a shared machine does not land on one size alone.
  const int sizes[4] = {250, 500, 1000, 2000};
  // HUGE_VAL, so the first round's time is always kept by std::min.
  double ms[4] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 4; i++) ms[i] = std::min(ms[i], sceneFrame(sizes[i]));
  printf("| N | 250 | 500 | 1,000 | 2,000 | goal at 2,000 |\n|---|---|---|---|---|---|\n| frame |");
  for (int i = 0; i < 4; i++) printf(" %.3f ms |", ms[i]);
  printf(" 1.2 ms |");
  // Least squares of log time over log N.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 4; i++) {
    // Least-squares slope (4Σxy − ΣxΣy) / (4Σxx − (Σx)²); the sizes double each step, so x rises
    // by ln 2 each time and a time that doubles with N gives a slope of 1.
    double x = log((double)sizes[i]), y = log(ms[i]);
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  printf("\n\ngrowth: N^%.2f (goal at most N^1.15)\n", (4 * sxy - sx * sy) / (4 * sxx - sx * sx));
  // The same frame at 2000 with every walker's object mode turned off.
  printf("2,000 with the object pass off: %.3f ms\n\n", sceneFrame(2000, false));
  std::vector<Row> rows = queryTable();
  printf("| query | engine | Bullet | ratio | hits engine/Bullet |\n|---|---|---|---|---|\n");
  for (const Row& r : rows)
    printf("| %s | %.3f us | %.3f us | %.2f | %d/%d |\n", r.name, r.engine * 1e6, r.bullet * 1e6, r.engine / r.bullet,
           r.engineHits, r.bulletHits);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // Only the program name is handed on, so any command-line arguments are dropped.
  int noArgs = 1;
  char* args[] = {argv[0], nullptr};
  return runFileBenches("drel_scale_bench", noArgs, args, [] {
    scene = klSceneCreate();
    run();
  }, [] { clearScene(); });
}
