/*
 * Keeps every on-screen text in one file-scope Dialogs record, which drelDialogUpdate advances on
 * frame time and drelDialogDraw renders. A conversation line arrives as a queued panel object set
 * up through drelDialogPanelCreate. When no line is current it becomes current, fades in, and
 * holds until its voice stops, its reading time runs out or another panel is queued; it then fades
 * out and is deleted with its box and portrait. Message boxes fill slots from the front, and one
 * of them can host a line edit that disables game control until it is accepted or cancelled. The
 * other texts are single text elements built from string ids and freed when hidden;
 * drelDialogClearAll frees them all and looks up the textures that frames draw with.
 */
#include "drel/dreldialog.h"

#include <cmath>
#include <cstring>

#include "drel/drelfactory.h"
#include "drel/drelinstant.h"
#include "drel/drelmode.h"
#include "drel/drelstr.h"
#include "drel/dreltext.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klgui.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "kelm/kltexture.h"
#include "klu/klulineedit.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

constexpr float kLineHeight = 0.04375f, kCharWidth = 0.05f;
// Room for DREL_TEXT_MAX characters plus the terminating zero.
constexpr int kTextBuffer = DREL_TEXT_MAX + 1;

// Indexed by the portrait number, 0 to 12; startLine turns any other number into 0.
const char* const kPortraits[] = {"maxhead",  "maxhead",  "dochead",   "kurthead",     "schwhead",
                                  "jimbhead", "fishhead", "hanshead",  "zizzyhead",    "bfbhead",
                                  "coneheadhead", "genhead", "kermhead"};

klFont* dialogFont(void) { return klFontFind("dialogfont"); }
klFont* textFont(void) { return klFontFind("font"); }

// The current line and the queued panel are held as handles, so an object deleted elsewhere reads
// back as null through klGobFromHandle. The queued fields wait until startLine copies them. hide
// is a counter of nested hides, visible is a plain switch, and allowed gates drelDialogPanel.
struct Conversation {
  klGobHandle queued = KLGOB_NONE;
  int queuedText = 0, queuedPortrait = 0, queuedFlags = 0;
  klGobHandle current = KLGOB_NONE;
  klGobHandle box = KLGOB_NONE;
  drelTextElement* element = nullptr;
  int fadeState = 0;   // 0 steady, 1 in, 2 out
  float fade = 0;
  float displayTime = 0;
  bool voicePlaying = false;
  // 1 for the bottom box model, 0 for the top one.
  int bottom = 1;
  int shownFlags = 0;
  int visible = 1;
  int hide = 0;
  int allowed = 1;
};

struct MessageBox {
  drelTextElement* element = nullptr;
  float time = 0, delay = 0, duration = 0;
  int frame = 0;
};

// A time of -1 marks a free slot; zoom is the 0 to 1 scale that updateZoom computes.
struct TimedText {
  char16_t text[64];
  float x, y, sizeX, sizeY, zoom, time, fadeIn, hold, fadeOut;
};

// total counts the text's characters without line feeds, and shown is how many of them have been
// typed. Typing is followed by hold, then tail seconds.
struct Terminal {
  drelTextElement* element = nullptr;
  KLGOBSOUND* sound = nullptr;
  int total = 0, shown = 0;
  float typing = 0, hold = 0, tail = 0;
};

// result is 0 while editing, 1 when accepted and 2 when cancelled. enterTaken means Enter was
// pressed and a menu-select command is still awaited; box is the message box the edit draws in.
struct Edit {
  bool active = false, enterTaken = false;
  int box = -1;
  int result = 0;
  float blink = 0;
  char buffer[DREL_EDIT_MAX + 1] = {};
};

struct Dialogs {
  Conversation talk;
  MessageBox boxes[DREL_MESSAGE_BOXES];
  int boxCount = 0;
  Edit edit;
  drelTextElement* toolTip = nullptr;
  float toolTipTime = 0;
  drelTextElement* legal = nullptr;
  drelTextElement* upsell = nullptr;
  drelTextElement* credits = nullptr;
  float creditsSpeed = 0;
  Terminal terminal;
  TimedText zoom[DREL_ZOOM_SLOTS];
  drelTextElement* snapshot = nullptr;
  ztResourceRecord* picture = nullptr;
  drelTextElement* caption = nullptr;
  float captionTime = 0;
  ztResourceRecord* corner = nullptr;
  ztResourceRecord* edge = nullptr;
};

