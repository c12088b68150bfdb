/*
 * Runs the menus that scripts build. It allocates menus and items, lays them out, draws them with
 * their widgets, and turns mouse moves and menu commands into highlight changes, widget steps and
 * calls of the items' script methods. All shared state sits in the one GuiState G: the list of
 * menus, the current menu, textures, sounds, the highlight pulse and the slider drag. drelGuiInit
 * finds the textures and command indices before any menu is used, and drelMenuUpdate is the
 * per-frame entry. A script method can clear or switch menus during a walk, so the walks check
 * G.current and G.clears after each call out and stop once either changes.
 */
#include "drel/drelgui.h"

#include <cmath>
#include <cstring>

#include "drel/drelbind.h"
#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelhealth.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "drel/drelstr.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgui.h"
#include "kelm/kltexture.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/zt2d.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/ztstr.h"
#include "zent/zttime.h"

namespace {

enum { TEX_FRAME_CORNER, TEX_FRAME_EDGE, TEX_WIDGETS, TEX_POINTER, TEX_HEALTH, TEXTURES };
const char* const kTextureNames[TEXTURES] = {"textbox2", "textbox1", "optionbox1", "pointer", "alienhealth"};
const char* const kSoundNames[DREL_MENU_SOUNDS] = {"option_select", "option_button", "option_bar"};

constexpr float kFrameBorder = 0.04f;
constexpr float kWidgetX = 0.02f, kSliderWidth = 0.15f, kKnobWidth = 0.02f;
constexpr float kDragLeft = 0.032f, kDragSpan = 0.126f;
constexpr float kPulseTop = 0.3f;

// The menu commands, by their names in the command table.
enum { CMD_UP, CMD_DOWN, CMD_CLEAR, CMD_RIGHT, CMD_LEFT, CMD_SLIDE, CMDS };
const char* const kCommandNames[CMDS] = {"COM_MENUUP",    "COM_MENUDOWN", "COM_MENUCLEAR",
                                         "COM_MENURIGHT", "COM_MENULEFT", "COM_MENUSLIDE"};

struct GuiState {
  // Every menu made, in order of creation; drelGuiShutdown frees them from the back.
  klList menus;
  // The one menu that drelMenuUpdate and drelMenuDraw work on, or null. freeMenu nulls it when it
  // frees that menu.
  drelMenu* current;
  ztResourceRecord* textures[TEXTURES];
  // The resource references; sounds holds the instances made from them, and releaseSounds gives
  // back both.
  ztResourceRecord* soundRecords[DREL_MENU_SOUNDS];
  ztSoundInstance* sounds[DREL_MENU_SOUNDS];
  // Set on the first load attempt even when some sounds are missing, so a missing file is not
  // searched for again before releaseSounds.
  int soundsLoaded;
  // Every play request per sound is counted, including those of a sound that failed to load;
  // drelMenuSoundPlays reads the counts.
  int plays[DREL_MENU_SOUNDS];
  // pulse swings between 0 and kPulseTop, moving pulseDirection per unit of ztGetDeltaT, and sizes
  // the highlighted item's glow.
  float pulse, pulseDirection;
  // Set when the mouse moves or the slide command is held, and cleared by any menu key or a menu
  // switch. Hovering moves the highlight only while it is set.
  int mouseMode;
  int dragging;   // index of the slider being dragged, -1 none
  float lastMouseX, lastMouseY;
  int clears;     // counts clears and frees, so a walk notices its items went
  // Indices into the command table, -1 when a name is not found there.
  int commands[CMDS];
};
GuiState G;

int widgetOf(const drelMenuItem* item) {
  return (int)((item->flags & DREL_ITEM_WIDGET_MASK) >> DREL_ITEM_WIDGET_SHIFT);
}

void setWidget(drelMenuItem* item, int kind) {
  item->flags = (item->flags & ~(uint32_t)DREL_ITEM_WIDGET_MASK) | ((uint32_t)kind << DREL_ITEM_WIDGET_SHIFT);
}

drelMenuItem* itemAt(const drelMenu* menu, int index) { return (drelMenuItem*)klListGet(&menu->items, index); }

float textWidth(const drelMenu* menu, const drelMenuItem* item) {
  if (!menu->font) return 0;
  // A wide text wins over a narrow one. Widths are font units scaled by the menu's scaleX.
  if (item->textW) return klFontTextWidthW(menu->font, item->textW) * menu->scaleX;
  if (item->text) return klFontTextWidth(menu->font, item->text) * menu->scaleX;
  return 0;
}

float titleWidth(const drelMenu* menu) {
  if (!menu->font || !menu->title) return 0;
  // Titles are drawn at 1.2 times the item scale, so their width is scaled alike.
  return klFontTextWidthW(menu->font, menu->title) * menu->scaleX * 1.2f;
}

float justified(int justify, float width) {
  // The left edge relative to the menu's x: right-justified text ends at x, and centred text
  // straddles it.
  if (justify == DREL_JUSTIFY_RIGHT) return -width;
  if (justify == DREL_JUSTIFY_CENTER) return -width / 2;
  return 0;
}

char16_t* stringText(int id, int tagged) {
  // The string is read into a stack buffer of DREL_MENU_TEXT_MAX + 1 units and copied to the heap;
  // the caller owns the copy.
  char16_t buffer[DREL_MENU_TEXT_MAX + 1];
  if (tagged) drelStringGetTagged(id, DREL_MENU_TEXT_MAX + 1, buffer, nullptr);
  else drelStringGetW(id, DREL_MENU_TEXT_MAX + 1, buffer, nullptr);
  return ztStrDupW(buffer, ZT_HERE);
}

void freeText(char** text) {
  ZT_FREE(*text);
  *text = nullptr;
}

void freeTextW(char16_t** text) {
  ZT_FREE(*text);
  *text = nullptr;
}

void freeChoices(drelMenuItem* item) {
  for (int i = 0; i < item->choices.count; i++) ZT_FREE((void*)klListGet(&item->choices, i));
  klListFree(&item->choices, ZT_HERE);
}

// A freed menu or item: its values read as nil from now on, and the script
// fields assigned to them go.
void forget(const void* record, int kind) {
  // The bound value is fetched before drelBindForget drops the binding; a record that was never
  // bound has nothing more to clear.
  void* value = drelBindValue(record, kind);
  drelBindForget(record);
  if (!value) return;
  drelScript([&] {
    // The value's entry in .tolua_mate is set to nil with raw access, dropping the fields that
    // scripts stored on it. Without that table nothing happens.
    lua_Object mate = lua_rawgetglobal(".tolua_mate");
    if (!lua_istable(mate)) return;
    lua_pushobject(mate);
    lua_pushuserdata(value);
    lua_pushnil();
    lua_rawsettable();
  });
}

// Runs the script method name of a menu or item when its field is not nil,
// with the record's value and then what push adds; in one script block.
template <class Push>
void callMethod(void* record, int kind, const char* type, const char* name, Push push) {
  void* value = drelBindValue(record, kind);
  if (!value) return;
  drelScript([&] {
    int tag = tolua_tag(type);
    tolua_pushusertype(value, tag);
    lua_pushstring(name);
    lua_Object method = lua_gettable();
    // A nil field means no method; any other value is called.
    if (lua_isnil(method)) return;
    // The value is pushed a second time because gettable consumed the first; this copy is the
    // method's self argument.
    tolua_pushusertype(value, tag);
    push();
    lua_callfunction(method);
  });
}

void callItem(drelMenuItem* item, const char* name) {
  callMethod(item, DREL_BIND_MENUITEM, "DRELMENUITEM", name, [] {});
}

void callItemValue(drelMenuItem* item, const char* name) {
  float value = item->value;
  callMethod(item, DREL_BIND_MENUITEM, "DRELMENUITEM", name, [&] { lua_pushnumber(value); });
}

void loadSounds(void) {
  if (G.soundsLoaded) return;
  // Flagged before loading, so a missing file is not searched for on every frame.
  G.soundsLoaded = 1;
  for (int i = 0; i < DREL_MENU_SOUNDS; i++) {
    ztResourceRecord* r = ztFindResource(kSoundNames[i], ".wav");
    if (!r) continue;
    auto* master = (ztSoundInstance*)ztGetResource(r);
    G.soundRecords[i] = r;
    // The resource reference is kept even when it yields no sound, so releaseSounds still gives it
    // back.
    if (!master) continue;
    G.sounds[i] = ztSndCreateInstance(master);
    ztSndSetVolume(G.sounds[i], 100);
    // The instances ignore pause, so the menus sound while the game is paused.
    ztSndSetIgnorePause(G.sounds[i], 1);
  }
}

void releaseSounds(void) {
  for (int i = 0; i < DREL_MENU_SOUNDS; i++) {
    if (G.sounds[i]) ztSndFree(G.sounds[i]);
    if (G.soundRecords[i]) ztReleaseResource(G.soundRecords[i]);
    G.sounds[i] = nullptr;
    G.soundRecords[i] = nullptr;
  }
  G.soundsLoaded = 0;
}

void playSound(int sound) {
  // Loads on demand, so a tone can play before the first menu update.
  loadSounds();
  G.plays[sound]++;
  ztSndPlay(G.sounds[sound], 0, 1, 0);
}

// The choice a combo box's value names, or -1: the value is a script's, so
// it is compared as a float before it becomes an index.
int comboIndex(const drelMenuItem* item) {
  const float v = item->value;
  // The in-range test is negated so that a NaN value also gives -1. With three choices, 2.7 gives
  // index 2.
  if (!(v >= 0.0f && v < (float)item->choices.count)) return -1;
  return (int)v;
}

// A combo box's next or previous choice; nothing without choices. An index
// out of range steps to the first (forward) or the last (back).
int stepCombo(drelMenuItem* item, int forward) {
  int n = item->choices.count;
  if (n == 0) return 0;
  int index = comboIndex(item);
  bool inRange = index >= 0;
  // With three choices, forward from 2 wraps to 0 and back from 0 wraps to 2. A value of -1 or 5
  // goes to 0 forward and to 2 back.
  if (forward) index = inRange ? (index + 1) % n : 0;
  else index = inRange ? (index + n - 1) % n : n - 1;
  item->value = (float)index;
  return 1;
}

// A slider's step up or down; the tone plays unless the value met a limit.
void stepSlider(drelMenuItem* item, int up) {
  float v = item->value + (up ? item->step : -item->step);
  // clamped marks a step past 0 or 1. With step 0.25, 0.9 up becomes 1 without the tone, and 0.75
  // up becomes 1 with it.
  bool clamped = v > 1.0f || v < 0.0f;
  if (v > 1.0f) v = 1.0f;
  if (v < 0.0f) v = 0.0f;
  bool moved = v != item->value;
  item->value = v;
  if (moved && !clamped) playSound(DREL_MENU_SOUND_BAR);
}

int slideHeld(void) {
  const klCommand* c = klGetCommand(G.commands[CMD_SLIDE]);
  // A null command reads as not held.
  return c && c->value != 0.0f;
}

drelMenuItem* newItem(drelMenu* menu) {
  if (!menu) return nullptr;
  auto* item = (drelMenuItem*)ZT_ALLOC(sizeof(drelMenuItem), "drelMenuItem");
  if (!item) return nullptr;
  memset(item, 0, sizeof *item);
  item->menu = menu;
  // Every item starts made and enabled with no widget; all other fields are zero.
  item->flags = DREL_ITEM_MADE | DREL_ITEM_ENABLED;
  return item;
}

void addItem(drelMenu* menu, drelMenuItem* item) {
  float w = textWidth(menu, item);
  item->x = justified(menu->justify, w);
  float y = 0;
  // The new item goes below the others: each one takes spacing plus scaleY plus its own sponge.
  // With spacing 0.02, scaleY 0.05 and two items without sponge, the third sits at y 0.14.
  for (int i = 0; i < menu->items.count; i++) y += menu->spacing + menu->scaleY + itemAt(menu, i)->sponge;
  item->y = y;
  // When the list cannot grow, the item and its texts are freed here, and callers see the failure
  // as an unchanged item count.
  if (klListAppend(&menu->items, (klListItem)item, ZT_HERE) < 0) {
    ZT_FREE(item->text);
    ZT_FREE(item->textW);
    ZT_FREE(item);
    return;
  }
  // Only an appended item is bound for scripts and laid out.
  drelBindKeep(item, DREL_BIND_MENUITEM);
  drelMenuLayout(menu);
}

void freeItem(drelMenuItem* item) {
  freeText(&item->text);
  freeTextW(&item->textW);
  freeChoices(item);
  freeText(&item->boxText);
  // The script binding is dropped after every string the item owns is freed, just before the item
  // itself goes.
  forget(item, DREL_BIND_MENUITEM);
  ZT_FREE(item);
}

void relayout(drelMenuItem* item) {
  if (item) drelMenuLayout(item->menu);
}

// The widget kind is set before relayout because the widget's width is part of the item's bounds.
void becomeWidget(drelMenuItem* item, int kind, float value, float step) {
  item->value = value;
  item->step = step;
  setWidget(item, kind);
  relayout(item);
}

void setColour(const float rgb[3], float alpha) { ztSetColor(rgb[0], rgb[1], rgb[2], alpha); }

void drawText(const drelMenu* menu, const drelMenuItem* item, float x, float y, float w, float h, float layer) {
  if (!menu->font) return;
  if (item->textW) klFontDrawTextW(menu->font, item->textW, x, y, w, h, layer);
  else if (item->text) klFontDrawText(menu->font, item->text, x, y, w, h, layer);
}

// A piece of the widget picture: its left half is the filled or checked
// state, its right half the empty one.
void drawWidgetPiece(float x, float y, float w, float h, int filled, float alpha) {
  ztSetColor(1, 1, 1, alpha);
  klTextureBind(G.textures[TEX_WIDGETS], -1);
  // s0 picks the left (filled) or the right (empty) half of the texture.
  float s0 = filled ? 0.0f : 0.5f;
  ztDrawScreenQuad(x, y + h, w, h, s0, 0, s0 + 0.5f, 1.0f, 0.02f, 0);
}

void drawWidget(const drelMenu* menu, const drelMenuItem* item, const float rgb[3], float alpha) {
  float x = menu->x + kWidgetX, y = menu->y + item->y, h = menu->scaleY;
  switch (widgetOf(item)) {
    case DREL_WIDGET_SLIDER: {
      // The filled part spans 8% to 92% of the slider: value 0 fills 0.012 of its 0.15 width, and
      // value 1 fills 0.138.
      float split = kSliderWidth * (item->value * 0.84f + 0.08f);
      drawWidgetPiece(x, y, split, h, 1, alpha);
      drawWidgetPiece(x + split, y, kSliderWidth - split, h, 0, alpha);
      klTextureBind(nullptr, -1);
      ztSetBlendMode(ZT_BLEND_ALPHA);
      setColour(rgb, alpha);
      // The knob is an untextured quad of width kKnobWidth centred on the split.
      ztDrawScreenQuad(x + split - kKnobWidth / 2, y + h, kKnobWidth, h, 0, 0, 0, 0, 0.025f, 0);
      break;
    }
    case DREL_WIDGET_CHECK:
      // Checked only for exactly 1.0; any other value shows the empty box.
      drawWidgetPiece(x, y, h, h, item->value == 1.0f, alpha);
      break;
    case DREL_WIDGET_COMBO: {
      int index = comboIndex(item);
      // A value that names no choice draws nothing.
      if (index < 0 || !menu->font) break;
      setColour(rgb, alpha);
      klFontDrawText(menu->font, (const char*)klListGet(&item->choices, index), x, y, menu->scaleX, h, 0.02f);
      break;
    }
    case DREL_WIDGET_TEXT:
      if (!item->boxText || !menu->font) break;
      setColour(rgb, alpha);
      klFontDrawText(menu->font, item->boxText, x, y, menu->scaleX, h, 0.02f);
      break;
    default:
      break;
  }
}

void drawItem(const drelMenu* menu, int index) {
  static const float kHighlit[3] = {1.0f, 0.7f, 0.3f}, kPlain[3] = {0.25f, 0.45f, 0.65f};
  const drelMenuItem* item = itemAt(menu, index);
  bool lit = index == menu->highlighted, enabled = item->flags & DREL_ITEM_ENABLED;
  float rgb[3], alpha = enabled ? 1.0f : 0.7f;
  // A disabled item is dimmed to 70% in both colour and alpha. The highlighted item takes the warm
  // colour.
  for (int i = 0; i < 3; i++) rgb[i] = (lit ? kHighlit : kPlain)[i] * (enabled ? 1.0f : 0.7f);
  float x = menu->x + item->x, y = menu->y + item->y, sx = menu->scaleX, sy = menu->scaleY;
  setColour(rgb, alpha);
  if (lit) {
    // A disabled highlighted item gets no pulse, so its glow layers stay at text size.
    float p = enabled ? G.pulse : 0;
    setColour(rgb, alpha * 0.15f);
    // Two larger faint copies behind the text form the glow. With pulse 0.3 the outer copy is 1.6
    // rows tall and offset by -0.3 rows, and the inner copy is 1.3 rows tall and offset by -0.15
    // rows.
    drawText(menu, item, x, y - p * sy, sx, (2 * p + 1) * sy, 0.01f);
    setColour(rgb, alpha * 0.3f);
    drawText(menu, item, x, y - p * sy / 2, sx, (p + 1) * sy, 0.015f);
    setColour(rgb, alpha);
  }
  drawText(menu, item, x, y, sx, sy, 0.02f);
  if (lit) {
    // Over the text in depth order, so drawn after it and blended.
    float h = (1 + 1.5f * (enabled ? G.pulse : 0)) * sy, top = y + sy / 2 - h / 2;
    // The bar spans the menu's bounds plus 0.024 on each side, centred on the row, and grows with
    // the pulse to 1.45 rows.
    klTextureBind(nullptr, -1);
    ztSetBlendMode(ZT_BLEND_ALPHA);
    setColour(rgb, 0.15f);
    ztDrawScreenQuad(menu->x + menu->boundsLeft - 0.024f, top + h, menu->boundsWidth + 0.048f, h, 0, 0, 0, 0, 0.05f,
                     0);
  }
  drawWidget(menu, item, rgb, alpha);
}

void drawMenu(const drelMenu* menu) {
  // The frame is drawn around the bounds from the last drelMenuLayout.
  if (menu->frame)
    klGuiDrawFrame(menu->x + menu->boundsLeft, menu->y + menu->boundsTop, menu->boundsWidth, menu->boundsHeight,
                   kFrameBorder, 0, 1.0f, G.textures[TEX_FRAME_CORNER], G.textures[TEX_FRAME_EDGE]);
  if (menu->title && menu->font) {
    ztSetColor(0.85f, 0.85f, 0.85f, 1.0f);
    klFontDrawTextW(menu->font, menu->title, menu->x + menu->titleX, menu->y + menu->titleY, menu->scaleX * 1.2f,
                    menu->scaleY * 1.2f, 0.02f);
  }
  for (int i = 0; i < menu->items.count; i++) drawItem(menu, i);
}

void stepPulse(float dt) {
  // With direction 1 and dt 0.1 the pulse climbs from 0 to 0.3 in three frames, is held at the top
  // and turns back.
  G.pulse += dt * G.pulseDirection;
  if (G.pulse > kPulseTop) {
    G.pulse = kPulseTop;
    G.pulseDirection = -G.pulseDirection;
  } else if (G.pulse < 0) {
    G.pulse = 0;
    G.pulseDirection = -G.pulseDirection;
  }
}

// True while the walk may go on: the menu is still current and no clear
// took items away under it.
bool unchanged(const drelMenu* menu, int clears) { return G.current == menu && G.clears == clears; }

void mouseStep(drelMenu* menu, int clears) {
  float mx = ztGetMouseX(), my = ztGetMouseY();
  float dx = mx - G.lastMouseX, dy = my - G.lastMouseY;
  // moved ignores jitter of 0.001 screen units or less.
  bool moved = std::sqrt(dx * dx + dy * dy) > 0.001f, held = slideHeld();
  // unchanged is checked on each pass because the Highlight and Inc methods called here can clear
  // or switch menus.
  for (int i = 0; i < menu->items.count && unchanged(menu, clears); i++) {
    drelMenuItem* item = itemAt(menu, i);
    if (drelControl.mousePointer && drelMenuItemIsUnderMouse(item, mx, my)) {
      // Over an item, a drag ends unless it is this item's drag and the slide command is still
      // held.
      if (!(G.dragging == i && held)) G.dragging = -1;
      if (moved || held) G.mouseMode = 1;
      if (G.mouseMode && menu->highlighted != i) {
        drelMenuSetHighlighted(menu, i);
        if (!unchanged(menu, clears)) return;
      }
      // A drag starts only when the press is inside the slider's span, from kWidgetX to kWidgetX +
      // kSliderWidth past the menu's x.
      if (widgetOf(item) == DREL_WIDGET_SLIDER && held && mx > menu->x + kWidgetX &&
          mx < menu->x + kWidgetX + kSliderWidth)
        G.dragging = i;
    }
    // A dragged slider follows the pointer even off its row until the drag ends, and each frame of
    // dragging calls Inc.
    if (G.dragging == i && widgetOf(item) == DREL_WIDGET_SLIDER) {
      item->value = drelMenuSliderDragValue(menu, item->step, mx);
      callItemValue(item, "Inc");
    }
  }
  // Kept for the next frame's movement test. The early return above skips this, so that frame
  // measures from the older position.
  G.lastMouseX = mx;
  G.lastMouseY = my;
}

int commandFired(int command) { return klGetCommandValue(command) != 0.0f; }

void keyStep(drelMenu* menu) {
  drelMenuItem* item = itemAt(menu, menu->highlighted);
  int command = CMD_UP;
  while (command <= CMD_LEFT && !commandFired(G.commands[command])) command++;
  if (command > CMD_LEFT) return;
  G.mouseMode = 0;
  // Up and down wrap through drelMenuSetHighlighted. The other commands need a highlighted item.
  if (command == CMD_UP) drelMenuSetHighlighted(menu, menu->highlighted - 1);
  else if (command == CMD_DOWN) drelMenuSetHighlighted(menu, menu->highlighted + 1);
  else if (!item) return;
  else if (command == CMD_CLEAR) callItem(item, "Clear");
  else {
    int forward = command == CMD_RIGHT;
    if (widgetOf(item) == DREL_WIDGET_SLIDER) stepSlider(item, forward);
    else if (widgetOf(item) == DREL_WIDGET_COMBO && stepCombo(item, forward)) playSound(DREL_MENU_SOUND_BAR);
    // Inc or Dec is called for every kind of item, even when a slider was already at its limit.
    callItemValue(item, forward ? "Inc" : "Dec");
  }
}

void autoSelectStep(drelMenu* menu, int clears, float dt) {
  for (int i = 0; i < menu->items.count && unchanged(menu, clears); i++) {
    drelMenuItem* item = itemAt(menu, i);
    // A timer at 0 or below is off. A running one counts down by dt and is set to 0 when it runs
    // out, so it fires once.
    if (item->autoSelect <= 0) continue;
    item->autoSelect -= dt;
    if (item->autoSelect > 0) continue;
    item->autoSelect = 0;
    drelMenuSetHighlighted(menu, i);
    // The select runs only if the Highlight method left this menu current with its items in place.
    if (unchanged(menu, clears)) drelMenuSelect(0);
  }
}

void freeMenu(drelMenu* menu) {
  // Clearing bumps G.clears, so any walk in progress over these items stops.
  drelClearMenu(menu);
  klListFree(&menu->items, ZT_HERE);
  ZT_FREE(menu->title);
  forget(menu, DREL_BIND_MENU);
  if (G.current == menu) G.current = nullptr;
  ZT_FREE(menu);
}

}  // namespace

