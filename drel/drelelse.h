// Calls of the start-up, the frame and the loading screen into game modules
// that live in their own units: menus and pointer, the scene graph with its
// rooms, levels and timer, the death sequence, pause and time dilation,
// the instant save (drelinstant.h), the health bar and the characters' HUDs.
#pragma once
#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drellevel.h"
#include "drel/drelinstant.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"

struct KLGOB;
struct KLSCENE;

void drelGuiInit(void);
void drelGuiShutdown(void);
void drelMenuUpdate(void);
void drelPointerUpdate(void);

void drelClearLevelChange(void);

void drelDeathInit(void);


void drelHealthBarDraw(void);
void drelKurtDrawHud(KLGOB* player);
void drelMaxDrawHud(KLGOB* player);
void drelDocDrawHud(KLGOB* player);
void drelHydeDrawHud(KLGOB* player);