Dialogs D;
const float kLineFrameMax = 0.1f;
int idleDim = 1;

void setColour(const drelTextElement* e) { ztSetColor(e->red, e->green, e->blue, e->alpha); }

void freeElement(drelTextElement*& e) {
  drelTextElementFree(e);
  e = nullptr;
}

// The element of a numbered text in a box of the usual grey.
drelTextElement* textElement(int id, float x, float y, float w, float h, float grey, float lineHeight,
                             float charWidth, uint32_t flags, klFont* font) {
  // The one buffer is reused by each call.
  static char16_t text[kTextBuffer];
  drelStringGetW(id, kTextBuffer, text, nullptr);
  return drelTextElementCreate(x, y, w, h, grey, 1.0f, lineHeight, charWidth, flags, font, text);
}

// Used to draw the line, to choose stasis for its box, and to keep HUD text off the line's third
// of the screen.
bool showsText(void) {
  const Conversation& c = D.talk;
  return c.visible && c.hide == 0 && !(c.shownFlags & DIALOGFLAG_HIDE) && c.element;
}

// The voice is streamed as the panel's sound at index 0.
bool firstSoundPlaying(KLGOB* gob) {
  KLGOBSOUND* s = klGobGSGetByIndex(gob, 0);
  return s && s->instance && ztSndIsPlaying(s->instance);
}

// Drops the line's state without touching any object; used when the panel is already gone and by
// drelDialogClearAll.
void forgetLine(void) {
  Conversation& c = D.talk;
  freeElement(c.element);
  c.current = KLGOB_NONE;
  c.box = KLGOB_NONE;
  c.fadeState = 0;
  c.fade = 0;
  c.voicePlaying = false;
}

// The voice resource is released unless the line carries DIALOGFLAG_NODUMP. The panel is detached
// from the GUI scene before it is deleted.
void endLine(void) {
  Conversation& c = D.talk;
  if (KLGOB* panel = klGobFromHandle(c.current)) {
    KLGOBSOUND* voice = klGobGSGetByIndex(panel, 0);
    if (voice && voice->resource && !(c.shownFlags & DIALOGFLAG_NODUMP)) ztReleaseResource(voice->resource);
    klGobSoundClear(panel);
    klGobAttach(drelGetGuiScene(), nullptr, panel, -1);
    klGobDelete(panel);
  }
  forgetLine();
}

void deleteQueued(void) {
  Conversation& c = D.talk;
  if (KLGOB* q = klGobFromHandle(c.queued)) klGobDelete(q);
  c.queued = KLGOB_NONE;
  c.queuedText = c.queuedPortrait = c.queuedFlags = 0;
}

KLGOB* modelObject(const char* name, const char* model) {
  KLGOB* gob = klGobCreate(name);
  if (gob) gob->model = klGobGMCreate(model);
  return gob;
}