void drelGuiInit(void) {
  G = GuiState{};
  for (int i = 0; i < TEXTURES; i++) G.textures[i] = klTextureFind(kTextureNames[i]);
  // Only the health texture gets a reference of its own here, which drelGuiShutdown gives back;
  // the other textures are used as found.
  if (G.textures[TEX_HEALTH]) ztGetResource(G.textures[TEX_HEALTH]);
  drelSetHealthBarTexture(G.textures[TEX_HEALTH]);
  G.pulseDirection = 1.0f;
  G.dragging = -1;
  for (int i = 0; i < CMDS; i++) {
    G.commands[i] = -1;
    // Each menu command is matched by name; the last match wins, and -1 stays when none matches.
    for (int n = 0; n < DREL_COMMAND_NAMES; n++)
      if (strcmp(drelCommandNames[n], kCommandNames[i]) == 0) G.commands[i] = n;
  }
}

void drelGuiShutdown(void) {
  // Menus are freed from the last one down; freeMenu also drops the current pointer when it frees
  // that menu.
  for (int i = G.menus.count; i-- > 0;) freeMenu((drelMenu*)klListGet(&G.menus, i));
  klListFree(&G.menus, ZT_HERE);
  G.current = nullptr;
  if (G.textures[TEX_HEALTH]) ztReleaseResource(G.textures[TEX_HEALTH]);
  // The health bar's texture is cleared only while it still points at this one.
  if (drelGetHealthBar()->texture == G.textures[TEX_HEALTH]) drelSetHealthBarTexture(nullptr);
  for (ztResourceRecord*& t : G.textures) t = nullptr;
  releaseSounds();
}

