/*
 * Turns the configuration script's raw bytes into text and scans its two settings lines the way
 * scanf's "%d" and "%f" would in the C locale. scanFormat walks a format, matching literal
 * characters and runs of blanks, and hands each conversion to scanInt or scanFloat. These move the
 * cursor only when they succeed. Each value is stored as soon as it scans, so a line that stops
 * partway leaves the earlier fields set and the later ones as they were.
 */
#include "launcher/lnscript.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

std::string lnScriptText(const char* bytes, size_t size) {
  std::string out;
  // The limit counts output characters, so CRs that are dropped do not use it up.
  for (size_t i = 0; i < size && out.size() < LN_SCRIPT_BYTES; i++) {
    if (bytes[i] == 0) break;
    // A CR is dropped only when an LF follows it inside size, so "a\r\nb" gives "a\nb" while a
    // lone CR stays.
    if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

namespace {

// The terminating NUL never counts as a blank, so skipping always stops at the end of the text.
bool isBlank(char c) { return c && isspace((unsigned char)c); }

void skipBlanks(const char*& p) {
  while (isBlank(*p)) p++;
}

// "%d": blanks, a sign, at least one digit, the value within int.
bool scanInt(const char*& p, int* out) {
  const char* s = p;
  skipBlanks(s);
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') s++;
  if (!isdigit((unsigned char)*s)) return false;
  long long v = 0;
  while (isdigit((unsigned char)*s)) {
    v = v * 10 + (*s++ - '0');
    // Gives up once the value passes INT_MAX + 1, the largest magnitude an int can take (INT_MIN),
    // so a long run of digits cannot overflow v.
    if (v > (long long)INT_MAX + 1) return false;
  }
  if (negative) v = -v;
  // "-2147483648" fits as INT_MIN, but "2147483648" is over INT_MAX and fails without moving p.
  if (v > INT_MAX || v < INT_MIN) return false;
  *out = (int)v;
  p = s;
  return true;
}

bool startsWithNoCase(const char* s, const char* word) {
  for (; *word; s++, word++)
    if (tolower((unsigned char)*s) != *word) return false;
  return true;
}

// "%f": blanks, a sign, then a decimal or hexadecimal number, "inf",
// "infinity" or "nan"; the C locale's point.
bool scanFloat(const char*& p, float* out) {
  const char* s = p;
  skipBlanks(s);
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') s++;
  double v;
  // "infinity" is tried first so its longer spelling is taken whole; "infinite" matches only "inf"
  // and leaves "inite" unread.
  if (startsWithNoCase(s, "infinity") || startsWithNoCase(s, "inf")) {
    s += startsWithNoCase(s, "infinity") ? 8 : 3;
    v = INFINITY;
  } else if (startsWithNoCase(s, "nan")) {
    s += 3;
    // A parenthesised group of letters, digits and underscores is taken only when its ")" is
    // there; otherwise just "nan" is read.
    if (*s == '(') {
      const char* e = s + 1;
      while (isalnum((unsigned char)*e) || *e == '_') e++;
      if (*e == ')') s = e + 1;
    }
    v = NAN;
  } else {
    // The hex prefix counts only when a hex digit, or a point and then a hex digit, follows it. So
    // "0x" alone scans as decimal 0 and leaves "x" unread.
    bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
               (isxdigit((unsigned char)s[2]) || (s[2] == '.' && isxdigit((unsigned char)s[3])));
    const char* start = hex ? s + 2 : s;
    const char* e = start;
    auto digit = [hex](char c) { return hex ? isxdigit((unsigned char)c) : isdigit((unsigned char)c); };
    int digits = 0;
    while (digit(*e)) e++, digits++;
    if (*e == '.') {
      e++;
      while (digit(*e)) e++, digits++;
    }
    if (!digits) return false;
    char mark = hex ? 'p' : 'e';
    // The exponent is taken only when a digit follows its optional sign, so "1e+" scans as 1 and
    // leaves "e+" unread.
    if (tolower((unsigned char)*e) == mark) {
      const char* x = e + 1;
      if (*x == '+' || *x == '-') x++;
      if (isdigit((unsigned char)*x)) {
        while (isdigit((unsigned char)*x)) x++;
        e = x;
      }
    }
    auto r = std::from_chars(start, e, v, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large is infinite, too small is zero, as strtod has them: small
      // numbers have a negative exponent or no digit but 0 before the point.
      const char* x = start;
      while (x < e && tolower((unsigned char)*x) != mark) x++;
      // With an exponent, its sign decides, so "1e-999" gives 0 and "1e999" gives infinity.
      // Without one, any nonzero digit before the point makes the value large rather than tiny.
      bool tiny = x < e ? x[1] == '-' : true;
      for (const char* q = start; x == e && q < e && *q != '.'; q++)
        if (*q != '0') tiny = false;
      v = tiny ? 0.0 : INFINITY;
    } else if (r.ec != std::errc()) {
      return false;
    }
    s = e;
  }
  if (negative) v = -v;
  *out = std::isfinite(v) && std::fabs(v) > FLT_MAX ? (v < 0 ? -INFINITY : INFINITY) : (float)v;
  p = s;
  return true;
}

// Runs a format of literal characters, blanks (any run of blanks, none
// too) and the conversions %d and %f against text; each conversion stores
// into the next target as soon as it scans. The number stored.
struct Target {
  int* i;
  float* f;
};

// A blank in the format matches zero or more blanks, so the trailing "\n" also accepts a line that
// has no newline. A failed conversion or a mismatched literal returns the count so far. Any
// conversion letter other than d scans a float.
int scanFormat(const char* text, const char* format, const Target* targets) {
  const char* p = text;
  int stored = 0;
  for (const char* f = format; *f; f++) {
    if (isBlank(*f)) {
      skipBlanks(p);
    } else if (*f == '%') {
      f++;
      const Target& t = targets[stored];
      if (*f == 'd' ? !scanInt(p, t.i) : !scanFloat(p, t.f)) return stored;
      stored++;
    } else {
      if (*p != *f) return stored;
      p++;
    }
  }
  return stored;
}

}  // namespace

// -1 tells "name absent" apart from 0, which means the name was found but the first value did not
// scan. Only the first occurrence is tried, so "ztSetVideoMode (" gives 0 even if a later line is
// well formed.
int lnScanVideoLine(const char* text, ztVideoSettings* v) {
  const char* at = text ? strstr(text, "ztSetVideoMode") : nullptr;
  if (!at || !v) return -1;
  // Targets follow the twelve conversions in order; only the eighth, texQuality, is a float.
  const Target targets[] = {
      {&v->width, nullptr},     {&v->height, nullptr},     {&v->colourBits, nullptr},
      {&v->depthBits, nullptr}, {&v->refresh, nullptr},    {&v->fullScreen, nullptr},
      {&v->filterMode, nullptr}, {nullptr, &v->texQuality}, {&v->driver, nullptr},
      {&v->mipmap, nullptr},    {&v->useDirectDraw, nullptr}, {&v->hardwareTnL, nullptr},
  };
  return scanFormat(at, "ztSetVideoMode(%d,%d,%d,%d,%d,%d,%d,%f,%d,%d,%d,%d)\n", targets);
}

int lnScanSoundLine(const char* text, int* softwareSound) {
  const char* at = text ? strstr(text, "ztSndForceSoftwareMode") : nullptr;
  // 0 stands both for an absent name and for a value that did not scan.
  if (!at || !softwareSound) return 0;
  const Target targets[] = {{softwareSound, nullptr}};
  return scanFormat(at, "ztSndForceSoftwareMode(%d)\n", targets) == 1;
}

int lnQualityPosition(float quality) {
  // Written as a negated comparison so that NaN also gives 0.
  if (!(quality > 0.4)) return 0;
  // Subtracting 0.39 instead of 0.4 keeps exact positions from truncating downward: 0.6 gives
  // (0.6-0.39)*5 ≈ 1.05 → 1, 0.8 gives ≈ 2.05 → 2, and 1.0 gives ≈ 3.05, clamped to 3.
  double p = ((double)quality - (double)0.39f) * 1.6666666 * 3;
  return p >= 3 ? 3 : p <= 0 ? 0 : (int)p;
}

// Linear with no range check: position 2 gives 2*0.2+0.4 = 0.8.
float lnPositionQuality(int position) { return (float)position * 0.2f + 0.4f; }
