// Dialog forms and their controls, shaped like the VCL's that the launcher
// and the updater were drawn with, on Qt 6 Widgets. Places are left, top,
// width and height in pixels within the parent's client area, as the forms
// give them. Each control carries its form name as its object name, so tests
// find it. Texts are UTF-8; a caption's "&" marks the next letter as the
// control's accelerator and "&&" shows one "&", on labels too.
//
// Labels size themselves to their text as the VCL's do: a right-aligned one
// keeps its right edge, a word-wrapping one keeps its width and grows down.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct hostControl* hostCtl;

enum {
  HOST_CTL_PANEL,         // lowered bevel
  HOST_CTL_BUTTON,
  HOST_CTL_GROUPBOX,
  HOST_CTL_MEMO,          // read-only, vertical scroll bar, never takes the focus
  HOST_CTL_PAGECONTROL,   // its first page is active
  HOST_CTL_PAGE,          // a page of the page control that is its parent; no place
  HOST_CTL_LABEL,         // right-aligned
  HOST_CTL_COMBO,         // drop-down list, no typing
  HOST_CTL_TRACKBAR,      // horizontal, a tick per step below it
  HOST_CTL_CHECKBOX,
  HOST_CTL_PROGRESS,      // smooth, 0 to 100, no text
  HOST_CTL_STATUS,        // a left-aligned label that keeps its left edge
};

// The application, once per process: 0 when no window system answers.
int  hostAppInit(const char* title);
int  hostAppRun(void);              // until the last form closes
void hostAppProcessEvents(void);    // lets pending window messages through

// A form with a fixed client area, a single border and the system menu only.
hostCtl hostFormCreate(const char* name, int clientWidth, int clientHeight,
                       const char* fontFamily, int pointSize);
// A form drawn in a face this machine lacks: narrows the stand-in face until
// text, as wide as width in the designed face, fits that width again. Call
// before the controls are made.
void hostFormFitFace(hostCtl form, const char* text, int width);
void hostFormDestroy(hostCtl form);
void hostFormShow(hostCtl form);
void hostFormCentre(hostCtl form);  // on the screen
void hostFormClose(hostCtl form);
// Every close, by the window manager or hostFormClose, asks handler first:
// false keeps the form open.
void hostFormOnClose(hostCtl form, std::function<bool()> handler);
// The open-file dialog over form: title, the directory it starts in, the
// proposed name, a filter such as "Patch files (*.rtp *.RTP)" and the
// extension added to a bare name. 1 with the chosen path, 0 on cancel.
int hostFormOpenFile(hostCtl form, const char* title, const char* dir, const char* proposed,
                     const char* filter, const char* defaultExt, std::string* chosen);
void* hostFormWidget(hostCtl form); // the Qt widget, for tests

hostCtl hostCtlCreate(int kind, hostCtl parent, const char* name, int left, int top, int width,
                      int height);
// A form's controls as drawn, parents before their children (parent null:
// the form); each created control is added to controls with its name.
struct hostCtlRow {
  const char* name;
  int kind;
  const char* parent;
  int left, top, width, height;
};
void hostCtlCreateRows(hostCtl form, const hostCtlRow* rows, size_t count,
                       std::vector<std::pair<std::string, hostCtl>>* controls);
// The control of that name in such a list; null when none.
hostCtl hostCtlFind(const std::vector<std::pair<std::string, hostCtl>>& controls, const char* name);

void hostCtlSetText(hostCtl c, const char* text);   // caption, page or group-box title
void hostCtlGetPlace(hostCtl c, int* left, int* top, int* width, int* height);
void hostCtlSetPlace(hostCtl c, int left, int top, int width, int height);
void hostCtlSetEnabled(hostCtl c, int enabled);
void hostCtlSetWordWrap(hostCtl c, int wrap);       // labels
void hostCtlSetFocus(hostCtl c);
// Buttons: a click. Lists: the user chose an item (never a change made in code).
void hostCtlOnClick(hostCtl c, std::function<void()> handler);

void hostListAdd(hostCtl list, const char* text);
int  hostListIndex(hostCtl list);                   // -1: no selection
void hostListSetIndex(hostCtl list, int index);     // outside the items: no selection

int  hostCheckGet(hostCtl box);
void hostCheckTextOnLeft(hostCtl box);              // the text left of the box
void hostCheckSet(hostCtl box, int checked);

void hostTrackSetRange(hostCtl bar, int min, int max, int page);
int  hostTrackGet(hostCtl bar);
void hostTrackSet(hostCtl bar, int position);       // clamped to the range

void hostMemoClear(hostCtl memo);
void hostMemoAddLine(hostCtl memo, const char* line);
void hostMemoCaretToStart(hostCtl memo);            // nothing selected, the first line shows
void hostMemoRemoveLastLine(hostCtl memo);

// The bar's maximum and position; a position outside 0 to max is clamped.
void hostProgressSet(hostCtl bar, int max, int position);

// A modal box over the active form (HOST_MB_* flags of host/hbox.h: OK,
// OK/Cancel or Yes/No, the icon, the second button as the default); its
// answer, HOST_IDOK, HOST_IDCANCEL, HOST_IDYES or HOST_IDNO. Without an
// application: the default answer.
int hostFormMessageBox(const char* text, const char* caption, unsigned flags);