drelMenu* drelCreateMenu(float x, float y, float scaleX, float scaleY, float spacing, int justify, int frame,
                         int titleId) {
  auto* menu = (drelMenu*)ZT_ALLOC(sizeof(drelMenu), "drelMenu");
  if (!menu) return nullptr;
  memset(menu, 0, sizeof *menu);
  menu->x = x;
  menu->y = y;
  menu->font = drelMainTextFont();
  menu->scaleX = scaleX;
  menu->scaleY = scaleY;
  menu->spacing = spacing;
  menu->justify = justify;
  menu->frame = frame;
  // Placeholder bounds, with boundsWidth left at 0, until the first drelMenuLayout, which the
  // title or the first item triggers.
  menu->boundsLeft = menu->boundsTop = menu->boundsHeight = 1.0f;
  menu->columns = 1;
  menu->titleCentred = 1;
  // On failure the menu is freed and null returned before any script binding exists.
  if (klListAppend(&G.menus, (klListItem)menu, ZT_HERE) < 0) {
    ZT_FREE(menu);
    return nullptr;
  }
  drelBindKeep(menu, DREL_BIND_MENU);
  // A titleId of -1 means no title.
  if (titleId != -1) drelSetMenuTitle(menu, titleId);
  return menu;
}

void drelSetMenuTitle(drelMenu* menu, int titleId) {
  if (!menu) return;
  char16_t* title = stringText(titleId, 1);
  if (!title) return;
  freeTextW(&menu->title);
  menu->title = title;
  menu->titleCentred = 1;
  // The title is centred on the screen's middle, 0.5, and placed at -1.8 rows.
  menu->titleX = 0.5f - menu->x - titleWidth(menu) * 0.5f;
  menu->titleY = -(menu->scaleY * 1.8f);
  drelMenuLayout(menu);
}

