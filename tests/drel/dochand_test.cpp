// The Doctor's hands on recorded input: holding and using, every row of
// drel/tables/doc_combinations.tsv from fixture hands, the lines of booze
// alone and of no row, the bowl, a missing required item, the Molotov and
// the lighter, pop, the ladder, a throw from a wall, the leaf blower and
// the used-up held object.
#include <gtest/gtest.h>

#include "docfix.h"
#include "drel/kinds/drelblower.h"
#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelmove.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"

namespace {

class DocHand : public DocRig {
 protected:
  // The row's animation runs out (or none was asked for).
  void finishAnimation(int animation) {
    if (animation == -1) return;
    ASSERT_TRUE(klAnimIsPlaying(doc, animation)) << animation;
    for (int f = 0; f < 60 && klAnimIsPlaying(doc, animation); f++) step();
  }
  // What a list holds of a type after one was used: unlimited stays so.
  static int left(int type, bool used) { return drelItemClassOf(type)->count < 0 ? -1 : used ? 0 : 1; }
  int itemType(const std::string& cell) {
    if (cell == "0") return 0;
    if (isdigit((unsigned char)cell[0])) return std::stoi(cell);
    for (auto& row : tableRows("drel/tables/script_constants.tsv"))
      if (row[1] == cell) return std::stoi(row[2]);
    ADD_FAILURE() << cell;
    return 0;
  }
};

TEST_F(DocHand, UsingAHandTakesItsItemInHandThenUsesItAlone) {
  start();
  drelDocGiveItem(doc, OBJ_LOAF, 1);
  takeInHand(1, OBJ_LOAF);
  EXPECT_EQ(drelDocGetHeldItem(doc, 1), OBJ_LOAF);
  KLGOB* held = klGobFromHandle(d->held[1]);
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->name, "docitem1");
  EXPECT_TRUE(klAnimIsPlaying(held, ANIM_HELD));
  EXPECT_TRUE(klAnimIsPlaying(doc, ANIM_ACTION02));
  // One mark per list.
  EXPECT_TRUE(drelInventoryIsMarked(&d->hands[1], 1));
  EXPECT_FALSE(drelInventoryIsMarked(&d->hands[1], 0));
  // The empty hand empties it again.
  drelInventorySelect(&d->hands[1], 0);
  drelDocUseHand(doc, 1);
  EXPECT_EQ(drelDocGetHeldItem(doc, 1), 0);
  EXPECT_TRUE(drelInventoryIsMarked(&d->hands[1], 0));
  EXPECT_FALSE(drelInventoryIsMarked(&d->hands[1], 1));

  // Pop in hand, used again: drunk, 50 more capped at 60, also from above.
  for (int before : {30, 80}) {
    SCOPED_TRACE(before);
    doc->record->hitPoints = (int16_t)before;
    drelDocGiveItem(doc, OBJ_POP, 1);
    takeInHand(1, OBJ_POP);
    drelDocUseHand(doc, 1);
    EXPECT_EQ(hp(), 60);
    finishAnimation(ANIM_ACTION00);
    step(2);
    EXPECT_EQ(count(OBJ_POP), 0);
    EXPECT_EQ(drelDocGetHeldItem(doc, 1), 0);
  }
}