// Makes the queued panel current, builds its box and portrait, lays out its text and starts its
// voice.
void startLine(KLGOB* panel) {
  Conversation& c = D.talk;
  KLSCENE* gui = drelGetGuiScene();
  const int flags = c.queuedFlags;
  // Without DIALOGFLAG_TOP the line uses the bottom box.
  c.bottom = (flags & DIALOGFLAG_TOP) ? 0 : 1;
  c.shownFlags = flags;
  c.current = panel->handle;
  KLGOB* box = modelObject("dlgmodel", c.bottom ? "dialog" : "dialogtop");
  if (box) {
    klGobAttach(gui, panel, box, -1);
    quaternion q;
    QuatFromAxisAngle(&q, &klAxisX, klPi / 2);
    const fvector at = {0, 0.00058f, 3.87655f};
    klGobSetTransform(box, &at, &q);
    c.box = box->handle;
    int portrait = c.queuedPortrait;
    if (portrait < 0 || portrait > 12) portrait = 0;
    if (KLGOB* face = modelObject("dlgportrait", kPortraits[portrait]))
      klGobAttach(gui, box, face, klGobGMGetSltIndexByName(box, "portrait"));
  }
  static char16_t text[kTextBuffer];
  char voice[DREL_VOICE_NAME];
  // Fills both the text and the voice name for the id.
  drelStringGetW(c.queuedText, kTextBuffer, text, voice);
  // An empty text gets no element, while its voice may still play.
  if (text[0]) {
    c.element = drelTextElementCreate(c.bottom ? 0.18f : 0.04f, c.bottom ? 0.765f : 0.085f, 0.78f, 0.15f, 0.8f, 1.0f,
                                      kLineHeight, kCharWidth, 1, dialogFont(), text);
    // More than four lines squeeze into four lines' height: 6 lines at 0.04375 become 0.04375 × 4
    // / 6 ≈ 0.0292 each.
    if (c.element && c.element->lines > 4) c.element->lineHeight = c.element->lineHeight * 4 / (float)c.element->lines;
  }
  c.voicePlaying = false;
  if (voice[0]) {
    klGobGSStreamPlay(panel, voice);
    // Counts as voiced only if the stream really started.
    c.voicePlaying = firstSoundPlaying(panel);
  }
  int length = 0;
  while (text[length]) length++;
  // Without a voice a line reads for 0.08 s a character, so 50 characters give 4 s. With a voice
  // the time is 0, and the line lasts as long as the voice plays.
  c.displayTime = c.voicePlaying ? 0.0f : 0.08f * (float)length;
  c.fadeState = 1;
  c.fade = 0;
  // The queue must be emptied here: updateConversation fades out a steady line whenever a queued
  // panel exists, so a queue still naming this panel would cut it short at once.
  c.queued = KLGOB_NONE;
  c.queuedText = c.queuedPortrait = c.queuedFlags = 0;
}

// The box's transparency and the text's alpha follow the fade. The box enters stasis whenever the
// text is not shown and leaves it otherwise.
void applyFade(void) {
  Conversation& c = D.talk;
  KLGOB* box = klGobFromHandle(c.box);
  if (box) {
    klGobGMSetTransparency(box, c.fade);
    if (showsText()) klGobExitStasis(box);
    else klGobEnterStasis(box);
  }
  if (c.element) c.element->alpha = c.fade;
}

void updateConversation(float dt) {
  Conversation& c = D.talk;
  // With no current line a live queued panel is started, and its fade advances from the next
  // frame.
  if (c.current == KLGOB_NONE) {
    if (KLGOB* q = klGobFromHandle(c.queued)) {
      startLine(q);
      applyFade();
    }
    return;
  }
  KLGOB* panel = klGobFromHandle(c.current);
  // A panel deleted elsewhere ends the line at once, without a fade.
  if (!panel || (panel->flags & KLGOB_DELETED)) {
    if (panel) {
      klGobSoundFreeAll(panel);
      klGobAttach(drelGetGuiScene(), nullptr, panel, -1);
      klGobDelete(panel);
    }
    forgetLine();
    return;
  }
  if (c.fadeState == 1) {
    // At 8 a second a fade takes 1/8 s.
    c.fade += 8 * dt;
    if (c.fade >= 1) {
      c.fade = 1;
      c.fadeState = 0;
    }
  } else if (c.fadeState == 2) {
    c.fade -= 8 * dt;
    if (c.fade <= 0) {
      c.fade = 0;
      endLine();
      return;
    }
  } else {
    if (c.voicePlaying) c.voicePlaying = firstSoundPlaying(panel);
    // A newly queued panel makes the current line fade out early.
    if ((c.displayTime <= 0 && !c.voicePlaying) || klGobFromHandle(c.queued)) {
      c.fadeState = 2;
      c.fade = 1;
    } else {
      c.displayTime -= dt;
    }
  }
  applyFade();
}

// True only for an index in range whose slot holds an element.
bool usedBox(int n) { return n >= 0 && n < DREL_MESSAGE_BOXES && D.boxes[n].element; }

void updateEdit(float gameDt) {
  Edit& e = D.edit;
  if (!e.active) return;
  // Cycles from 0 to 0.5 s on game time; drawEdit shows the cursor in the first half.
  e.blink = std::fmod(e.blink + gameDt, 0.5f);
  if (e.enterTaken) {
    if (klGetCommandValue(DREL_COM_MENUSELECT) > 0 || klGetCommandValue(DREL_COM_MENUSELECT2) > 0) {
      e.active = false;
      e.result = 1;
    }
    return;
  }
  const int key = kluLineEditKey();
  // Enter gives control back, but the text is accepted only on a later menu-select command.
  if (key == KLU_KEY_ENTER) {
    e.enterTaken = true;
    klEnableControl();
  } else if (key == KLU_KEY_ESCAPE) {
    e.active = false;
    e.result = 2;
    klEnableControl();
  }
}