void drelMenuTitleDontStayInCenterPlease(drelMenu* menu) {
  if (!menu) return;
  menu->titleCentred = 0;
  drelMenuLayout(menu);
}

drelMenuItem* drelCreateMenuItem(drelMenu* menu, const char* text) {
  drelMenuItem* item = newItem(menu);
  if (!item) return nullptr;
  // A null text gives an item without text; a failed copy frees the item.
  if (text && !(item->text = ztStrDup(text, ZT_HERE))) {
    ZT_FREE(item);
    return nullptr;
  }
  int before = menu->items.count;
  addItem(menu, item);
  // addItem frees the item when its append fails, so the count decides between the item and null.
  return menu->items.count > before ? item : nullptr;
}

drelMenuItem* drelCreateMenuItemW(drelMenu* menu, int stringId) {
  drelMenuItem* item = newItem(menu);
  if (!item) return nullptr;
  if (!(item->textW = stringText(stringId, 0))) {
    ZT_FREE(item);
    return nullptr;
  }
  int before = menu->items.count;
  addItem(menu, item);
  return menu->items.count > before ? item : nullptr;
}

void drelSetMenuItemText(drelMenuItem* item, const char* text) {
  if (!item) return;
  char* copy = text ? ztStrDup(text, ZT_HERE) : nullptr;
  // A failed copy leaves the old text in place; a null text clears both texts.
  if (text && !copy) return;
  freeText(&item->text);
  freeTextW(&item->textW);
  item->text = copy;
  relayout(item);
}

