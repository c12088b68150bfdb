// The project's own sample game data (data/sample): the font "font" with
// its width script, the string table "drel" and the configuration scripts
// "config" and "defaultconfig" with the start settings, the installation's
// "update.ini" with the launcher's English texts, and the game's archives
// (scripts, pictures and models, sounds).
#pragma once
#include <string>
#include <vector>

struct sdFile {
  std::string path;   // relative to the game directory, '/' separated
  std::vector<uint8_t> bytes;
};

// The files, made from the sources in sourceDir (tools/sample: the
// string-table text drel.txt and the game's scripts in scripts/); false with
// the reason in err when one cannot be read or does not parse.
bool sdBuildSample(const std::string& sourceDir, std::vector<sdFile>* out, std::string* err);
