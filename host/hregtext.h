// The registry file's text, for the store and its fuzz target. One value a
// line:  HIVE\key\path|name|s|text  or  HIVE\key\path|name|d|number, with
// '\' written "\\", '|' "\p", line feed "\n" and carriage return "\r" in
// keys, names and texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct hostRegValue {
  int hive;
  std::string key, name;
  bool isDword;
  std::string text;
  uint32_t dword;
};

// The values of the lines that read as written above; false when any line
// (blank ones aside) does not.
bool hostRegParse(const std::string& text, std::vector<hostRegValue>* out);
std::string hostRegFormat(const std::vector<hostRegValue>& values);
