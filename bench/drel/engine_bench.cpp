// The cost of the engine package's wrappers: 10^6 calls of VectorAdd and
// klGobIsStasis from a script loop against the same calls made directly,
// in nanoseconds per call (the script's own loop taken off), and the ratio;
// and a field read of a bound record (a.position) against the same read of
// a table field, both from the same run, in thread CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <functional>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "kelm/klgob.h"
#include "kelm/klvec.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"

namespace {

constexpr int kCalls = 1000000;

// The best of five runs, in nanoseconds per call.
double nsPerCall(const std::function<void()>& run) {
  double best = 1e30;
  for (int rep = 0; rep < 5; rep++) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCalls);
  }
  return best;
}

double script(const char* body) {
  std::string chunk = "local i = 0 while i < 1000000 do " + std::string(body) + " i = i + 1 end";
  return nsPerCall([&] { drelLuaDoString(chunk.c_str()); });
}

double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The field reads: the empty loop, the bound read and the table read taken
// in turn in each of 21 rounds, so that all three meet the same load; the
// medians of each in thread CPU time per pass.
void fieldReads(double* bound, double* table) {
  const char* bodies[3] = {"", "local p = a.position", "local p = t.position"};
  std::vector<double> times[3];
  for (int round = 0; round < 21; round++)
    for (int k = 0; k < 3; k++) {
      std::string chunk = "local i = 0 while i < 1000000 do " + std::string(bodies[k]) + " i = i + 1 end";
      double t0 = threadNs();
      drelLuaDoString(chunk.c_str());
      times[k].push_back((threadNs() - t0) / kCalls);
    }
  double loop = median(times[0]);
  *bound = median(times[1]) - loop;
  *table = median(times[2]) - loop;
}

void setGlobal(const char* name, void* record, const char* type, int kind) {
  lua_beginblock();
  tolua_pushusertype(drelBindValue(record, kind), tolua_tag(type));
  lua_setglobal(name);
  lua_endblock();
}

}  // namespace

int main() {
  setenv("DREL_HEADLESS", "1", 0);
  kluInitConsole(40, 30);
  // The game package binds the record fields the field read reads.
  drelLuaUseGamePackage();
  drelLuaInit();
  klGobInit();
  KLGOB* a = klGobCreate("a");
  KLGOB* b = klGobCreate("b");
  VectorSet(&b->position, 1e-6f, 0, 0);
  // Some hundreds of objects, so that finding a live one is not trivial.
  for (int i = 0; i < 500; i++) klGobCreate("other");
  setGlobal("a", a, "KLGOB", DREL_BIND_GOB);
  setGlobal("pa", &a->position, "fvector", DREL_BIND_POSITION);
  setGlobal("pb", &b->position, "fvector", DREL_BIND_POSITION);

  double loop = script("");
  struct {
    const char* name;
    const char* body;
    std::function<void()> direct;
  } kCases[] = {
      {"VectorAdd", "VectorAdd(pa, pb)",
       [&] {
         for (int i = 0; i < kCalls; i++) benchmark::DoNotOptimize(VectorAdd(&a->position, &b->position));
       }},
      {"klGobIsStasis", "klGobIsStasis(a)",
       [&] {
         for (int i = 0; i < kCalls; i++) {
           benchmark::DoNotOptimize(a);
           benchmark::DoNotOptimize(klGobIsStasis(a));
         }
       }},
  };
  printf("script loop alone: %.1f ns per pass\n", loop);
  for (auto& c : kCases) {
    double fromScript = script(c.body) - loop;
    double direct = nsPerCall(c.direct);
    printf("%-14s script %7.1f ns/call  direct %6.2f ns/call  ratio %.0f\n", c.name, fromScript, direct,
           fromScript / std::max(direct, 0.01));
  }
  drelLuaDoString("t = {position = {}} boundKind = type(a.position)");
  lua_beginblock();
  const char* kind = lua_getstring(lua_getglobal("boundKind"));
  bool bound = kind && strcmp(kind, "userdata") == 0;
  lua_endblock();
  if (!bound) {
    printf("field read: a.position is not a bound field\n");
    return 1;
  }
  double boundRead, table;
  fieldReads(&boundRead, &table);
  printf("field read     bound %6.1f ns  table %6.1f ns  ratio %.1f\n", boundRead, table, boundRead / std::max(table, 0.01));
  if (kluConsoleLine(0)) printf("console: %s\n", kluConsoleLine(0));
  return 0;
}