void drawEdit(const drelTextElement* el) {
  klFont* font = textFont();
  if (!font) return;
  const Edit& e = D.edit;
  setColour(el);
  klFontDrawText(font, e.buffer, el->x, el->y, el->charWidth, el->lineHeight, 0);
  const float textWidth = klFontTextWidth(font, e.buffer) * el->charWidth;
  // Locks the line editor once the text is wider than the box less one character.
  kluLineEditSetLocked(el->width - el->charWidth < textWidth);
  if (e.blink < 0.25f) {
    char before[DREL_EDIT_MAX + 1];
    // The cursor index is clamped to the buffer, and the width of the text before it places the
    // underscore.
    int n = kluLineEditGetCursor();
    if (n < 0) n = 0;
    if (n > DREL_EDIT_MAX) n = DREL_EDIT_MAX;
    memcpy(before, e.buffer, (size_t)n);
    before[n] = 0;
    klFontDrawText(font, "_", el->x + klFontTextWidth(font, before) * el->charWidth, el->y, el->charWidth,
                   el->lineHeight, 0);
  }
}

// Every slot is zeroed and marked free with a time of -1.
void freeZoom(void) {
  for (TimedText& t : D.zoom) {
    memset(&t, 0, sizeof t);
    t.time = -1;
  }
}

void updateZoom(float dt) {
  for (TimedText& t : D.zoom) {
    if (t.time < 0) continue;
    t.time += dt;
    const float end = t.fadeIn + t.hold + t.fadeOut;
    // The square root makes the text grow fast, then slowly: with fadeIn 0.7, at 0.175 s the zoom
    // is √0.25 = 0.5. After the hold it shrinks the same way, and the slot is freed at the end.
    if (t.time < t.fadeIn) t.zoom = std::sqrt(t.time / t.fadeIn);
    else if (t.time < t.fadeIn + t.hold) t.zoom = 1;
    else if (t.time < end) t.zoom = std::sqrt((end - t.time) / t.fadeOut);
    else t.time = -1;
  }
}

void drawZoom(void) {
  klFont* font = textFont();
  if (!font) return;
  ztSetColor(1.0f, 0.7f, 0.3f, 1.0f);
  for (const TimedText& t : D.zoom) {
    if (t.time < 0) continue;
    const float w = t.sizeX * t.zoom, h = t.sizeY * t.zoom;
    // Centred on x and y at the current scale.
    klFontDrawTextW(font, t.text, t.x - klFontTextWidthW(font, t.text) * w / 2, t.y - h / 2, w, h, 0);
  }
}

void stopTerminalSound(void) {
  klGobSoundFree(D.terminal.sound);
  D.terminal.sound = nullptr;
}

// Types the terminal text on measured time and runs its hold and tail.
void drawTerminal(float dt) {
  Terminal& t = D.terminal;
  if (!t.element) return;
  if (t.shown < t.total) {
    t.typing += dt;
    // 30 characters a second, so 0.5 s shows 15, capped at the total.
    t.shown = (int)(t.typing * 30);
    if (t.shown > t.total) t.shown = t.total;
  } else if (t.hold > 0) {
    t.hold -= dt;
  } else {
    // The sound stops once the typing and the hold are over; the tail then counts down, and
    // drelComputerMessageDone waits for it.
    stopTerminalSound();
    if (t.tail > 0) t.tail -= dt;
  }
  // The first shown characters of the laid-out text, line feeds not counted.
  char16_t* full = t.element->text;
  if (!full) return;
  int at = 0;
  for (int n = 0; full[at] && n < t.shown; at++)
    if (full[at] != u'\n') n++;
  // The text is cut after the shown characters and restored after drawing, so the element keeps
  // its full text. "ab\ncd" with 3 shown stops at the 'd' and draws "ab\nc".
  const char16_t kept = full[at];
  full[at] = 0;
  drelTextElementDraw(t.element);
  full[at] = kept;
}

