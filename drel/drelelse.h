// Calls of the start-up, the frame and the loading screen into game modules
// that live in their own units: menus and pointer, the scene graph with its
// rooms, levels and timer, the death sequence, pause and time dilation,
// the instant save (drelinstant.h) and the health bar. The characters' HUDs
// are registered by their kinds (drelKindsHud).
#pragma once
#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drellevel.h"
#include "drel/drelinstant.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"

void drelGuiInit(void);
void drelGuiShutdown(void);
void drelMenuUpdate(void);
void drelPointerUpdate(void);

void drelDeathInit(void);

void drelHealthBarDraw(void);
