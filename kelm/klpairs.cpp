// The object pass's hash grid. A cylinder of diameter a reaches another of
// diameter b when their axes are within (a + b) / 2, never more than
// (a + widest) / 2; the search square is widened a little beyond that for
// the rounding of the caller's float test. Objects whose cells could be
// stale, or that no cell can hold, make every object a candidate.
#include "kelm/klpairs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kelm/klphys.h"

namespace {

struct Entry {
  int32_t cx, cy;
  int index;
  uint32_t bucket;
};

struct Grid {
  std::vector<Entry> entries;  // the first count, ascending list index
  size_t count = 0;
  std::vector<Entry> sorted;   // by bucket, ascending index within one
  std::vector<int> start;      // bucket b: sorted[start[b] .. start[b + 1])
  std::vector<int> found;      // room for every entry
  std::vector<klPairsObject> objects;  // by list index
  uint32_t mask = 0;
  // When the occupied cells span a small rectangle, one slot per cell of it
  // in place of the hash buckets: a slot then holds its own cell alone.
  bool dense = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  uint32_t width = 1;  // dense slots a row
  double cell = 1, perCell = 1;
  float widest = 0;
  bool everything = false;
  uint32_t stamp = 0;
  uint32_t seen[KLGOB_MAX_HANDLES] = {};
};

Grid grid;

const double kCellLimit = 1 << 30;
const int kMaxCellsPerSide = 8;

// floor(v / cell), held within the limit. Inside it the conversion
// truncates exactly; a step down for a negative fraction makes it the floor.
int32_t cellOf(double v) {
  double t = v * grid.perCell;
  if (!(t >= -kCellLimit)) return -(int32_t)kCellLimit;
  if (t > kCellLimit) return (int32_t)kCellLimit;
  int32_t c = (int32_t)t;
  return c - (c > t);
}

uint32_t bucketOf(int32_t cx, int32_t cy) {
  if (grid.dense) return ((uint32_t)cx - (uint32_t)grid.minX) + grid.width * ((uint32_t)cy - (uint32_t)grid.minY);
  return (((uint32_t)cx * 73856093u) ^ ((uint32_t)cy * 19349663u)) & grid.mask;
}

bool finiteXY(const fvector* p) { return std::isfinite(p->x) && std::isfinite(p->y); }

__attribute__((noinline)) int everyFrom(int from) {
  int n = 0;
  for (size_t k = 0; k < grid.count; k++)
    if (grid.entries[k].index >= from) grid.found[(size_t)n++] = grid.entries[k].index;
  return n;
}

// The hashed cells of the search square; a bucket may hold other cells.
__attribute__((noinline)) int nearHashed(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int from) {
  Grid& g = grid;
  int n = 0;
  for (int32_t cx = x0; cx <= x1; cx++)
    for (int32_t cy = y0; cy <= y1; cy++) {
      uint32_t b = bucketOf(cx, cy);
      for (int k = g.start[b]; k < g.start[b + 1]; k++) {
        const Entry& e = g.sorted[(size_t)k];
        if (e.cx == cx && e.cy == cy && e.index >= from) g.found[(size_t)n++] = e.index;
      }
    }
  return n;
}

// The runs of one search come out of their cells each ascending; a handful
// of indices sorts fastest by insertion.
void sortFound(int* v, int n) {
  if (n > 16) {
    std::sort(v, v + n);
    return;
  }
  for (int i = 1; i < n; i++) {
    int x = v[i], j = i;
    for (; j > 0 && v[j - 1] > x; j--) v[j] = v[j - 1];
    v[j] = x;
  }
}

}  // namespace

int klPairsTakesPart(const KLGOB* gob) {
  return gob && gob->physics && gob->model && gob->physics->objectMode == 1;
}