void lookUpBoxTextures(void) {
  D.corner = klTextureFind("textbox2");
  D.edge = klTextureFind("textbox1");
}

// Text elements draw at layer 0, so a frame keeps the whole part of its
// depth: in front of them it would hide their text.
void drawFrame(float x, float y, float w, float h, float depth, float alpha) {
  // The frame's border is 0.03 wide.
  klGuiDrawFrame(x, y, w, h, 0.03f, std::trunc(depth), alpha, D.corner, D.edge);
}

// A caption under a framed picture (the frame as given, the picture in the
// same place for both kinds); nothing without a caption.
void drawPictureBox(const drelTextElement* caption, ztResourceRecord* picture, float x, float y, float w, float h) {
  if (!caption) return;
  if (picture) {
    drawFrame(x, y, w, h, 0, 1);
    klGuiDrawBox(picture, 0.4525f, 0.287656f, 0.37f, 0.37f, 0, 1);
  }
  drelTextElementDraw(caption);
}

void releasePicture(void) {
  ztReleaseResource(D.picture);
  D.picture = nullptr;
}

}  // namespace

void drelSetIdleDim(int on) { idleDim = on ? 1 : 0; }
int drelGetIdleDim(void) { return idleDim; }

// drelDialogClearAll does not hide the computer message, so Init hides it as well. It also
// restores the conversation's defaults, visible and bottom among them.
void drelDialogInit(void) {
  drelDialogClearAll();
  drelHideComputerMessage();
  D.talk = Conversation();
  D.edit = Edit();
}

// The current line is forgotten without deleting its object, and the queued panel is deleted. The
// hide counter returns to 0 and dialogs are allowed again.
void drelDialogClearAll(void) {
  drelHideCheckpointSnapshot();
  drelHideInstantSaveScreenShot();
  drelHideToolTipMessage();
  drelShowLegalMumboJumbo(0);
  drelHideCredits();
  drelShowUpsellText(0);
  drelHideDemoCaption();
  forgetLine();
  deleteQueued();
  Conversation& c = D.talk;
  c.hide = 0;
  c.allowed = 1;
  for (MessageBox& b : D.boxes) {
    drelTextElementFree(b.element);
    b = MessageBox();
  }
  D.boxCount = 0;
  // drelEditString disabled control, so an active edit must give it back before the reset.
  if (D.edit.active) klEnableControl();
  D.edit = Edit();
  freeZoom();
  lookUpBoxTextures();
}

void drelDialogEnable(int on) { D.talk.allowed = on ? 1 : 0; }
KLGOB* drelDialogGetObject(void) { return klGobFromHandle(D.talk.current); }

// Packs the four parameters as floats for creating an object of DREL_DIALOG_TYPE; its set-up then
// queues it. While dialogs are not allowed, nothing is created.
void drelDialogPanel(int textId, int portrait, float number, int flags) {
  if (!D.talk.allowed) return;
  const uint32_t params[4] = {drelParamFromFloat((float)textId), drelParamFromFloat((float)portrait),
                              drelParamFromFloat(number), drelParamFromFloat((float)flags)};
  drelCreateObject("gobdialog", DREL_DIALOG_TYPE, drelGetGuiScene(), nullptr, -1, nullptr, nullptr, nullptr, params);
}

void drelDialogPanelCreate(KLGOB* gob, int textId, int portrait, float, int flags) {
  if (!gob) return;
  Conversation& c = D.talk;
  // A different queued panel is deleted. Queuing the same object again keeps it and only updates
  // its parameters.
  if (c.queued != gob->handle) deleteQueued();
  c.queued = gob->handle;
  c.queuedText = textId;
  c.queuedPortrait = portrait;
  c.queuedFlags = flags;
}

// Done only when no line is current and no queued panel is alive.
int drelDialogIsDone(void) {
  return D.talk.current == KLGOB_NONE && !klGobFromHandle(D.talk.queued) ? 1 : 0;
}

void drelDialogDestroy(void) {
  if (D.talk.current != KLGOB_NONE) endLine();
  deleteQueued();
}

void drelDialogSetVisible(int on) { D.talk.visible = on ? 1 : 0; }
int drelDialogGetVisible(void) { return D.talk.visible; }

