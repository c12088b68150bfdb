// The object pass's hash grid. A cylinder of diameter a reaches another of
// diameter b when their axes are within (a + b) / 2, never more than
// (a + widest) / 2; the search square is widened a little beyond that for
// the rounding of the caller's float test. Objects whose cells could be
// stale, or that no cell can hold, make every object a candidate.
#include "kelm/klpairs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelm/klphys.h"

namespace {

struct Entry {
  int32_t cx, cy;
  int index;
};

struct Grid {
  std::vector<Entry> entries;  // ascending list index
  std::vector<Entry> sorted;   // by bucket, ascending index within one
  std::vector<int> start;      // bucket -> first sorted entry
  std::vector<int> found;
  std::vector<klPairsObject> objects;  // by list index
  uint32_t mask = 0;
  // When the occupied cells span a small rectangle, one slot per cell of it
  // in place of the hash buckets: a slot then holds its own cell alone.
  bool dense = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  double cell = 1, perCell = 1;
  float widest = 0;
  bool everything = false;
  uint32_t stamp = 0;
  uint32_t seen[KLGOB_MAX_HANDLES] = {};
};

Grid grid;

const double kCellLimit = 1 << 30;
const int kMaxCellsPerSide = 8;

int32_t cellOf(double v) {
  double c = floor(v * grid.perCell);
  return (int32_t)(c < -kCellLimit ? -kCellLimit : c > kCellLimit ? kCellLimit : c);
}

uint32_t bucketOf(int32_t cx, int32_t cy) {
  if (grid.dense) return (uint32_t)(cx - grid.minX) + (uint32_t)(grid.maxX - grid.minX + 1) * (uint32_t)(cy - grid.minY);
  return (((uint32_t)cx * 73856093u) ^ ((uint32_t)cy * 19349663u)) & grid.mask;
}

bool finiteXY(const fvector* p) { return std::isfinite(p->x) && std::isfinite(p->y); }

int everyFrom(int from) {
  grid.found.clear();
  for (const Entry& e : grid.entries)
    if (e.index >= from) grid.found.push_back(e.index);
  return (int)grid.found.size();
}

}  // namespace

int klPairsTakesPart(const KLGOB* gob) {
  return gob && gob->physics && gob->model && gob->physics->objectMode == 1;
}

