// The sample game's content: the pictures, models, star field, recorded
// demo and sounds that go into its archives, made in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct sgEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<sgEntry> sgBaseArchive(void);    // base.zip
std::vector<sgEntry> sgSoundArchive(void);   // sounds.zip
std::string sgDialogFontWidths(void);        // the width script "dialogfont"
std::vector<uint8_t> sgTextFontTexture(void);  // "font": the overlays' and captions' narrow letters
std::string sgTextFontWidths(void);          // its width script