void drelSetMenuItemTextW(drelMenuItem* item, int stringId) {
  if (!item) return;
  char16_t* text = stringText(stringId, 0);
  if (!text) return;
  freeText(&item->text);
  freeTextW(&item->textW);
  item->textW = text;
  relayout(item);
}

void drelMenuItemAddSlider(drelMenuItem* item, float step, float value) {
  if (item) becomeWidget(item, DREL_WIDGET_SLIDER, value, step);
}

void drelMenuItemAddCheckBox(drelMenuItem* item, float value) {
  if (item) becomeWidget(item, DREL_WIDGET_CHECK, value, 1.0f);
}

void drelMenuItemAddComboBox(drelMenuItem* item) {
  if (!item) return;
  // Becoming a combo box drops any earlier choices and starts at choice 0.
  freeChoices(item);
  becomeWidget(item, DREL_WIDGET_COMBO, 0, 1.0f);
}

void drelMenuItemAddComboString(drelMenuItem* item, const char* text) {
  if (!item || !text) return;
  char* copy = ztStrDup(text, ZT_HERE);
  if (!copy) return;
  if (klListAppend(&item->choices, (klListItem)copy, ZT_HERE) < 0) {
    ZT_FREE(copy);
    return;
  }
  relayout(item);
}

void drelMenuItemAddComboStringW(drelMenuItem* item, int stringId) {
  if (!item) return;
  char16_t wide[DREL_COMBO_TEXT_MAX + 1];
  char narrow[DREL_COMBO_TEXT_MAX + 1];
  drelStringGetW(stringId, DREL_COMBO_TEXT_MAX + 1, wide, nullptr);
  // The string is read wide and cut to DREL_COMBO_TEXT_MAX narrow characters; the terminator is
  // set in case the conversion filled the buffer.
  ztWideToNarrow(narrow, wide, DREL_COMBO_TEXT_MAX + 1);
  narrow[DREL_COMBO_TEXT_MAX] = 0;
  drelMenuItemAddComboString(item, narrow);
}

