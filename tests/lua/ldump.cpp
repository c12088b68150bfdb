/*
 * Writes a compiled function back out in the precompiled chunk format, so a freshly compiled
 * script can be compared byte for byte with a reference chunk. dumpChunk writes the header and the
 * number check, then function writes the main Proto and recurses into each nested function
 * constant. All integers go out big-endian through word and number.
 */
#include "ldump.h"

#include <cstring>

#include "lua/lobject.h"

namespace {

// Only the low 16 bits are written, high byte first: 0x1234 gives the bytes 12 34, and higher bits
// are dropped.
void word(std::string &out, unsigned w) {
  out += char(w >> 8);
  out += char(w & 0xFF);
}

// The length counts the terminating zero, which is written too; a null string is a bare length of
// 0 with no bytes.
void string(std::string &out, const TString *ts) {
  if (ts == nullptr) {
    word(out, 0);
    return;
  }
  word(out, unsigned(ts->len + 1));
  out.append(ts->data, ts->len + 1);
}

// Writes the double's own bit pattern most significant byte first, whatever the host's byte order.
void number(std::string &out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 7; i >= 0; i--) out += char(bits >> (8 * i));
}

void function(std::string &out, const Proto *f) {
  word(out, unsigned(f->lineDefined));
  string(out, f->source);
  // The code size is split over two words, high half first, so it is not held to 64K.
  unsigned long n = unsigned(f->ncode);
  word(out, unsigned(n >> 16));
  word(out, unsigned(n & 0xFFFF));
  out.append(reinterpret_cast<const char *>(f->code), n);
  word(out, unsigned(f->nlocvars));
  for (int i = 0; i < f->nlocvars; i++) {
    word(out, unsigned(f->locvars[i].line));
    string(out, f->locvars[i].name);
  }
  word(out, unsigned(f->nconsts));
  for (int i = 0; i < f->nconsts; i++) {
    const TValue *k = &f->consts[i];
    // The type tag goes out negated, in one byte.
    out += char(-ttype(k));
    if (ttype(k) == LUA_T_NUMBER) number(out, nvalue(k));
    else if (ttype(k) == LUA_T_STRING) string(out, tsvalue(k));
    else if (ttype(k) == LUA_T_PROTO) function(out, tfvalue(k));
  }
}

}  // namespace

std::string dumpChunk(const Proto *main) {
  std::string out = "\033Lua\x31" "d\x08";
  number(out, 3.14159265358979323846E8);
  function(out, main);
  return out;
}
