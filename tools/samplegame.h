// The sample game's content: the pictures, models, star field, recorded
// demo and sounds that go into its archives, made in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kindmodel.h"

struct sgEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<sgEntry> sgBaseArchive(void);    // base.zip
std::vector<sgEntry> sgSoundArchive(void);   // sounds.zip
std::string sgDialogFontWidths(void);        // the width script "dialogfont"
std::vector<uint8_t> sgTextFontTexture(void);  // "font": the overlays' and captions' narrow letters
std::string sgTextFontWidths(void);          // its width script

// Max (his torso, head, arm and gun-hand slots, an animation of each id he
// and his arms play, keys 12 and 13 in ANIM_KNOCKDOWN and ANIM_DIE) and
// the small model his guns, jetpacks and fuel gauge share.
kmModel sgMaxModel(void);
kmModel sgMaxGunModel(void);

// A grunt (a walker of type 202): its body, its weak spot "GRUNT_DOMEEMIT",
// its gun, an animation of each id its update and fight play (the shot
// firing a gruntshot from the gun, the swipe's key 2) and a death
// animation; and the chunk its body bursts into.
kmModel sgGruntModel(void);
kmModel sgWalkerChunkModel(void);
// A Doganboy (type 207): its root, head, hand and muzzle "DBOY1SHOTBOOM",
// its shot's key 12 and its throw's key.
kmModel sgDoganboyModel(void);