// Every row from fixture hands: what the lists lose, what is made, launched
// or thrown, the line, the animations.
TEST_F(DocHand, EveryCombinationRow) {
  for (auto& row : tableRows("drel/tables/doc_combinations.tsv")) {
    const int first = itemType(row[0]), second = itemType(row[1]), required = itemType(row[2]);
    const int result = itemType(row[3]), kind = std::stoi(row[4]), animation = std::stoi(row[5]);
    const int message = std::stoi(row[7]), flags = std::stoi(row[9]);
    SCOPED_TRACE(row[0] + " + " + row[1]);
    if (kind == 4 || (kind == 2 && second == OBJ_PLUTONIUM)) continue;   // tested on their own
    start();
    if (required) drelDocGiveItem(doc, required, 1);
    hold(first, second);
    const int hitpoints = 30;
    doc->record->hitPoints = hitpoints;
    drelDialogClearAll();
    tap({first && second ? COM_INVCOMBINE : first ? COM_DOCINVENLEFT : COM_DOCINVENRIGHT});
    EXPECT_EQ(d->combination == nullptr, animation == -1);
    EXPECT_EQ(d->itemsAllowed, animation == -1);
    finishAnimation(animation);
    if (kind == 3) finishAnimation(ANIM_THROW);
    step(2);
    EXPECT_EQ(d->combination, nullptr);
    EXPECT_TRUE(d->itemsAllowed);
    if (first) {
      EXPECT_EQ(count(first), left(first, flags & 1));
    }
    if (second) {
      EXPECT_EQ(count(second), left(second, flags & 2));
    }
    EXPECT_EQ(line(), message);
    switch (kind) {
      case 0:
        EXPECT_EQ(count(result), 1) << result;
        break;
      case 1:
      case 3:
        EXPECT_FALSE(ofType(result).empty()) << result;
        break;
      case 2:
        EXPECT_EQ(hp(), second == OBJ_POP ? 60 : hitpoints);
        break;
      case 5:
        EXPECT_TRUE(drelDocIsLighterOn(doc));
        break;
      case 6:
        EXPECT_FALSE(ofType(result).empty());
        EXPECT_EQ(hp(), hitpoints - 10);
        break;
      default:
        break;
    }
    klGobDelete(doc);
    klSceneReset(scene);
    drelDeathReset();
  }
}

TEST_F(DocHand, LinesOfBoozeAloneAndOfNoRow) {
  start();
  hold(OBJ_BOOZE, OBJ_LOAF);
  drelDocCombine(doc, 1);
  EXPECT_EQ(line(), 586);
  EXPECT_EQ(count(OBJ_BOOZE), 1);
  EXPECT_EQ(drelDocGetHeldItem(doc, 0), OBJ_BOOZE);
  const struct {
    double r;
    int line;
  } cases[] = {{0.1, 390}, {0.3, 391}, {0.6, 392}, {0.9, 393}};
  for (const auto& c : cases) {
    drelDialogClearAll();
    ztRandQueue(&c.r, 1);
    drelDocCombine(doc, 3);
    EXPECT_EQ(line(), c.line) << c.r;
  }
  EXPECT_EQ(count(OBJ_BOOZE), 1);
  EXPECT_EQ(count(OBJ_LOAF), -1);
}

TEST_F(DocHand, BowlAndAMissingRequiredItemTakeNothing) {
  start();
  drelDocGiveItem(doc, OBJ_POP, 1);
  takeInHand(1, OBJ_POP);
  drelDocSetBowl(doc, 1);
  doc->record->hitPoints = 30;
  drelDocCombine(doc, 2);
  EXPECT_EQ(hp(), 30);
  EXPECT_EQ(count(OBJ_POP), 1);
  EXPECT_TRUE(d->itemsAllowed);

  hold(OBJ_HANDDRYER, OBJ_PIPES);
  drelDocCombine(doc, 3);
  EXPECT_EQ(line(), 317);
  EXPECT_EQ(count(OBJ_HANDDRYER), 1);
  EXPECT_EQ(count(OBJ_PIPES), 1);
  // Unlimited duct tape counts as there.
  drelDocGiveItem(doc, OBJ_DUCTTAPE, -1);
  EXPECT_EQ(drelDocHasItem(doc, OBJ_DUCTTAPE), 1);
}

TEST_F(DocHand, MolotovLightsTheLighterThrowsAndPutsItOut) {
  start();
  hold(OBJ_MOLOTOVITEM, OBJ_LIGHTER);
  drelDocCombine(doc, 3);
  EXPECT_TRUE(drelDocIsLighterOn(doc));
  finishAnimation(ANIM_ACTION04);
  EXPECT_FALSE(drelDocIsLighterOn(doc));
  EXPECT_TRUE(klAnimIsPlaying(doc, ANIM_THROW));
  EXPECT_EQ(d->pendingProjectile, OBJ_MOLOTOV);
  for (int f = 0; f < 60 && ofType(OBJ_MOLOTOV).empty(); f++) step();
  EXPECT_EQ(ofType(OBJ_MOLOTOV).size(), 1u);
  EXPECT_EQ(count(OBJ_MOLOTOVITEM), 0);
}

