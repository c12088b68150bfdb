// Throughput of the routines the object update and the renderer call most.
#include <benchmark/benchmark.h>

#include <vector>

#include "kelm/klmath.h"

static void BM_QuatRotateVector(benchmark::State& state) {
  quaternion q;
  QuatFromEuler(&q, 0.3f, 0.2f, 0.1f);
  fvector v = {1, 2, 3};
  for (auto _ : state) {
    // v is rotated in place, so each call's input is the previous result and the work cannot be
    // hoisted out of the loop.
    QuatRotateVector(&v, &q);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_QuatRotateVector);

static void BM_QuatSlerp(benchmark::State& state) {
  quaternion a, b;
  QuatFromEuler(&a, 0.3f, 0.2f, 0.1f);
  QuatFromEuler(&b, -1.3f, 0.5f, 0.7f);
  for (auto _ : state) {
    // r is copied fresh from a each iteration, so every call interpolates the same pair whatever
    // QuatSlerp leaves in r.
    quaternion r = a;
    benchmark::DoNotOptimize(QuatSlerp(&r, &b, 0.4f));
  }
}
BENCHMARK(BM_QuatSlerp);

static void BM_MatrixTransformPoints(benchmark::State& state) {
  klMatrix m;
  MatrixIdentity(&m);
  m.m[12] = 1;
  // The buffer holds 1024 points of 4 floats each, all 1.0.
  std::vector<float> pts(4 * 1024, 1.0f);
  for (auto _ : state) {
    MatrixTransformPoints(&m, pts.data(), 1024);
    // ClobberMemory forces the transformed points to be treated as written.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MatrixTransformPoints);

BENCHMARK_MAIN();
