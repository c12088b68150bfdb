// Models for the objects of the game's kinds, for tests and the sample
// game: named slots made of boxes in one flat colour, animations by id, and
// custom-key tracks that fire their values at given times. The writer turns
// the description into a model through tools/modwrite.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/modwrite.h"

struct kmColour {
  float r = 1, g = 1, b = 1;
};

struct kmSlot {
  std::string name;
  std::vector<std::pair<mwVec, mwVec>> boxes;   // low and high corners, in the slot's own space
  mwVec at;            // where the slot sits in the model; boxes move with it
  int parent = -1;     // index of the parent slot
  bool solid = true;   // rays that only count solid slots meet it
  kmColour colour;
};

struct kmKey {
  float time;      // 0 to 1 through the animation
  int value;       // the custom key's value
  int slot = -1;   // the slot it names, -1 none
};

// Slots turned together about the model's X axis (each about its own
// origin): angles in radians at times 0 to 1, positive tips the top
// towards -Y (backwards for a model facing +Y).
struct kmTilt {
  std::vector<int> slots;
  std::vector<std::pair<float, float>> keys;   // time, angle
};

struct kmAnim {
  int32_t id = 0;
  float rate = 1;       // times through a second
  uint32_t style = 0;   // 0 loops, 1 plays once
  std::vector<kmKey> keys;
  kmTilt tilt;
};

struct kmModel {
  std::vector<kmSlot> slots;
  std::vector<kmAnim> anims;
};

// An animation by id, its rate and style, and its keys.
kmAnim kmAnimOf(int32_t id, float rate, uint32_t style, std::vector<kmKey> keys = {});
// A slot of one box.
kmSlot kmBox(const std::string& name, mwVec lo, mwVec hi, kmColour colour = {});
// A slot of no boxes at a point (a mount or a marker).
kmSlot kmPoint(const std::string& name, mwVec at);

// The model's first animation record is its rest pose, which has no id
// and puts the slots that sit away from the origin in their places; the
// described animations follow it under their own ids.
mwModel kmBuild(const kmModel& model);
std::vector<uint8_t> kmWrite(const kmModel& model);
// The slots' pop counts set from their parents (mwPopsFromParents); a model
// whose slots do not come parents first is the tool's own mistake and
// stops it, as the model would draw its slots out of place.
void kmSetPops(mwModel& model);
// A track that makes the slot visible as its animation starts.
mwTrack kmShowSlot(int slot);

// Kurt for tests and the sample: his slots ("KT_ROOT", "KT_TORSO", "KT_BUTT",
// "KT_HEAD", "KT_FORER", "KT_HANDL"), an animation of each id he plays
// (moves and idles loop; landing, throw, knockdown, death, ledge grab and
// damage play once), the throw key 1 in ANIM_THROW, key 12 in
// ANIM_KNOCKDOWN and key 13 in ANIM_DIE; his chute with "KT_CHUTEA" and
// ANIM_CLOSE.
kmModel kmKurt(void);
kmModel kmKurtChute(void);