// Each hide needs its own unhide, and extra unhides stop at 0.
void drelDialogSetHide(int on) {
  if (on) D.talk.hide++;
  else if (D.talk.hide >= 1) D.talk.hide--;
}

void drelDrawHudText(const char* text, float x, float y, float w, float h) {
  if (!text) return;
  // HUD text is skipped while the line is shown in the same outer third: the bottom box hides text
  // with y above 0.66, and the top box hides text with y below 0.33.
  if (showsText() && ((!D.talk.bottom && y < 0.33f) || (D.talk.bottom && y > 0.66f))) return;
  if (klFont* font = textFont()) klFontDrawText(font, text, x, y, w, h, 0);
}

// The new box always takes slot boxCount, not a freed slot below it. It returns -1 when all slots
// are taken or the element fails, and boxCount is then left unchanged.
int drelMessageBoxCreate(float x, float y, float w, float h, int textId, int frame) {
  if (D.boxCount >= DREL_MESSAGE_BOXES) return -1;
  const int n = D.boxCount;
  MessageBox& b = D.boxes[n];
  b = MessageBox();
  b.element = textElement(textId, x, y, w, h, 0.8f, kLineHeight, kCharWidth, 9, dialogFont());
  if (!b.element) return -1;
  // Later boxes lie deeper: slot 2 gets 0.11 + 2 × 0.05 = 0.21.
  b.element->depth = (float)D.boxCount * 0.05f + 0.11f;
  b.frame = frame != 0;
  D.boxCount++;
  return n;
}

void drelMessageBoxDestroy(int n) {
  if (!usedBox(n)) return;
  freeElement(D.boxes[n].element);
  // Destroying the box an edit is drawn in cancels the edit.
  if (D.edit.active && D.edit.box == n) {
    D.edit.active = false;
    D.edit.result = 2;
    klEnableControl();
  }
  // boxCount becomes the highest used slot plus one: with boxes 0 and 2 in use, destroying 2
  // leaves 1.
  D.boxCount = 0;
  for (int i = 0; i < DREL_MESSAGE_BOXES; i++)
    if (D.boxes[i].element) D.boxCount = i + 1;
}

void drelMessageBoxSetText(int n, int textId) {
  if (!usedBox(n)) return;
  static char16_t text[kTextBuffer];
  drelStringGetW(textId, kTextBuffer, text, nullptr);
  drelTextElementLayout(D.boxes[n].element, text);
}

// Copies at most 255 characters into the edit buffer, starts the line editor on it and disables
// control until the edit ends.
void drelEditString(int box, const char* text) {
  if (!usedBox(box)) return;
  Edit& e = D.edit;
  e.box = box;
  size_t n = text ? strlen(text) : 0;
  if (n > DREL_EDIT_MAX) n = DREL_EDIT_MAX;
  if (n) memcpy(e.buffer, text, n);
  e.buffer[n] = 0;
  kluLineEditStart(e.buffer, DREL_EDIT_MAX + 1, 0);   // room for 255 and the zero
  klDisableControl();
  e.active = true;
  e.enterTaken = false;
  e.result = 0;
  e.blink = 0;
}

int drelGetEditResult(void) { return D.edit.result; }
const char* drelGetEditString(void) { return D.edit.buffer; }

void drelShowToolTipMessage(float x, float y, float w, float h, float seconds, int textId) {
  drelHideToolTipMessage();
  D.toolTip = textElement(textId, x, y, w, h, 0.8f, kLineHeight, kCharWidth, 41, dialogFont());
  // Counted down on game time by drelDialogUpdate.
  D.toolTipTime = seconds;
}

void drelHideToolTipMessage(void) { freeElement(D.toolTip); }

const drelTextElement* drelToolTipElement(void) { return D.toolTip; }

void drelShowLegalMumboJumbo(int on) {
  freeElement(D.legal);
  if (on) D.legal = textElement(180, 0.025f, 0.0667f, 0.95f, 0.8667f, 0.7f, 0.03125f, 0.035714f, 72, dialogFont());
}

// A NaN alpha is ignored.
void drelSetMumboJumboA(float alpha) {
  if (D.legal && !std::isnan(alpha)) D.legal->alpha = alpha;
}