// The lighter alone: lit for 8 s, then 1 hitpoint and 2 s before it lights.
TEST_F(DocHand, LighterBurnsEightSecondsThenCoolsTwo) {
  start();
  hold(0, OBJ_LIGHTER);
  drelDocCombine(doc, 2);
  ASSERT_TRUE(drelDocIsLighterOn(doc));
  step(479);
  EXPECT_TRUE(drelDocIsLighterOn(doc));
  EXPECT_EQ(hp(), 60);
  step(1);
  EXPECT_FALSE(drelDocIsLighterOn(doc));
  EXPECT_EQ(hp(), 59);
  EXPECT_FLOAT_EQ(d->lighterCooldown, 2.0f);
  drelDocCombine(doc, 2);
  EXPECT_FALSE(drelDocIsLighterOn(doc));
  step(121);
  drelDocCombine(doc, 2);
  EXPECT_TRUE(drelDocIsLighterOn(doc));
}

TEST_F(DocHand, LadderAtASpotNearerThanOne) {
  for (float distance : {0.99f, 1.0f}) {
    SCOPED_TRACE(distance);
    start();
    KLGOB* spot = make("spot", OBJ_LADDERSPOT, "apple");
    spot->position = {distance, 0, doc->position.z};
    step();
    hold(0, OBJ_LADDER);
    drelDocCombine(doc, 2);
    KLGOB* ladder = klGobFromHandle(d->ladder);
    const bool climbs = distance < 1.0f;
    EXPECT_EQ(!klGobIsStasis(ladder), climbs);
    EXPECT_EQ(doc->parent == ladder->handle, climbs);
    if (climbs) {
      EXPECT_TRUE(klAnimIsPlaying(doc, ANIM_ACTION25));
      EXPECT_FALSE(d->itemsAllowed);
      for (int f = 0; f < 60 && !d->itemsAllowed; f++) step();
      EXPECT_TRUE(d->itemsAllowed);
      EXPECT_TRUE(klGobIsStasis(ladder));
      EXPECT_EQ(doc->parent, KLGOB_NONE);
      fvector apart = doc->position;
      VectorSub(&apart, &spot->position);
      EXPECT_NEAR(VectorLength(&apart), 10, 0.1f);
    }
    klGobDelete(doc);
    klSceneReset(scene);
  }
}

