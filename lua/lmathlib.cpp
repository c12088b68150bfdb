/*
** The math library. Angles are in degrees; ^ works through a "pow" tag
** method on numbers. random uses the classic 15-bit generator, so sequences
** do not depend on the C library.
*/
#include <math.h>

#include "lauxlib.h"
#include "lstate.h"
#include "lualib.h"

#undef PI
#define PI (3.14159265358979323846)
#define TODEGREE(a) ((a) * 180.0 / PI)
#define TORAD(a) ((a) * PI / 180.0)
#define RAND15_MAX 32767

static void math_abs(void) {
  /* Only what is below zero is negated: -0 and NaN come back as given. */
  double d = luaL_check_number(1);
  lua_pushnumber(d < 0 ? -d : d);
}

static void math_sin(void) {
  lua_pushnumber(sin(TORAD(luaL_check_number(1))));
}

static void math_cos(void) {
  lua_pushnumber(cos(TORAD(luaL_check_number(1))));
}

static void math_tan(void) {
  lua_pushnumber(tan(TORAD(luaL_check_number(1))));
}

static void math_asin(void) {
  lua_pushnumber(TODEGREE(asin(luaL_check_number(1))));
}

static void math_acos(void) {
  lua_pushnumber(TODEGREE(acos(luaL_check_number(1))));
}

static void math_atan(void) {
  lua_pushnumber(TODEGREE(atan(luaL_check_number(1))));
}

static void math_atan2(void) {
  double y = luaL_check_number(1);
  double x = luaL_check_number(2);
  lua_pushnumber(TODEGREE(atan2(y, x)));
}

static void math_ceil(void) {
  lua_pushnumber(ceil(luaL_check_number(1)));
}

static void math_floor(void) {
  lua_pushnumber(floor(luaL_check_number(1)));
}

static void math_mod(void) {
  double a = luaL_check_number(1);
  double b = luaL_check_number(2);
  lua_pushnumber(fmod(a, b));
}

static void math_sqrt(void) {
  lua_pushnumber(sqrt(luaL_check_number(1)));
}

static void math_pow(void) {
  double a = luaL_check_number(1);
  double b = luaL_check_number(2);
  lua_pushnumber(pow(a, b));
}

static void math_frexp(void) {
  int e;
  lua_pushnumber(frexp(luaL_check_number(1), &e));
  lua_pushnumber(e);
}

static void math_ldexp(void) {
  double m = luaL_check_number(1);
  double e = luaL_check_number(2);
  lua_pushnumber(ldexp(m, luaO_toint(e)));
}

static void math_min(void) {
  double dmin = luaL_check_number(1);
  for (int i = 2; lua_getparam(i) != LUA_NOOBJECT; i++) {
    double d = luaL_check_number(i);
    if (d < dmin) dmin = d;
  }
  lua_pushnumber(dmin);
}

static void math_max(void) {
  double dmax = luaL_check_number(1);
  for (int i = 2; lua_getparam(i) != LUA_NOOBJECT; i++) {
    double d = luaL_check_number(i);
    if (d > dmax) dmax = d;
  }
  lua_pushnumber(dmax);
}

static void math_log(void) {
  lua_pushnumber(log(luaL_check_number(1)));
}

static void math_log10(void) {
  lua_pushnumber(log10(luaL_check_number(1)));
}

static void math_exp(void) {
  lua_pushnumber(exp(luaL_check_number(1)));
}

static void math_deg(void) {
  lua_pushnumber(TODEGREE(luaL_check_number(1)));
}

static void math_rad(void) {
  lua_pushnumber(TORAD(luaL_check_number(1)));
}

static int rand15(void) {
  L->randseed = L->randseed * 1103515245u + 12345u;
  return (int)((L->randseed / 65536u) % 32768u);
}

static void math_random(void) {
  double r = (double)(rand15() % RAND15_MAX) / (double)RAND15_MAX;
  double n = luaL_opt_number(1, 0);
  int l = luaO_toint(n);
  if (l == 0) lua_pushnumber(r);
  else lua_pushnumber(luaO_toint(r * l) + 1.0);
}

static void math_randomseed(void) {
  double d = luaL_check_number(1);
  L->randseed = (d > -9.2e18 && d < 9.2e18) ? (uint32_t)(long long)d : 0;
}

static const struct luaL_reg mathlib[] = {
  {"abs", math_abs}, {"sin", math_sin}, {"cos", math_cos}, {"tan", math_tan},
  {"asin", math_asin}, {"acos", math_acos}, {"atan", math_atan}, {"atan2", math_atan2},
  {"ceil", math_ceil}, {"floor", math_floor}, {"mod", math_mod}, {"frexp", math_frexp},
  {"ldexp", math_ldexp}, {"sqrt", math_sqrt}, {"min", math_min}, {"max", math_max},
  {"log", math_log}, {"log10", math_log10}, {"exp", math_exp}, {"deg", math_deg},
  {"rad", math_rad}, {"random", math_random}, {"randomseed", math_randomseed},
};

void lua_mathlibopen(void) {
  luaL_openlib(mathlib, (int)(sizeof(mathlib) / sizeof(mathlib[0])));
  lua_pushstring("deg");
  lua_setglobal("_TRIGMODE");
  lua_pushnumber(PI);
  lua_setglobal("PI");
  lua_pushcfunction(math_pow);
  lua_settagmethod(LUA_T_NUMBER, "pow");
}
