// The game's way into the script state: every call from game code runs
// inside the script host's protection, in a script block of its own.
#pragma once
#include <type_traits>

#include "drel/drellua.h"

// Takes the script types' tags the body will push with. A tag look-up opens
// and closes a script block, which would drop values pushed before it, so
// it runs here, before any push.
void drelScriptPrepare(void);

// 1 when the body raised a script error (already on the console).
template <class F>
int drelScript(F&& body) {
  using Fn = std::remove_reference_t<F>;
  drelScriptPrepare();
  return drelLuaProtect([](void* f) { (*static_cast<Fn*>(f))(); }, &body);
}
