/*
 * Plays the second hall of level 1 as a scripted player. toTheSecondHall starts a new game on
 * level 0 and then level 1, walks past the table, takes the super chaingun, waits while the door
 * is locked and walks into the hall. fight then runs frame by frame: each frame it updates Run and
 * picks one deed in priority order. The choices are a near walker, any walker once all three
 * crates are broken, the first unbroken crate, and finally the next tour point. Each deed is
 * queued and acted on hand.late frames later, with its heading skewed by the current aim error.
 */
#include "hallfight.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drellua.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klcommand.h"
#include "kelm/klquat.h"

namespace {

// Distance in the floor plane only, so height never counts in the reach and nearest-foe tests; the
// shield goal checks z on its own.
float flat(const fvector& a, const fvector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Degrees to radians, for Hand::aimError.
constexpr float kDegree = 0.017453292f;

}  // namespace

// Needs walker data, so a gob of any other kind never counts as standing; a walker not yet marked
// dead but at zero hit points does not count either.
bool HallFight::standing(KLGOB* g) {
  drelWalkerData* w = drelWalkerDataOf(g);
  return w && !w->dead && g->record->hitPoints > 0;
}

// Without Kurt's data for the player nothing is pressed and nothing is checked.
void HallFight::takeTheChaingun() {
  if (drelKurtData* d = drelKurtDataOf(named("player"))) {
    // A step is a tap: the key let go before the next.
    for (int i = 0; i < 8 && drelInventoryTypeAt(&d->items, d->items.current) != OBJ_SUPERCHAINGUN; i++) {
      // Bounded at eight steps, so an inventory without the gun stops here and the check below
      // fails instead of looping forever.
      press(klGetCommandBinding(COM_INVNEXT));
      frames(1);
    }
    press(klGetCommandBinding(COM_INVENABLE));
    frames(1);
    EXPECT_EQ(d->gun, DREL_KURT_GUN_SUPER);
  }
}

// Each level is awaited before the next new game starts, and the hall is entered only once the
// door has stopped being locked or the wait of 30 × 30 frames has run out.
void HallFight::toTheSecondHall() {
  drelLuaDoString("drelNewGame(0, 0)");
  EXPECT_TRUE(untilLevel(0, 30));
  drelLuaDoString("drelNewGame(1, 0)");
  EXPECT_TRUE(untilLevel(1, 30));
  frames(30);
  EXPECT_TRUE(walk(kPastTheTable));
  takeTheChaingun();
  EXPECT_TRUE(walk({{0, 7, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  frames(30);
  EXPECT_TRUE(walk({{0, 13, 0}}));
}

void HallFight::fight(Run& r, int until, const Hand& hand) {
  const int forward = klGetCommandBinding(COM_FORWARD), shoot = klGetCommandBinding(COM_SHOOT),
            jump = klGetCommandBinding(COM_JUMP);
  const fvector fan = {-3.5f, 20, 0}, lava = {-5.5f, 35.5f, 0}, ledge = {5, 32, 0}, below = {5, 28.5f, 0},
                out = {-2, 40, 0};
  // What he means to do in a frame: face a heading with these keys held.
  struct Deed {
    float yaw;
    std::vector<int> keys;
  };
  // A first-in, first-out queue of deeds. Each step pushes one and pops the oldest only while more
  // than hand.late are queued. With late = 3, the deed meant in frame n is done in frame n + 3,
  // and the first three frames carry no keys.
  std::deque<Deed> meant;
  // Seeded from the hand, so a run with the same Hand repeats exactly.
  std::mt19937 rng(hand.seed);
  // Radians, kept between redraws so the skew stays steady for half a second.
  float error = 0;
  // One frame: the deed meant hand.late frames ago done (Kurt turned, the
  // keys held); none while the first ones are still on their way.
  auto step = [&](KLGOB* kurt, const fvector& to, std::initializer_list<int> keys) {
    // A redraw every half second's worth of frames; at a frameUs of 33333 that is every 15th
    // frame. The max keeps the modulus at least 1 when a frame lasts longer than half a second.
    if (hand.aimError > 0 && r.frames % std::max(1, (int)(500000 / frameUs)) == 0) {
      std::uniform_real_distribution<float> size(hand.aimError / 3, hand.aimError);
      // The size is drawn between a third of aimError and all of it, and the sign is taken from
      // the low bit of a further draw.
      error = size(rng) * (rng() & 1 ? 1 : -1) * kDegree;
    }
    // The heading is taken from where Kurt is now but applied only when the deed leaves the queue.
    meant.push_back({HeadingTo(&kurt->position, &to) + error, keys});
    Recording frame;
    if ((int)meant.size() > hand.late) {
      const Deed d = meant.front();
      meant.pop_front();
      // Turns by the difference from his current yaw, which sets the heading outright rather than
      // adding to it.
      QuatRotateZ(&kurt->orientation, d.yaw - QuatYaw(&kurt->orientation));
      for (int k : d.keys) frame.event(k, 1.0f);
    }
    // A frame is recorded and played even when no deed is due, so the time keeps moving during the
    // delay.
    frame.frame(frameUs / 1e6f);
    ASSERT_TRUE(play(frame));
    frames(1);
  };
  // Read before this frame's checks, so wonBeforeNorth reports what the script held in the frame
  // before level 2 started.
  bool won = false;
  for (; r.frames < until; r.frames++) {
    if (number("Level.number") == 2) {
      r.reached[kNorth] = true;
      r.wonBeforeNorth = won;
      break;
    }
    won = number("Save.hallWon") == 1;
    KLGOB* kurt = named("player");
    // Ends the run on death; r.hp keeps the last value above zero.
    if (!kurt || drelGetHitpoints(kurt) <= 0) break;
    r.hp = drelGetHitpoints(kurt);
    KLGOB* foe = nullptr;
    int up = 0;
    for (int type : {OBJ_GRUNT, OBJ_DOGANBOY})
      for (KLGOB* g : ofType(type)) {
        if (!standing(g)) continue;
        up++;
        if (!foe || flat(g->position, kurt->position) < flat(foe->position, kurt->position)) foe = g;
      }
    r.standingAtExit = up;
    r.gruntsDown = true;
    for (const char* name : {"grunt1", "grunt2"})
      if (KLGOB* g = named(name); g && standing(g)) r.gruntsDown = false;
    KLGOB* crate = nullptr;
    for (const char* name : {"crate1", "crate2", "crate3"})
      if (KLGOB* c = named(name); c && !crate && c->record->hitPoints > 0) crate = c;
    // Counts as reached when no named crate with hit points is left, including when none was ever
    // found.
    r.reached[kCrates] = !crate;
    r.cratesBroken = (int)number("Save.cratesBroken");
    // Priority runs from a foe within 30, to any foe after three crates, to crates, and then to
    // the tour. Each branch plays exactly one step and moves on to the next frame.
    if (foe && flat(foe->position, kurt->position) < 30) {
      step(kurt, foe->position, {shoot});
      continue;
    }
    if (foe && r.cratesBroken == 3) {   // one thrown far off (the fan's stream): after it
      step(kurt, foe->position, {forward, shoot});
      continue;
    }
    if (crate) {   // looking down a little, from near enough
      // The look-down key is held only once per run, for five frames.
      if (!r.lookedDown) hold({klGetCommandBinding(COM_LOOKDOWN)}, 5);
      r.lookedDown = true;
      if (flat(crate->position, kurt->position) > 4) step(kurt, crate->position, {forward, shoot});
      else step(kurt, crate->position, {shoot});
      continue;
    }
    const fvector at = kurt->position;
    // Tour goals are latched: once reached they stay reached even after he leaves the spot.
    r.reached[kFan] = r.reached[kFan] || flat(at, fan) < 1;
    r.reached[kLava] = r.reached[kLava] || flat(at, lava) < 1;
    // The height test tells the platform's top from the floor below it, which lies within the same
    // flat distance.
    r.reached[kShield] = r.reached[kShield] || (flat(at, ledge) < 1.5f && at.z > 1.5f);
    if (!hand.tour) {
      step(kurt, out, {forward});
    } else if (!r.reached[kFan]) {
      step(kurt, fan, {forward});
    } else if (!r.reached[kLava]) {
      step(kurt, lava, {forward});
    } else if (!r.reached[kShield]) {
      // Below the platform, then up onto it: a jump when the edge holds him.
      if (flat(at, below) > 0.5f && at.y < below.y) {
        step(kurt, below, {forward});
      } else {
        // Counts frames spent near the ledge and resets when he is farther than 2.5. The jump
        // comes on counts 10, 30, 50 and so on, so a jump that fails is tried again every 20
        // frames.
        r.against = flat(at, ledge) < 2.5f ? r.against + 1 : 0;
        step(kurt, ledge, r.against % 20 == 10 ? std::initializer_list<int>{forward, jump}
                                                : std::initializer_list<int>{forward});
      }
    } else {
      step(kurt, out, {forward});
    }
  }
}
