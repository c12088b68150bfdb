/*
 * Keeps the console's printed lines and its command history as lists of owned string copies, and
 * runs an input row whose lines go to the script. Printing flattens the text and splits it into
 * rows, each appended through appendCopy, which drops the oldest entry beyond the limit. Once per
 * frame, kluUpdateConsole takes the line editor's key and handles Enter, Escape and the history
 * keys. It then draws the input row and the lines with the font "font", in the 0..1 fractions set
 * by kluInitConsole.
 */
#include "klu/kluconsole.h"

#include <cstdio>
#include <cstring>

#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klhooks.h"
#include "klu/klulineedit.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"
#include "zent/ztstr.h"

// Before kluInitConsole (the configuration script runs first) the console
// keeps lines with the game's limits.
static kluConsoleState kluConsole = {{}, 25, {}, 0, {}, {}, 0, 40, 30, 1.0f / 40, 1.0f / 30};

namespace {

void freeLines(klList* list) {
  // Each entry is a copy owned by the list, so it is freed before the list is cleared.
  for (int32_t i = 0; i < list->count; i++) ZT_FREE((void*)klListGet(list, i));
  klListClear(list, ZT_HERE);
}

// Appends a copy; beyond limit entries the oldest is dropped.
void appendCopy(klList* list, const char* text, int32_t limit) {
  char* copy = ztStrDup(text, ZT_HERE);
  if (!copy) return;
  if (klListAppend(list, (klListItem)copy, ZT_HERE) < 0) {
    ZT_FREE(copy);
    return;
  }
  // A limit of 0 or less empties the list at once.
  while (list->count > 0 && list->count > limit) {
    ZT_FREE((void*)klListGet(list, 0));
    klListRemoveAt(list, 0, ZT_HERE);
  }
}

}  // namespace

void kluInitConsole(int columns, int rows) {
  // Frees the lists of any earlier init first.
  kluFreeConsole();
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  kluConsole.columns = columns;
  kluConsole.rows = rows;
  // 30 rows give 25 lines; 5 rows or fewer give a limit of 0 or less, so no line is kept.
  kluConsole.maxLines = rows - 5;
  kluConsole.charWidth = 1.0f / columns;
  kluConsole.lineHeight = 1.0f / rows;
  if (kluConsole.maxLines > 0) _klListAllocate(&kluConsole.lines, kluConsole.maxLines, ZT_HERE);
  _klListAllocate(&kluConsole.history, KLU_CONSOLE_HISTORY, ZT_HERE);
  kluConsole.historyPos = 0;
  kluConsole.lastCommand[0] = 0;
  kluConsole.input[0] = 0;
  kluConsole.inputActive = 0;
  kluLineEditStart(kluConsole.input, KLU_CONSOLE_INPUT, 0);
}

void kluFreeConsole(void) {
  freeLines(&kluConsole.lines);
  freeLines(&kluConsole.history);
  klListFree(&kluConsole.lines, ZT_HERE);
  klListFree(&kluConsole.history, ZT_HERE);
}

void kluClearConsole(void) { freeLines(&kluConsole.lines); }

void kluConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  kluConsoleVPrint(format, args);
  va_end(args);
}

void kluConsoleVPrint(const char* format, va_list args) {
  char text[KLU_CONSOLE_FORMAT];
  // Longer text is truncated to fit the buffer, and a formatting error prints an empty line.
  if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
  kluConsoleFlatten(text);
  size_t length = strlen(text);
  char line[KLU_CONSOLE_FIRST + 1];
  snprintf(line, sizeof line, "%.*s", KLU_CONSOLE_FIRST, text);
  kluConsoleAddLine(line);
  // Continuation rows are indented five spaces, so text of KLU_CONSOLE_FIRST + KLU_CONSOLE_MORE +
  // 1 characters gives three rows.
  for (size_t at = KLU_CONSOLE_FIRST; at < length; at += KLU_CONSOLE_MORE) {
    snprintf(line, sizeof line, "     %.*s", KLU_CONSOLE_MORE, text + at);
    kluConsoleAddLine(line);
  }
}

void kluConsoleFlatten(char* text) {
  for (char* p = text; *p; p++)
    if (*p == '\n' || *p == '\r' || *p == '\t') *p = ' ';
}

void kluConsoleAddLine(const char* text) { appendCopy(&kluConsole.lines, text, kluConsole.maxLines); }

