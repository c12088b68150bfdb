// One entry of a test string table: a text and an optional voice name.
#pragma once
#include <string>

#include "tools/strwrite.h"

inline swEntry entry(int32_t id, std::u16string text, std::string name = "") {
  swEntry e;
  e.id = id;
  e.text = std::move(text);
  e.name = std::move(name);
  return e;
}