int klPairsBuild(klList* list) {
  Grid& g = grid;
  // Nothing to hash below two objects in the pass; the scan stops at the
  // second.
  int inPass = 0;
  for (int i = 0; i < list->count && inPass < 2; i++)
    inPass += klPairsTakesPart(klGobFromHandle((klGobHandle)klListGet(list, i)));
  if (inPass < 2) {
    g.count = 0;
    g.objects.clear();
    g.everything = true;  // no candidates and no copies
    return 0;
  }
  g.count = 0;
  if (g.entries.size() < (size_t)list->count) g.entries.resize((size_t)list->count);
  g.widest = 0;
  g.everything = false;
  if (++g.stamp == 0) {
    std::fill(std::begin(g.seen), std::end(g.seen), 0u);
    g.stamp = 1;
  }
  g.objects.resize((size_t)list->count);
  // Every object with physics is hashed: the game's code may switch one
  // into the pass later.
  for (int i = 0; i < list->count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(list, i));
    klPairsObject& o = g.objects[(size_t)i];
    if (!gob || !gob->physics) {
      o = klPairsObject{};
      continue;
    }
    int takes = klPairsTakesPart(gob);
    o = {gob->position, gob->physics->cylHeight * 0.5f, gob->physics->cylDiameter, takes};
    // An object listed twice moves under its second entry's cell.
    uint32_t slot = gob->handle & 0xffff;  // the handle table's slot
    if (slot >= KLGOB_MAX_HANDLES || g.seen[slot] == g.stamp) g.everything = true;
    if (slot < KLGOB_MAX_HANDLES) g.seen[slot] = g.stamp;
    float d = gob->physics->cylDiameter;
    if (d > g.widest) g.widest = d;
    g.entries[g.count++] = {0, 0, i, 0};
  }
  if (g.found.size() < g.count) g.found.resize(g.count);
  if (!(g.widest < 1e30f)) g.everything = true;
  if (g.everything) return 1;
  // Two widths a cell: a search square spans at most two cells a side.
  g.cell = g.widest > 0 ? 2.0 * g.widest : 1;
  g.perCell = 1 / g.cell;

  // Positions that are not finite never come within a finite reach.
  size_t kept = 0;
  int32_t minX = g.minX, maxX = g.maxX, minY = g.minY, maxY = g.maxY;
  for (size_t k = 0; k < g.count; k++) {
    Entry e = g.entries[k];
    const fvector& p = g.objects[(size_t)e.index].position;  // as the object stands
    if (!finiteXY(&p)) continue;
    e.cx = cellOf(p.x);
    e.cy = cellOf(p.y);
    if (kept == 0) {
      minX = maxX = e.cx;
      minY = maxY = e.cy;
    } else {
      minX = e.cx < minX ? e.cx : minX;
      maxX = e.cx > maxX ? e.cx : maxX;
      minY = e.cy < minY ? e.cy : minY;
      maxY = e.cy > maxY ? e.cy : maxY;
    }
    g.entries[kept++] = e;
  }
  g.minX = minX, g.maxX = maxX, g.minY = minY, g.maxY = maxY;
  g.count = kept;
  g.dense = false;
  int64_t area = ((int64_t)g.maxX - g.minX + 1) * ((int64_t)g.maxY - g.minY + 1);
  uint32_t buckets = 16;
  while (buckets < 2 * kept) buckets *= 2;
  if (kept > 0 && area <= 4 * (int64_t)kept + 64) {
    g.dense = true;
    buckets = (uint32_t)area;
  }
  g.mask = buckets - 1;
  g.width = (uint32_t)((int64_t)g.maxX - g.minX + 1);  // the cells may span the whole limit
  // A counting sort: bucket b counted at start[b + 2], summed so that
  // start[b + 1] is its first place, which the filling moves on to the next
  // bucket's first.
  g.start.resize(buckets + 2);
  int* start = g.start.data();
  memset(start, 0, (buckets + 2) * sizeof *start);
  Entry* entries = g.entries.data();
  for (size_t k = 0; k < kept; k++) {
    Entry& e = entries[k];
    e.bucket = bucketOf(e.cx, e.cy);
    start[e.bucket + 2]++;
  }
  int run = 0;
  for (uint32_t b = 2; b < buckets + 2; b++) start[b] = run += start[b];
  g.sorted.resize(kept);
  for (size_t k = 0; k < kept; k++) g.sorted[(size_t)start[entries[k].bucket + 1]++] = entries[k];
  return 1;
}

const klPairsObject* klPairsObjects(int* count) {
  Grid& g = grid;
  *count = g.everything ? 0 : (int)g.objects.size();
  return *count ? g.objects.data() : nullptr;
}

int klPairsNear(const fvector* p, float diameter, int from, const int** out) {
  Grid& g = grid;
  int* found = g.found.data();
  *out = found;
  if (g.everything) return everyFrom(from);
  if (!finiteXY(p)) return 0;
  double reach = ((double)diameter + g.widest) * 0.5;
  if (!(reach > 0)) reach = 0;
  double half = reach * (1 + 1e-5) + (fabs((double)p->x) + fabs((double)p->y)) * 1e-6 + 1e-18;
  int32_t x0 = cellOf(p->x - half), x1 = cellOf(p->x + half), y0 = cellOf(p->y - half), y1 = cellOf(p->y + half);
  if ((int64_t)x1 - x0 >= kMaxCellsPerSide || (int64_t)y1 - y0 >= kMaxCellsPerSide) return everyFrom(from);
  if (!g.dense) {
    int n = nearHashed(x0, x1, y0, y1, from);
    if (n > 1) sortFound(found, n);
    return n;
  }
  // The occupied rectangle's slots go row by row, so a row of the search
  // square is one run of sorted entries.
  x0 = std::max(x0, g.minX);
  x1 = std::min(x1, g.maxX);
  y0 = std::max(y0, g.minY);
  y1 = std::min(y1, g.maxY);
  if (x0 > x1 || y0 > y1) return 0;
  const int* start = g.start.data();
  const Entry* sorted = g.sorted.data();
  uint32_t b = bucketOf(x0, y0), span = (uint32_t)(x1 - x0) + 1;
  int n = 0;
  for (int32_t cy = y0; cy <= y1; cy++, b += g.width)
    for (int k = start[b], end = start[b + span]; k < end; k++)
      if (sorted[k].index >= from) found[n++] = sorted[k].index;
  if (n > 1) sortFound(found, n);
  return n;
}
