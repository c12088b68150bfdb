// The one way from program code into the script state. Every call that
// runs script code or touches the script stack (a chunk, a script function
// called by name, a table walked or filled) goes through drelScript, unless
// a running script already protects it: a native the script library calls,
// or a body of drelScript itself.
#pragma once
#include <type_traits>

#include "drel/drellua.h"

// Runs body() inside one protected call of the script library. An error
// raised there, by a script, a binding, a tag method or exhausted memory, is
// reported on the console through the error method and ends the body, never
// the program. The body runs in a script block of its own: what it pushes
// or gets is released when it ends. Bodies nest (a script the body runs may
// come back here through dofile or a texture load). 1 when the body raised
// an error, or there is no script state and it did not run; else 0.
template <class F>
int drelScript(F&& body) {
  using Fn = std::remove_reference_t<F>;
  return drelLuaProtect([](void* f) { (*static_cast<Fn*>(f))(); }, &body);
}
