// The project's own sample game data (data/sample): the font "font" with
// its width script, the string table "drel" and the configuration scripts
// "config" and "defaultconfig" with the start settings, and the
// installation's "update.ini" with the launcher's English texts.
#pragma once
#include <string>
#include <vector>

struct sdFile {
  std::string path;   // relative to the game directory, '/' separated
  std::vector<uint8_t> bytes;
};

// The files, made from the string-table source text (tools/sample/drel.txt);
// false with the reason in err when the source does not parse.
bool sdBuildSample(const std::string& stringsSource, std::vector<sdFile>* out, std::string* err);
