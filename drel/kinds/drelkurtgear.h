// Kurt's gear: his three guns and the shot, the items he uses (healing,
// throwables, the cloak, gun pick-ups), holding and throwing, the cloak,
// the pick-up of item objects he walks over, the black-hole abort, the HUD
// objects the scripts hand him and the numbers drawn over them. The steps
// his thinks call are declared with his class data (drel/kinds/drelkurt.h).
#pragma once
#include "drel/kinds/drelkurt.h"

// Ammunition is saved in 16 bits.
enum { DREL_KURT_AMMO_MAX = 32767 };

// The script functions. Anything that is not Kurt is left alone (0).
// 1 when the slot ran empty or no slot holds the type.
int drelKurtRemoveItem(KLGOB* kurt, int type, int count);
void drelKurtAbortBlackhole(KLGOB* kurt);
// Any of the five may be nil (stored as none). A shield gauge without a
// game record gets one: its class marks it as a HUD object of Kurt's.
void drelKurtSetGuiGobs(KLGOB* kurt, KLGOB* itemHud, KLGOB* sniperHud, KLGOB* scope, KLGOB* shieldGauge,
                        KLGOB* ammoPanel);

// Sets the blend mode of the texture of a slot of the object's model (the
// texture is shared by every object showing it); nothing without one.
void drelKurtSetSlotBlend(KLGOB* gob, int slot, int mode);