// The ladder's camera search: every camera under it listens, and the state
// is that of the last child (searching again each frame while it is 1).
TEST_F(DocHand, LadderCameraSearchEndsWithTheLastChild) {
  struct Case {
    const char* what;
    std::vector<bool> cameras;   // the ladder's children, with a camera or not
    int state;
  } cases[] = {
      {"two cameras", {true, true}, DREL_DOC_LADDER_FOUND},
      {"a camera, then a child without", {true, false}, DREL_DOC_LADDER_SEARCHING},
      {"a child without, then a camera", {false, true}, DREL_DOC_LADDER_FOUND},
      {"no children", {}, DREL_DOC_LADDER_SEARCHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    KLGOB* spot = make("spot", OBJ_LADDERSPOT, "apple");
    spot->position = {0.5f, 0, doc->position.z};
    KLGOB* ladder = klGobFromHandle(d->ladder);
    ASSERT_NE(ladder, nullptr);
    std::vector<KLGOB*> children;
    for (bool camera : c.cameras) {
      KLGOB* child = make("rung", 520, "apple");
      klGobAttach(scene, ladder, child, -1);
      if (camera) child->camera = klGobGCCreate();
      children.push_back(child);
    }
    step();
    hold(0, OBJ_LADDER);
    drelDocCombine(doc, 2);
    ASSERT_EQ(doc->parent, ladder->handle);
    EXPECT_EQ(d->ladderCamera, c.state);
    for (KLGOB* child : children) EXPECT_EQ(klGobGCIsListener(child), child->camera != nullptr);
    step();
    if (c.state == DREL_DOC_LADDER_SEARCHING) {
      EXPECT_EQ(d->ladderCamera, DREL_DOC_LADDER_SEARCHING);
    }
    klGobDelete(doc);
    klSceneReset(scene);
  }
}

// A toast launched with his left palm inside a wall starts at his centre.
TEST_F(DocHand, ThrowFromAWallStartsAtHisCentre) {
  std::vector<mwBspNode> tree(2);
  tree[0].front = 1;
  tree[1] = {1, 0, 0, 0.1f, -1, -1};   // a wall at x = -0.1
  putModel("wall", mwWriteModel(mwTreeWorld("wall", tree)));
  klGobGMGetModel(make("wall", 624, "wall"));
  start({0.2f, 0, 0.05f});
  step(3);
  hold(OBJ_TOASTER, OBJ_LOAF);
  drelDocCombine(doc, 3);
  finishAnimation(ANIM_ACTION15);
  const fvector centre = {doc->position.x, doc->position.y, doc->position.z + 0.95f};
  d->throwPending = 1;
  drelDocThrowStep(doc);
  std::vector<KLGOB*> toast = ofType(OBJ_TOAST);
  ASSERT_EQ(toast.size(), 1u);
  EXPECT_NEAR(toast[0]->position.x, centre.x, 0.2f);
  EXPECT_GT(toast[0]->position.x, -0.1f);
}

TEST_F(DocHand, LeafBlowerOutPushesPutAwayAndSpent) {
  start();
  drelDocGiveItem(doc, OBJ_LEAFBLOWER, 1);
  takeInHand(0, OBJ_LEAFBLOWER);
  KLGOB* blower = klGobFromHandle(d->leafBlower);
  KLGOB* stream = klGobFromHandle(d->stream);
  ASSERT_NE(blower, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(blower->name, "docleafblower");
  EXPECT_EQ(drelGobClassId(blower), GOBCLASS_DOCBLOWER);
  EXPECT_EQ(drelGetGobType(stream), OBJ_BLOWERCYLINDER);
  EXPECT_FALSE(drelInventoryIsVisible(&d->hands[0]));
  EXPECT_FLOAT_EQ(doc->physics->minClimb, -1);
  EXPECT_TRUE(drelDocIsLeafBlower(doc, blower));
  EXPECT_FALSE(drelDocIsLeafBlower(doc, stream));
  // The stream blows while shoot is held, and leaves him alone.
  press({COM_SHOOT});
  step();
  EXPECT_TRUE(drelBlowerIsEnabled(stream));
  fvector force;
  drelBlowerForceField(stream, doc, &force);
  EXPECT_TRUE(VectorIsZero(&force));
  // A box of physics in the stream (along the blower's Z) is pushed.
  KLGOB* box = make("box", 520, "apple");
  drelGobMakePhysics(box);
  box->position = stream->position;
  box->position.z += 3;
  drelBlowerForceField(stream, box, &force);
  EXPECT_GT(VectorLength(&force), 0);
  release({COM_SHOOT});
  step();
  EXPECT_FALSE(drelBlowerIsEnabled(stream));
  // A list command puts it away.
  tap({COM_DOCINVUP});
  EXPECT_EQ(d->leafBlower, KLGOB_NONE);
  EXPECT_TRUE(drelInventoryIsVisible(&d->hands[0]));
  EXPECT_FLOAT_EQ(doc->physics->minClimb, 1.8f);
  step();
  // Spent: its dying animation, then the pipes.
  takeInHand(0, OBJ_LEAFBLOWER);
  ASSERT_NE(d->leafBlower, KLGOB_NONE);
  drelDocRemoveItem(doc, OBJ_LEAFBLOWER, 1);
  EXPECT_EQ(d->blowerLock, 1);
  for (int f = 0; f < 60 && d->leafBlower != KLGOB_NONE; f++) step();
  EXPECT_EQ(d->leafBlower, KLGOB_NONE);
  EXPECT_EQ(count(OBJ_PIPES), 1);
  EXPECT_EQ(count(OBJ_LEAFBLOWER), 0);
}

// A used-up right item with a use animation plays it as class 31 and goes.
TEST_F(DocHand, UsedUpHeldObjectGoesAfterItsUseAnimation) {
  start();
  hold(0, OBJ_PLUTONIUM);
  KLGOB* held = klGobFromHandle(d->held[1]);
  ASSERT_NE(held, nullptr);
  drelDocCombine(doc, 2);
  finishAnimation(ANIM_ACTION00);
  EXPECT_EQ(drelGobClassId(held), GOBCLASS_DOCITEMFX);
  EXPECT_TRUE(klAnimIsPlaying(held, ANIM_USE));
  EXPECT_EQ(count(OBJ_PLUTONIUM), 0);
  for (int f = 0; f < 60 && !(held->flags & KLGOB_DELETED); f++) step();
  EXPECT_TRUE(held->flags & KLGOB_DELETED);
}

}  // namespace
