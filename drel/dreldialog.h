// The game's on-screen texts outside HUDs and menus: the conversation line
// (a portrait in a box model, a text and a streamed voice), message boxes
// with text entry, the tool-tip, legal, upsell and credits texts, the
// computer-terminal message, zoom messages, the checkpoint snapshot and the
// demo caption. Conversation fades, credits, terminal typing and zoom run on
// the measured frame time; the tool-tip, caption and cursor on game time.
#pragma once

struct KLGOB;
struct KLSCENE;

enum {
  DIALOGFLAG_BOTTOM = 0, DIALOGFLAG_USERABORT = 1, DIALOGFLAG_TOP = 2, DIALOGFLAG_HIDE = 4, DIALOGFLAG_NODUMP = 8,
  DREL_DIALOG_TYPE = 1000,   // the conversation panel's object type
  DREL_MESSAGE_BOXES = 8, DREL_ZOOM_SLOTS = 8, DREL_EDIT_MAX = 255,
  DREL_COM_MENUSELECT = 62, DREL_COM_MENUSELECT2 = 83,
};

// Idle dimming's switch (1 at start), read by the frame.
void drelSetIdleDim(int on);
int  drelGetIdleDim(void);

void drelDialogInit(void);
void drelDialogUpdate(void);
void drelDialogDraw(void);
void drelDialogClearAll(void);
void drelDialogEnable(int on);
KLGOB* drelDialogGetObject(void);   // the current panel object, or null

// Conversation.
void drelDialogPanel(int textId, int portrait, float number, int flags);
// The set-up of an object of type 1000: queues it in place of any queued panel.
void drelDialogPanelCreate(KLGOB* gob, int textId, int portrait, float number, int flags);
int  drelDialogIsDone(void);
void drelDialogDestroy(void);
void drelDialogSetVisible(int on);
int  drelDialogGetVisible(void);
void drelDialogSetHide(int on);
void drelDrawHudText(const char* text, float x, float y, float w, float h);

// Message boxes and text entry; numbers outside the used slots are ignored.
int  drelMessageBoxCreate(float x, float y, float w, float h, int textId, int frame);
void drelMessageBoxDestroy(int n);
void drelMessageBoxSetText(int n, int textId);
void drelEditString(int box, const char* text);
int  drelGetEditResult(void);   // 0 editing, 1 accepted, 2 cancelled
const char* drelGetEditString(void);

void drelShowToolTipMessage(float x, float y, float w, float h, float seconds, int textId);
void drelHideToolTipMessage(void);
void drelShowLegalMumboJumbo(int on);
void drelSetMumboJumboA(float alpha);
void drelShowUpsellText(int on);
void drelShowCredits(int withExtra);
void drelHideCredits(void);
void drelCreditsSetSpeed(float speed);
int  drelCreditsIsDone(void);
void drelShowComputerMessage(float x, float y, float w, float h, int textId);
void drelHideComputerMessage(void);
int  drelComputerMessageDone(void);
void drelZoomMessage(int textId);
void drelShowCheckpointSnapshot(const char* picture, int textId);
void drelHideCheckpointSnapshot(void);
void drelShowDemoCaption(float x, float y, float w, float h, int textId);
void drelHideDemoCaption(void);

// For tests: a zoom slot's place and zoom (false when free).
bool drelZoomSlotGet(int slot, float* x, float* y, float* zoom);
// For tests: the conversation's element line height (0 without one) and fade.
float drelDialogLineHeight(void);
float drelDialogFade(void);
KLGOB* drelDialogBoxObject(void);
// For tests: the tool-tip shown, or null.
const struct drelTextElement* drelToolTipElement(void);
