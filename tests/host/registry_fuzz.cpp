// The registry file's reader on arbitrary text: whatever it reads, writing
// those values and reading them back gives the same values and the same text.
#include <cstdlib>
#include <string>
#include <vector>

#include "host/hregtext.h"

static bool same(const hostRegValue& a, const hostRegValue& b) {
  return a.hive == b.hive && a.key == b.key && a.name == b.name && a.isDword == b.isDword &&
         (a.isDword ? a.dword == b.dword : a.text == b.text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<hostRegValue> values, again;
  hostRegParse(std::string(reinterpret_cast<const char*>(data), size), &values);
  std::string text = hostRegFormat(values);
  if (!hostRegParse(text, &again) || again.size() != values.size()) abort();
  for (size_t i = 0; i < values.size(); i++)
    if (!same(values[i], again[i])) abort();
  if (hostRegFormat(again) != text) abort();
  return 0;
}