void kluConsoleAddHistory(const char* text) {
  if (text[0]) appendCopy(&kluConsole.history, text, KLU_CONSOLE_HISTORY);
}

const char* kluConsoleLine(int i) { return (const char*)klListGet(&kluConsole.lines, i); }

const kluConsoleState* kluGetConsole(void) { return &kluConsole; }

// The input row and drawing: keys through the line editor, the history
// walk, and the rows drawn with the font "font".
void kluEnableConsoleInput(void) {
  kluConsole.inputActive = 1;
  kluConsole.input[0] = 0;
  kluLineEditStart(kluConsole.input, KLU_CONSOLE_INPUT, 0);
  klDisableControl();
}

namespace {

// The script may print, clear the console or change its input: a line runs
// from a copy.
void runLine(const char* text) {
  char line[KLU_CONSOLE_INPUT];
  snprintf(line, sizeof line, "%s", text);
  drelLuaDoString(line);
}

void setInput(const char* text) {
  snprintf(kluConsole.input, sizeof kluConsole.input, "%s", text);
  kluLineEditStart(kluConsole.input, KLU_CONSOLE_INPUT, 0);
}

void enter(void) {
  char line[KLU_CONSOLE_INPUT];
  // The input is copied first, because printing, the script and setInput below all change the
  // console.
  snprintf(line, sizeof line, "%s", kluConsole.input);
  kluConsolePrint("%s", line);
  kluConsoleAddHistory(line);
  // Placing the position past the newest entry makes the first Up bring back the newest.
  kluConsole.historyPos = kluConsole.history.count;
  runLine(line);
  snprintf(kluConsole.lastCommand, sizeof kluConsole.lastCommand, "%s", line);
  setInput("");
}

void handleKey(int key) {
  kluConsoleState& c = kluConsole;
  switch (key) {
    case KLU_KEY_ENTER:
      enter();
      break;
    case KLU_KEY_ESCAPE:
      setInput("");
      // Escape also gives back the game control that kluEnableConsoleInput took, and it clears the
      // printed lines.
      c.inputActive = 0;
      klEnableControl();
      kluClearConsole();
      break;
    case KLU_VK_UP:
      // With three entries and historyPos at 3, Up shows entry 2; at 0 it stays where it is.
      if (c.historyPos > 0) setInput((const char*)klListGet(&c.history, --c.historyPos));
      break;
    case KLU_VK_DOWN:
      if (c.historyPos < c.history.count) {
        c.historyPos++;
        // Moving Down past the newest entry empties the input again.
        setInput(c.historyPos == c.history.count ? "" : (const char*)klListGet(&c.history, c.historyPos));
      }
      break;
  }
}

void drawInput(klFont* font) {
  const kluConsoleState& c = kluConsole;
  const char* prompt = "Kelm>";
  float y = 1 - c.lineHeight, w = c.charWidth, h = c.lineHeight;
  int cursor = kluLineEditGetCursor(), visible = c.columns - 5;
  // The prompt takes five columns. With 40 columns, 35 remain, and a cursor at 50 starts the shown
  // text at 15.
  int first = cursor < visible ? 0 : cursor - visible;
  klFontDrawText(font, prompt, 0, y, w, h, 0);
  float x = klFontTextWidth(font, prompt) * w;
  klFontDrawText(font, c.input + first, x, y, w, h, 0);
  // The cursor mark goes after the widths of the shown characters up to the cursor.
  for (int i = first; i < cursor; i++) x += klFontCharWidth(font, (unsigned char)c.input[i]) * w;
  klFontDrawText(font, "_", x, y, w, h, 0);
}

}  // namespace

void kluConsoleExecuteLastCommand(void) { runLine(kluConsole.lastCommand); }

void kluUpdateConsole(void) {
  klFont* font = klFontFind("font");
  // Without that font, no key is handled and nothing is drawn.
  if (!font) return;
  if (kluConsole.inputActive) handleKey(kluLineEditKey());
  ztSetColor(1, 1, 1, 1);
  if (kluConsole.inputActive) drawInput(font);
  float y = 1 - 2 * kluConsole.lineHeight;
  // The newest line goes one row below the input row in y, and each older line a row lower, until
  // y falls below 0.
  for (int32_t i = kluConsole.lines.count; i-- > 0 && y >= 0; y -= kluConsole.lineHeight)
    klFontDrawText(font, kluConsoleLine(i), 0, y, kluConsole.charWidth, kluConsole.lineHeight, 0);
}
