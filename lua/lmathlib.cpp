/*
** The math library: the C functions, one small function each, with angles
** in degrees. `^' works through a "pow" tag method on numbers. random has a
** 15-bit generator of its own, so its sequences are the same on every C
** library.
*/
#include <math.h>

#include "lauxlib.h"
#include "lstate.h"
#include "lualib.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kRandomRange = 32767;

double num(int n) {
  return luaL_check_number(n);
}

double radians(double degrees) {
  return degrees * kPi / 180.0;
}

double degrees(double radians) {
  return radians * 180.0 / kPi;
}

int next_random15() {
  L->randseed = L->randseed * 1103515245u + 12345u;
  return (int)((L->randseed / 65536u) % 32768u);
}

void push_min_or_max(bool max) {
  double best = num(1);
  for (int i = 2; lua_getparam(i) != LUA_NOOBJECT; i++) {
    double d = num(i);
    if (max ? d > best : d < best) best = d;
  }
  lua_pushnumber(best);
}

void power() {
  double base = num(1), exponent = num(2);
  lua_pushnumber(pow(base, exponent));
}

/* Registered in this order, which is also the order their globals are made. */
const luaL_reg kFunctions[] = {
  /* only what is below zero is negated: -0 and NaN come back as given */
  {"abs", [] { double d = num(1); lua_pushnumber(d < 0 ? -d : d); }},
  {"sin", [] { lua_pushnumber(sin(radians(num(1)))); }},
  {"cos", [] { lua_pushnumber(cos(radians(num(1)))); }},
  {"tan", [] { lua_pushnumber(tan(radians(num(1)))); }},
  {"asin", [] { lua_pushnumber(degrees(asin(num(1)))); }},
  {"acos", [] { lua_pushnumber(degrees(acos(num(1)))); }},
  {"atan", [] { lua_pushnumber(degrees(atan(num(1)))); }},
  {"atan2", [] { double y = num(1), x = num(2); lua_pushnumber(degrees(atan2(y, x))); }},
  {"ceil", [] { lua_pushnumber(ceil(num(1))); }},
  {"floor", [] { lua_pushnumber(floor(num(1))); }},
  {"mod", [] { double a = num(1), b = num(2); lua_pushnumber(fmod(a, b)); }},
  {"frexp", [] {
     int e;
     lua_pushnumber(frexp(num(1), &e));
     lua_pushnumber(e);
   }},
  {"ldexp", [] { double m = num(1), e = num(2); lua_pushnumber(ldexp(m, luaO_toint(e))); }},
  {"sqrt", [] { lua_pushnumber(sqrt(num(1))); }},
  {"min", [] { push_min_or_max(false); }},
  {"max", [] { push_min_or_max(true); }},
  {"log", [] { lua_pushnumber(log(num(1))); }},
  {"log10", [] { lua_pushnumber(log10(num(1))); }},
  {"exp", [] { lua_pushnumber(exp(num(1))); }},
  {"deg", [] { lua_pushnumber(degrees(num(1))); }},
  {"rad", [] { lua_pushnumber(radians(num(1))); }},
  /* the generator steps before the argument is checked */
  {"random", [] {
     double r = (double)(next_random15() % kRandomRange) / (double)kRandomRange;
     int limit = luaO_toint(luaL_opt_number(1, 0));
     lua_pushnumber(limit == 0 ? r : luaO_toint(r * limit) + 1.0);
   }},
  {"randomseed", [] {
     double d = num(1);
     L->randseed = (d > -9.2e18 && d < 9.2e18) ? (uint32_t)(long long)d : 0;
   }},
};

}  // namespace

void lua_mathlibopen(void) {
  luaL_openlib(kFunctions, (int)(sizeof kFunctions / sizeof kFunctions[0]));
  lua_pushstring("deg");
  lua_setglobal("_TRIGMODE");
  lua_pushnumber(kPi);
  lua_setglobal("PI");
  lua_pushcfunction(power);
  lua_settagmethod(LUA_T_NUMBER, "pow");
}