void drelShowUpsellText(int on) {
  freeElement(D.upsell);
  if (on) D.upsell = textElement(228, 0.025f, 0.45f, 0.95f, 0.14f, 1.0f, 0.0375f, 0.0375f, 40, dialogFont());
}

// Concatenates six text parts, or seven with the extra one, capped at DREL_TEXT_MAX + 1
// characters. Idle dimming stays off until drelHideCredits, and a second call while credits show
// does nothing.
void drelShowCredits(int withExtra) {
  if (D.credits) return;
  drelSetIdleDim(0);
  static const int parts[] = {552, 553, 562, 563, 554, 555, 622};
  static char16_t all[DREL_TEXT_MAX + 2];
  static char16_t one[kTextBuffer];
  int n = 0;
  for (int i = 0; i < (withExtra ? 7 : 6); i++) {
    drelStringGetW(parts[i], kTextBuffer, one, nullptr);
    for (int k = 0; one[k] && n < DREL_TEXT_MAX + 1; k++) all[n++] = one[k];
  }
  all[n] = 0;
  D.credits = drelTextElementCreate(0.1f, 0, 0.8f, 1.0f, 0.7f, 1.0f, 0.041667f, 0.047619f, 24, dialogFont(), all);
  if (D.credits) D.credits->scrollSpeed = 0.04f;
}

void drelHideCredits(void) {
  freeElement(D.credits);
  drelSetIdleDim(1);
}

void drelCreditsSetSpeed(float speed) {
  if (D.credits) D.credits->scrollSpeed = speed;
}

int drelCreditsIsDone(void) {
  drelTextElement* e = D.credits;
  if (!e) return 1;
  // Scroll falls over time and must reach the point where the last line has risen into the box.
  // With 100 lines of 0.041667 in a box 1 high, that point is -3.1667, about 79 s at 0.04 a
  // second. A text shorter than the box ends at 0.
  float end = -((float)e->lines * e->lineHeight - e->height);
  if (end > 0) end = 0;
  if (e->scroll >= end) return 0;
  // Finishing also stops the scroll.
  e->scrollSpeed = 0;
  return 1;
}

void drelShowComputerMessage(float x, float y, float w, float h, int textId) {
  drelHideComputerMessage();
  Terminal& t = D.terminal;
  t.element = textElement(textId, x, y, w, h, 0.7f, kLineHeight, kCharWidth, 35, dialogFont());
  t.total = 0;
  if (t.element && t.element->text)
    for (const char16_t* p = t.element->text; *p; p++)
      if (*p != u'\n') t.total++;
  t.shown = 0;
  t.typing = 0;
  t.hold = 0;
  t.tail = 1.0f;
  t.sound = klGobSoundLoad("amb_comp4");
  if (t.sound) {
    // The typing sound keeps playing while the game is paused.
    ztSndSetIgnorePause(t.sound->instance, 1);
    klGobGSPlay(t.sound, 1, 1, 0.0f, 0);
    ztSndSetVolume(t.sound->instance, 100);
  }
}

void drelHideComputerMessage(void) {
  stopTerminalSound();
  freeElement(D.terminal.element);
  D.terminal = Terminal();
}

int drelComputerMessageDone(void) {
  const Terminal& t = D.terminal;
  if (!t.element) return 1;
  return t.shown >= t.total && t.hold <= 0 && t.tail <= 0 ? 1 : 0;
}

void drelZoomMessage(int textId) {
  if (textId == 0) return;
  // The first free slot is used; with none free, the last slot is overwritten.
  int slot = DREL_ZOOM_SLOTS - 1;
  for (int i = 0; i < DREL_ZOOM_SLOTS; i++)
    if (D.zoom[i].time < 0) {
      slot = i;
      break;
    }
  TimedText& t = D.zoom[slot];
  drelStringGetTagged(textId, 64, t.text, nullptr);
  klFont* font = textFont();
  const float w = font ? klFontTextWidthW(font, t.text) * 0.16f : 0;
  // A text wider than the screen at scale 0.16 is scaled down to fit: a measured width of 2 gives
  // sizes 0.08 and 0.06.
  t.sizeX = w <= 1 ? 0.16f : 0.16f / w;
  t.sizeY = w <= 1 ? 0.12f : 0.12f / w;
  const int k = (slot + 1) / 2;
  t.x = 0.5f;
  // Slots alternate around 0.45: slot 1 at 0.57, slot 2 at 0.33, slot 3 at 0.69.
  t.y = 0.45f - (float)(slot % 2 ? -k : k) * 0.12f;
  t.fadeIn = 0.7f;
  t.hold = 0.25f;
  t.fadeOut = 0.3f;
  t.time = 0;
  t.zoom = 0;
}