void drelMenuItemAddTextBox(drelMenuItem* item, const char* text, float width) {
  if (!item) return;
  char* copy = text ? ztStrDup(text, ZT_HERE) : nullptr;
  if (text && !copy) return;
  freeText(&item->boxText);
  item->boxText = copy;
  item->boxWidth = width;
  // A text box has no value or step; a nonzero width is its minimum width in
  // drelMenuItemWidgetWidth.
  becomeWidget(item, DREL_WIDGET_TEXT, 0, 0);
}

void drelMenuItemSetWidgitValue(drelMenuItem* item, float value) {
  // Stored as given, without a clamp or a relayout; a combo value outside its choices draws
  // nothing.
  if (item) item->value = value;
}

float drelMenuItemGetWidgitValue(drelMenuItem* item) { return item ? item->value : 0; }

void drelMenuItemSetAutoSelectTime(drelMenuItem* item, float seconds) {
  if (item) item->autoSelect = seconds;
}

void drelMenuItemStayInCenterPlease(drelMenuItem* item) {
  if (!item) return;
  item->flags |= DREL_ITEM_CENTRED;
  relayout(item);
}

void drelMenuItemSetSponge(drelMenuItem* item, float amount) {
  if (!item) return;
  item->sponge = amount;
  relayout(item);
}

