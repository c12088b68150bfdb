// Kurt's rig for the chute and sniper mode: his kind model on a floor, the
// default camera, the scope and shield gauge in the GUI scene, projectile
// models with a "camera" slot, and Kurt as the player of modes 1 and 4 at
// 1/60 s a frame.
#pragma once
#include <initializer_list>
#include <string>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/drelkinds.h"
#include "drel/drelmove.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/dreloptions.h"
#include "drel/kinds/drelplayer.h"
#include "drel/kinds/drelsniper.h"
#include "itemfix.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "zent/zttime.h"

class SniperRig : public ItemRig {
 protected:
  static constexpr float kDt = 1.0f / 60;
  KLGOB* kurt = nullptr;
  KLGOB* camera = nullptr;
  KLGOB* scope = nullptr;
  KLGOB* gauge = nullptr;
  KLGOB* hud = nullptr;
  drelKurtData* d = nullptr;

  void SetUp() override {
    drelLuaUseGamePackage();   // the script rows through the host
    ItemRig::SetUp();
    drelDialogInit();
    klInitControl(150, 10);
    klEnableControl();
    ztSetDeltaT(kDt);
    drelSetTurnSensitivity(0.5f);   // a turn factor of 1.1
    drelDeathReset();
    kmModel k = kmKurt();
    k.anims.push_back(kmAnimOf(ANIM_ACTION00, 1, 0));
    putModel("kurt", kmWrite(k));
    putModel("chute", kmWrite(kmKurtChute()));
    kmModel box;
    box.slots = {kmBox("body", {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.4f})};
    box.anims = {kmAnimOf(ANIM_HELD, 1, 0)};
    for (const char* m : {"chaingun", "schaingun", "fballgun", "ricochet"}) putModel(m, kmWrite(box));
    kmModel shot;
    shot.slots = {kmBox("body", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}), kmPoint("camera", {0, -0.5f, 0.2f})};
    for (const char* m : {"sniperbullet", "snipergrenade", "sniperhoming", "snipermortar", "sniperbounce"})
      putModel(m, kmWrite(shot));
    kmModel gui;
    gui.slots = {kmPoint("mount", {0, 0, 0})};
    for (int id = ANIM_ACTION00; id <= ANIM_ACTION04; id++) gui.anims.push_back(kmAnimOf(id, 2, 1));
    gui.anims.push_back(kmAnimOf(ANIM_SHOOT, 2, 1));
    putModel("scope", kmWrite(gui));
    std::vector<mwBspNode> tree(1);
    putModel("floor", mwWriteModel(mwTreeWorld("floor", tree, 20)));
    klGobGMGetModel(make("floor", 624, "floor"));
    camera = make("camera", 110);
    kurt = make("kurt", OBJ_KURT);
    ASSERT_NE(kurt, nullptr);
    kurt->position = {0, 0, 0.05f};
    scope = guiObject("scope");
    gauge = guiObject("scope");
    hud = guiObject("hud");
    drelKurtSetGuiGobs(kurt, nullptr, hud, scope, gauge, nullptr);
    drelSetPlayModeGobs(PLAYMODE_KURT, kurt, nullptr);
    drelSetPlayModeGobs(PLAYMODE_SNIPER, kurt, nullptr);
    drelApplyPlayMode(PLAYMODE_KURT);
    drelEnablePlayerControl();
    step(30);   // landed, the first think's sniper bullets given
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    release({COM_CHUTE, COM_SMTOGGLE, COM_SMSHOOT, COM_SMSTRAFELEFT, COM_SMSTRAFERIGHT, COM_SMZOOMIN, COM_SMZOOMOUT,
             COM_TURNLEFT, COM_TURNRIGHT, COM_INVNEXT, COM_INVPREV});
    drelDeathReset();
    klFreeControl();
    klSceneReset(scene);
    klSceneReset(gui);
    ItemRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }

  // The game's frame: the pending play mode, the ground probe, the update.
  void step(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      drelApplyPendingPlayMode();
      frame(true);
      klSceneBuildLists(gui);
      klSceneUpdate(gui);
      d = drelKurtDataOf(kurt);
    }
  }
  void tap(std::initializer_list<int> commands) {
    press(commands);
    step();
    release(commands);
  }
  // Sniper mode entered and applied.
  void enterSniper() {
    tap({COM_SMTOGGLE});
    step();
    ASSERT_EQ(drelGetPlayMode(), PLAYMODE_SNIPER);
  }
  klCamera* cam() { return camera->camera; }
  KLGOB* sniperCamera() { return klGobFromHandle(d->sniperCamera); }
};