int klPairsBuild(klList* list) {
  Grid& g = grid;
  g.entries.clear();
  g.widest = 0;
  g.everything = false;
  if (++g.stamp == 0) {
    std::fill(std::begin(g.seen), std::end(g.seen), 0u);
    g.stamp = 1;
  }
  int taking = 0;
  g.objects.assign((size_t)list->count, klPairsObject{});
  // Every object with physics is hashed: the game's code may switch one
  // into the pass later.
  for (int i = 0; i < list->count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(list, i));
    if (!gob || !gob->physics) continue;
    int takes = klPairsTakesPart(gob);
    taking += takes;
    g.objects[(size_t)i] = {gob->position, gob->physics->cylHeight * 0.5f, gob->physics->cylDiameter, takes};
    // An object listed twice moves under its second entry's cell.
    uint16_t generation, slot;
    klGobHandleSplit(gob->handle, &generation, &slot);
    if (slot >= KLGOB_MAX_HANDLES || g.seen[slot] == g.stamp) g.everything = true;
    if (slot < KLGOB_MAX_HANDLES) g.seen[slot] = g.stamp;
    float d = gob->physics->cylDiameter;
    if (d > g.widest) g.widest = d;
    g.entries.push_back({0, 0, i});
  }
  if (taking < 2) return 0;
  if (!(g.widest < 1e30f)) g.everything = true;
  if (g.everything) return 1;
  // Two widths a cell: a search square spans at most two cells a side.
  g.cell = g.widest > 0 ? 2.0 * g.widest : 1;
  g.perCell = 1 / g.cell;

  // Positions that are not finite never come within a finite reach.
  size_t kept = 0;
  for (Entry e : g.entries) {
    const fvector& p = g.objects[(size_t)e.index].position;  // as the object stands
    if (!finiteXY(&p)) continue;
    e.cx = cellOf(p.x);
    e.cy = cellOf(p.y);
    g.entries[kept++] = e;
  }
  g.entries.resize(kept);
  g.dense = false;
  for (size_t k = 0; k < kept; k++) {
    const Entry& e = g.entries[k];
    if (k == 0 || e.cx < g.minX) g.minX = e.cx;
    if (k == 0 || e.cx > g.maxX) g.maxX = e.cx;
    if (k == 0 || e.cy < g.minY) g.minY = e.cy;
    if (k == 0 || e.cy > g.maxY) g.maxY = e.cy;
  }
  int64_t area = ((int64_t)g.maxX - g.minX + 1) * ((int64_t)g.maxY - g.minY + 1);
  uint32_t buckets = 16;
  while (buckets < 2 * kept) buckets *= 2;
  if (kept > 0 && area <= 4 * (int64_t)kept + 64) {
    g.dense = true;
    buckets = (uint32_t)area;
  }
  g.mask = buckets - 1;
  g.start.assign(buckets + 1, 0);
  for (const Entry& e : g.entries) g.start[bucketOf(e.cx, e.cy) + 1]++;
  for (uint32_t b = 0; b < buckets; b++) g.start[b + 1] += g.start[b];
  g.sorted.resize(kept);
  g.found.assign(buckets, 0);  // fill positions, reused as scratch below
  for (const Entry& e : g.entries) {
    uint32_t b = bucketOf(e.cx, e.cy);
    g.sorted[g.start[b] + g.found[b]++] = e;
  }
  return 1;
}

const klPairsObject* klPairsObjectAt(int index) {
  Grid& g = grid;
  if (g.everything || index < 0 || (size_t)index >= g.objects.size()) return nullptr;
  return &g.objects[(size_t)index];
}

int klPairsNear(const fvector* p, float diameter, int from, const int** out) {
  Grid& g = grid;
  *out = g.found.data();
  if (g.everything) {
    int n = everyFrom(from);
    *out = g.found.data();
    return n;
  }
  g.found.clear();
  if (!finiteXY(p)) return 0;
  double reach = ((double)diameter + g.widest) * 0.5;
  if (!(reach > 0)) reach = 0;
  double half = reach * (1 + 1e-5) + (fabs((double)p->x) + fabs((double)p->y)) * 1e-6 + 1e-18;
  int32_t x0 = cellOf(p->x - half), x1 = cellOf(p->x + half), y0 = cellOf(p->y - half), y1 = cellOf(p->y + half);
  if ((int64_t)x1 - x0 >= kMaxCellsPerSide || (int64_t)y1 - y0 >= kMaxCellsPerSide) {
    int n = everyFrom(from);
    *out = g.found.data();
    return n;
  }
  for (int32_t cx = x0;; cx++) {
    for (int32_t cy = y0;; cy++) {
      if (!g.dense) {
        uint32_t b = bucketOf(cx, cy);
        for (int k = g.start[b]; k < g.start[b + 1]; k++) {
          const Entry& e = g.sorted[k];
          if (e.cx == cx && e.cy == cy && e.index >= from) g.found.push_back(e.index);
        }
      } else if (cx >= g.minX && cx <= g.maxX && cy >= g.minY && cy <= g.maxY) {
        uint32_t b = bucketOf(cx, cy);
        for (int k = g.start[b]; k < g.start[b + 1]; k++)
          if (g.sorted[k].index >= from) g.found.push_back(g.sorted[k].index);
      }
      if (cy == y1) break;
    }
    if (cx == x1) break;
  }
  if (g.found.size() > 1) std::sort(g.found.begin(), g.found.end());
  *out = g.found.data();
  return (int)g.found.size();
}
