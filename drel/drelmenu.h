// The menus and the mouse pointer: their set-up and shutdown with the game,
// the current menu's update while the game control shows a menu, and the
// pointer's drawing while its flag is set.
#pragma once

void drelGuiInit(void);
void drelGuiShutdown(void);
void drelMenuUpdate(void);
// The current menu drawn as the update draws it, taking no input and
// running none of its methods (a picture of the frame, the save's thumbnail).
void drelMenuDraw(void);
void drelPointerUpdate(void);