void drelShowCheckpointSnapshot(const char* picture, int textId) {
  drelHideCheckpointSnapshot();
  D.snapshot = textElement(textId, 0.4695f, 0.657656f, 0.336f, 0.109375f, 0.7f, kLineHeight, kCharWidth, 41,
                           dialogFont());
  if (D.snapshot) D.snapshot->depth = 1.0f;
  if (picture && picture[0]) {
    D.picture = klTextureFind(picture);
    // The picture is demanded here and released by drelHideCheckpointSnapshot.
    ztDemandResource(D.picture);
  }
}

void drelHideCheckpointSnapshot(void) {
  freeElement(D.snapshot);
  releasePicture();
  ztSndSwitchMusic(0);
}

void drelShowDemoCaption(float x, float y, float w, float h, int textId) {
  drelHideDemoCaption();
  D.caption = textElement(textId, x, y, w, h, 1.0f, 0.0625f, 0.071429f, 40, textFont());
  // Drawn in the second half of each game-time second, so it blinks.
  D.captionTime = 0;
}

void drelHideDemoCaption(void) { freeElement(D.caption); }

void drelDialogUpdate(void) {
  const float real = ztGetRealDeltaT(), game = ztGetDeltaT();
  // A line counts at most a tenth of a second a frame, as the game clock
  // does: the slow frames that follow a level's load (its first drawing)
  // would otherwise run it out before it was seen.
  updateConversation(real < kLineFrameMax ? real : kLineFrameMax);
  if (D.toolTip) {
    D.toolTipTime -= game;
    if (!(D.toolTipTime > 0)) drelHideToolTipMessage();   // a NaN time too
  }
  // Credits scroll and zoom texts run on measured time, while the tool-tip and the edit cursor run
  // on game time.
  if (D.credits) D.credits->scroll -= real * D.credits->scrollSpeed;
  updateZoom(real);
  updateEdit(game);
}

void drelDialogDraw(void) {
  for (int i = 0; i < DREL_MESSAGE_BOXES; i++) {
    const MessageBox& b = D.boxes[i];
    if (!b.element) continue;
    if (b.frame) drawFrame(b.element->x, b.element->y, b.element->width, b.element->height,
                           b.element->depth - 0.01f, b.element->alpha);
    drelTextElementDraw(b.element);
    if (D.edit.active && D.edit.box == i) drawEdit(b.element);
  }
  drawPictureBox(D.snapshot, D.picture, 0.4725f, 0.307656f, 0.33f, 0.45f);
  drawPictureBox(drelInstantScreenShotText(), drelInstantScreenShotPicture(), 0.4695f, 0.304656f, 0.336f, 0.456f);
  drelTextElementDraw(D.legal);
  drelTextElementDraw(D.upsell);
  drelTextElementDraw(D.credits);
  if (showsText()) drelTextElementDraw(D.talk.element);
  drelTextElementDraw(D.toolTip);
  // The terminal's typing and the caption's blink advance their timers only here, so they run only
  // while drawing happens.
  drawTerminal(ztGetRealDeltaT());
  drawZoom();
  if (D.caption) {
    D.captionTime = std::fmod(D.captionTime + ztGetDeltaT(), 1.0f);
    if (D.captionTime > 0.5f) drelTextElementDraw(D.caption);
  }
}

bool drelZoomSlotGet(int slot, float* x, float* y, float* zoom) {
  if (slot < 0 || slot >= DREL_ZOOM_SLOTS || D.zoom[slot].time < 0) return false;
  *x = D.zoom[slot].x;
  *y = D.zoom[slot].y;
  *zoom = D.zoom[slot].zoom;
  return true;
}

float drelDialogLineHeight(void) { return D.talk.element ? D.talk.element->lineHeight : 0; }
float drelDialogFade(void) { return D.talk.fade; }
KLGOB* drelDialogBoxObject(void) { return klGobFromHandle(D.talk.box); }