void drelMenuItemSetPosition(drelMenuItem* item, float x, float y) {
  // No layout follows. The bounds keep the old place, and the next layout resets x from the text
  // width while y stays.
  if (!item) return;
  item->x = x;
  item->y = y;
}

void drelMenuItemCenterInMenu(drelMenuItem* item) {
  if (!item) return;
  // Centres the item only until the next layout, which recomputes x from the justification unless
  // the item is flagged DREL_ITEM_CENTRED.
  item->x = 0.5f - item->menu->x - textWidth(item->menu, item) / 2;
}

void drelMenuItemEnable(drelMenuItem* item, int on) {
  if (!item) return;
  if (on) item->flags |= DREL_ITEM_ENABLED;
  else item->flags &= ~(uint32_t)DREL_ITEM_ENABLED;
}

void drelMenuItemSetColumn(drelMenuItem* item, int column) {
  if (item) item->column = column;
}

void drelMenuSetColumns(drelMenu* menu, int columns) {
  if (menu) menu->columns = columns;
}

drelMenuItem* drelMenuGetItem(drelMenu* menu, int index) { return menu ? itemAt(menu, index) : nullptr; }

void drelMenuSetHighlighted(drelMenu* menu, int index) {
  if (!menu || menu->items.count == 0) return;
  // Out-of-range indices go to the ends: any negative index goes to the last item, and count or
  // more goes to the first.
  if (index < 0) index = menu->items.count - 1;
  else if (index >= menu->items.count) index = 0;
  menu->highlighted = index;
  // The tone and the Highlight method follow every call, even when the index did not change.
  playSound(DREL_MENU_SOUND_SELECT);
  callItem(itemAt(menu, index), "Highlight");
}

void drelSetCurrentMenu(drelMenu* menu, int highlightFirst) {
  G.current = menu;
  if (menu && highlightFirst) drelMenuSetHighlighted(menu, 0);
  // A menu switch leaves mouse mode, so the pointer has to move before hovering highlights again.
  G.mouseMode = 0;
}

drelMenu* drelGetCurrentMenu(void) { return G.current; }

void drelMenuSelect(int mouse) {
  if (!G.current) return;
  drelMenuItem* item = itemAt(G.current, G.current->highlighted);
  if (!item || !(item->flags & DREL_ITEM_ENABLED)) return;
  // A mouse select counts only while the pointer is over the highlighted item.
  if (mouse && !drelMenuItemIsUnderMouse(item, ztGetMouseX(), ztGetMouseY())) return;
  if (widgetOf(item) == DREL_WIDGET_CHECK) {
    // A check box toggles between exactly 1 and 0; any other value becomes 1.
    item->value = item->value == 1.0f ? 0.0f : 1.0f;
    playSound(DREL_MENU_SOUND_BUTTON);
  } else if (widgetOf(item) == DREL_WIDGET_COMBO && stepCombo(item, 1)) {
    playSound(DREL_MENU_SOUND_BAR);
  }
  // Select is called for every enabled item, after any widget step, with the new value.
  callItemValue(item, "Select");
}

void drelClearMenu(drelMenu* menu) {
  if (!menu) return;
  // The counter rises before any item is freed, so a walk that led here sees the change at once.
  G.clears++;
  for (int i = 0; i < menu->items.count; i++) freeItem(itemAt(menu, i));
  klListClear(&menu->items, ZT_HERE);
  if (G.dragging >= 0 && menu == G.current) G.dragging = -1;
}

void drelShowMouse(int show, int centre) {
  drelControl.mousePointer = show;
  if (!show || !centre || !G.current) return;
  const drelMenuItem* item = itemAt(G.current, G.current->highlighted);
  // Half a row down: a row's top edge is not inside it, and the pointer put
  // on an item is to be over it.
  ztSetMouseXY(G.current->x + G.current->boundsLeft,
               G.current->y + (item ? item->y + G.current->scaleY / 2 : 0));
}

void drelDumpMenuSounds(void) { releaseSounds(); }

void drelMenuLayout(drelMenu* menu) {
  if (!menu) return;
  float left = 0, top = 0, right = 0, bottom = 0;
  // The bounds start at the menu's origin (0, 0) and grow to cover each item with its widget and
  // the title, in units relative to the menu.
  auto join = [&](float l, float t, float r, float b) {
    left = fminf(left, l);
    top = fminf(top, t);
    right = fmaxf(right, r);
    bottom = fmaxf(bottom, b);
  };
  for (int i = 0; i < menu->items.count; i++) {
    drelMenuItem* item = itemAt(menu, i);
    float w = textWidth(menu, item);
    item->x = item->flags & DREL_ITEM_CENTRED ? 0.5f - menu->x - w / 2 : justified(menu->justify, w);
    // Each item's box is its text plus its widget, one row (scaleY) tall.
    join(item->x, item->y, item->x + w + drelMenuItemWidgetWidth(item), item->y + menu->scaleY);
  }
  if (menu->title) {
    float w = titleWidth(menu);
    menu->titleX = menu->titleCentred ? 0.5f - menu->x - w / 2 : justified(menu->justify, w);
    join(menu->titleX, menu->titleY, menu->titleX + w, menu->titleY + menu->scaleY * 1.2f);
  }
  menu->boundsLeft = left;
  menu->boundsTop = top;
  menu->boundsWidth = right - left;
  menu->boundsHeight = bottom - top;
}

