// Script-built menus and the mouse pointer. Scripts make menus of items
// (plain entries, sliders, check boxes, combo boxes, text boxes) and hang
// methods on them; while the game control shows a menu, the frame runs
// drelMenuUpdate on the current one, which draws it, reads the menu
// commands and the mouse and calls the methods (Highlight, Select, Inc,
// Dec, Clear on items, Update on the menu). Positions are screen fractions.
// Menus live until drelGuiShutdown; items until their menu is cleared. A
// script value of a menu or item that is gone reads as nil (drelBindRecord).
#pragma once
#include <cstdint>

#include "drel/drelmenu.h"
#include "zent/kllist.h"

struct klFont;

enum { DREL_JUSTIFY_LEFT = 0, DREL_JUSTIFY_RIGHT = 1, DREL_JUSTIFY_CENTER = 2 };
enum { DREL_MENU_TEXT_MAX = 63, DREL_COMBO_TEXT_MAX = 255 };
enum {
  DREL_WIDGET_NONE = 0, DREL_WIDGET_SLIDER = 1, DREL_WIDGET_CHECK = 2, DREL_WIDGET_COMBO = 3,
  DREL_WIDGET_TEXT = 4
};
// Item flags; bits 3 to 6 hold the widget kind.
enum { DREL_ITEM_MADE = 1, DREL_ITEM_ENABLED = 2, DREL_ITEM_CENTRED = 4, DREL_ITEM_WIDGET_SHIFT = 3 };
enum { DREL_ITEM_WIDGET_MASK = 0xf << DREL_ITEM_WIDGET_SHIFT };
// The three menu tones.
enum { DREL_MENU_SOUND_SELECT = 0, DREL_MENU_SOUND_BUTTON = 1, DREL_MENU_SOUND_BAR = 2, DREL_MENU_SOUNDS = 3 };

struct drelMenu {
  float x, y;
  int32_t highlighted;
  klList items;   // drelMenuItem*
  klFont* font;
  float scaleX, scaleY;
  float spacing;
  int32_t justify;
  int32_t frame;
  float boundsLeft, boundsTop, boundsWidth, boundsHeight;   // from x, y
  char16_t* title;   // or null
  float titleX, titleY;
  int32_t columns;
  int32_t titleCentred;
};

struct drelMenuItem {
  float x, y;   // from the menu's x, y
  float value;
  float step;
  float autoSelect;   // seconds left, 0 none
  int32_t column;     // -1 the whole width
  char* text;         // or null
  char16_t* textW;    // or null
  drelMenu* menu;
  klList choices;     // owned 8-bit strings
  char* boxText;      // or null
  float boxWidth;     // least widget width, 0 none
  float sponge;
  uint32_t flags;
};

// Script functions.
drelMenu* drelCreateMenu(float x, float y, float scaleX, float scaleY, float spacing, int justify, int frame,
                         int titleId);
void drelSetMenuTitle(drelMenu* menu, int titleId);
void drelMenuTitleDontStayInCenterPlease(drelMenu* menu);
drelMenuItem* drelCreateMenuItem(drelMenu* menu, const char* text);
drelMenuItem* drelCreateMenuItemW(drelMenu* menu, int stringId);
void drelSetMenuItemText(drelMenuItem* item, const char* text);
void drelSetMenuItemTextW(drelMenuItem* item, int stringId);
void drelMenuItemAddSlider(drelMenuItem* item, float step, float value);
void drelMenuItemAddCheckBox(drelMenuItem* item, float value);
void drelMenuItemAddComboBox(drelMenuItem* item);
void drelMenuItemAddComboString(drelMenuItem* item, const char* text);
void drelMenuItemAddComboStringW(drelMenuItem* item, int stringId);
void drelMenuItemAddTextBox(drelMenuItem* item, const char* text, float width);
void drelMenuItemSetWidgitValue(drelMenuItem* item, float value);
float drelMenuItemGetWidgitValue(drelMenuItem* item);   // 0 for none
void drelMenuItemSetAutoSelectTime(drelMenuItem* item, float seconds);
void drelMenuItemStayInCenterPlease(drelMenuItem* item);
void drelMenuItemSetSponge(drelMenuItem* item, float amount);
void drelMenuItemSetPosition(drelMenuItem* item, float x, float y);
void drelMenuItemCenterInMenu(drelMenuItem* item);
void drelMenuItemEnable(drelMenuItem* item, int on);
void drelMenuItemSetColumn(drelMenuItem* item, int column);
void drelMenuSetColumns(drelMenu* menu, int columns);
drelMenuItem* drelMenuGetItem(drelMenu* menu, int index);
void drelMenuSetHighlighted(drelMenu* menu, int index);
void drelSetCurrentMenu(drelMenu* menu, int highlightFirst);
void drelMenuSelect(int mouse);
void drelClearMenu(drelMenu* menu);
void drelShowMouse(int show, int centre);
void drelDumpMenuSounds(void);

void drelMenuLayout(drelMenu* menu);
drelMenu* drelGetCurrentMenu(void);
int drelMenuItemWidget(const drelMenuItem* item);
float drelMenuItemWidgetWidth(const drelMenuItem* item);
int drelMenuItemIsUnderMouse(const drelMenuItem* item, float mouseX, float mouseY);
// The value a slider dragged to mouse x takes.
float drelMenuSliderDragValue(const drelMenu* menu, float step, float mouseX);
// The pointer picture's cell (column, row) for a play mode, held or not.
void drelPointerCell(int playMode, int held, int* column, int* row);
// How often each tone has been played since start-up, for tests.
int drelMenuSoundPlays(int sound);