int drelMenuItemWidget(const drelMenuItem* item) { return item ? widgetOf(item) : DREL_WIDGET_NONE; }

float drelMenuItemWidgetWidth(const drelMenuItem* item) {
  const drelMenu* menu = item->menu;
  float w = 0;
  switch (widgetOf(item)) {
    case DREL_WIDGET_SLIDER:
      w = 0.21f;
      break;
    case DREL_WIDGET_CHECK:
      w = menu->scaleY + 0.04f;
      break;
    case DREL_WIDGET_COMBO: {
      float widest = 0;
      for (int i = 0; menu->font && i < item->choices.count; i++)
        widest = fmaxf(widest, klFontTextWidth(menu->font, (const char*)klListGet(&item->choices, i)));
      // Widget widths carry a margin of 0.04; a combo box is sized by its widest choice.
      w = widest * menu->scaleX + 0.04f;
      break;
    }
    case DREL_WIDGET_TEXT:
      w = (item->boxText && menu->font ? klFontTextWidth(menu->font, item->boxText) : 0) * menu->scaleX + 0.04f;
      break;
    default:
      return 0;
  }
  // A nonzero boxWidth is a minimum: 0.3 on a 0.21 slider gives 0.3.
  return item->boxWidth != 0 ? fmaxf(w, item->boxWidth) : w;
}

int drelMenuItemIsUnderMouse(const drelMenuItem* item, float mouseX, float mouseY) {
  const drelMenu* menu = item->menu;
  // The hit box spans the bounds plus 0.04 on each side. With several columns and an item column
  // other than -1, it narrows to that column's equal share: with boundsWidth 0.6 and three
  // columns, column 1 spans 0.2 to 0.4 past the bounds' left edge.
  float left = menu->x + menu->boundsLeft - 0.04f, right = menu->x + menu->boundsLeft + menu->boundsWidth + 0.04f;
  if (menu->columns > 1 && item->column != -1) {
    float share = menu->boundsWidth / (float)menu->columns;
    left = menu->x + menu->boundsLeft + (float)item->column * share;
    right = left + share;
  }
  float top = menu->y + item->y;
  // The edges are exclusive, which is why drelShowMouse puts the pointer half a row down.
  return mouseX > left && mouseX < right && mouseY > top && mouseY < top + menu->scaleY;
}

float drelMenuSliderDragValue(const drelMenu* menu, float step, float mouseX) {
  // along is the pointer's place on the drag span, 0 at kDragLeft. The value snaps to the nearest
  // step: with step 0.25 and along 0.6, floor((0.125 + 0.6) / 0.25) = 2 gives 0.5, and the result
  // is clamped to 0..1.
  float along = (mouseX - (menu->x + kDragLeft)) / kDragSpan;
  // A slider without a step follows the mouse as it is.
  float v = step > 0 ? floorf((step * 0.5f + along) / step) * step : along;
  return v < 0 ? 0 : v > 1.0f ? 1.0f : v;
}

void drelMenuUpdate(void) {
  drelMenu* menu = G.current;
  if (!menu) return;
  loadSounds();
  float dt = ztGetDeltaT();
  ztSetBlendMode(ZT_BLEND_ALPHA);
  // The menu is drawn before input is handled, so a change made this frame shows on the next one.
  drawMenu(menu);
  stepPulse(dt);
  // clears is taken once; any step that frees items or switches menus ends this frame's update.
  int clears = G.clears;
  mouseStep(menu, clears);
  if (!unchanged(menu, clears)) return;
  keyStep(menu);
  if (!unchanged(menu, clears)) return;
  autoSelectStep(menu, clears, dt);
  // The menu's own Update method runs last, and only if nothing above switched away from it.
  if (G.current == menu) callMethod(menu, DREL_BIND_MENU, "DRELMENU", "Update", [] {});
}

void drelMenuDraw(void) {
  if (!G.current) return;
  ztSetBlendMode(ZT_BLEND_ALPHA);
  drawMenu(G.current);
}

void drelPointerCell(int playMode, int held, int* column, int* row) {
  // A play mode outside the table uses the first entry's cells.
  const drelPointerPicture& p = drelPointerPictures[playMode >= 0 && playMode < DREL_PLAYMODE_COUNT ? playMode : 0];
  *column = held ? p.heldColumn : p.column;
  *row = held ? p.heldRow : p.row;
}

void drelPointerUpdate(void) {
  int column, row;
  drelPointerCell(drelGetPlayMode(), slideHeld(), &column, &row);
  // The pointer texture is a 3 by 3 grid: column 2, row 1 samples s from 0.667 to 1 and t from
  // 0.333 to 0.667, with t passed bottom first.
  float s = (float)column / 3, t = (float)row / 3;
  ztSetColor(1, 1, 1, 1);
  klTextureBind(G.textures[TEX_POINTER], -1);
  float mx = ztGetMouseX(), my = ztGetMouseY();
  ztDrawScreenQuad(mx, my + 0.06f, 0.06f, 0.06f, s, t + 1.0f / 3, s + 1.0f / 3, t, 0.01f, 0);
}

int drelMenuSoundPlays(int sound) { return sound >= 0 && sound < DREL_MENU_SOUNDS ? G.plays[sound] : 0; }
