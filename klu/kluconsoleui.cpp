// The console's input row and drawing: keys through the line editor, the
// history walk, and the rows drawn with the font "font".
#include <cstdio>

#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klhooks.h"
#include "klu/kluconsole.h"
#include "klu/klulineedit.h"
#include "zent/ztstate.h"

// Empties the buffer before the editor starts on it, so the editor's length and cursor both begin
// at 0; the editor keeps its own length and cursor, so it must be restarted whenever it is given
// this buffer.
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
  // snprintf cuts the text at 255 characters plus the zero, the size of the input row.
  char line[KLU_CONSOLE_INPUT];
  snprintf(line, sizeof line, "%s", text);
  drelLuaDoString(line);
}

// Restarts the editor after every change to the buffer, so its length and cursor (at the end)
// match the new text; without this the editor would go on with the old line's length.
void setInput(const char* text) {
  snprintf(kluConsole.input, sizeof kluConsole.input, "%s", text);
  kluLineEditStart(kluConsole.input, KLU_CONSOLE_INPUT, 0);
}

// The one copy is printed, added to history, run and kept as the last command, even if the script
// changes the input while it runs.
void enter(void) {
  char line[KLU_CONSOLE_INPUT];
  snprintf(line, sizeof line, "%s", kluConsole.input);
  kluConsolePrint("%s", line);
  kluConsoleAddHistory(line);
  // Points past the newest entry, so the next Up shows the command just entered.
  kluConsole.historyPos = kluConsole.history.count;
  runLine(line);
  // Stored only after the run, so a script that runs the last command during its own run gets the
  // previous one.
  snprintf(kluConsole.lastCommand, sizeof kluConsole.lastCommand, "%s", line);
  setInput("");
}

// Gets what kluLineEditKey returns; 0 and any code not listed here do nothing.
void handleKey(int key) {
  kluConsoleState& c = kluConsole;
  switch (key) {
    case KLU_KEY_ENTER:
      enter();
      break;
    // Escape also empties the kept lines, not only the input row.
    case KLU_KEY_ESCAPE:
      setInput("");
      c.inputActive = 0;
      klEnableControl();
      kluClearConsole();
      break;
    case KLU_VK_UP:
      // The position is decremented before it is read: with three entries and the position at 3,
      // Up shows entry 2; at 0 nothing changes.
      if (c.historyPos > 0) setInput((const char*)klListGet(&c.history, --c.historyPos));
      break;
    case KLU_VK_DOWN:
      if (c.historyPos < c.history.count) {
        c.historyPos++;
        // Walking past the newest entry gives an empty row: with three entries and the position at
        // 2, Down makes it 3, which equals the count, so the input is emptied.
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
  // Scrolls the text so the cursor stays in view; five columns go to the prompt. With 80 columns,
  // 75 are visible, and a cursor at 100 draws the text from character 25.
  int first = cursor < visible ? 0 : cursor - visible;
  klFontDrawText(font, prompt, 0, y, w, h, 0);
  float x = klFontTextWidth(font, prompt) * w;
  klFontDrawText(font, c.input + first, x, y, w, h, 0);
  // The cursor's x is the prompt's width plus the widths of the shown characters before the
  // cursor, each scaled by charWidth.
  for (int i = first; i < cursor; i++) x += klFontCharWidth(font, (unsigned char)c.input[i]) * w;
  klFontDrawText(font, "_", x, y, w, h, 0);
}

}  // namespace

void kluConsoleExecuteLastCommand(void) { runLine(kluConsole.lastCommand); }

void kluUpdateConsole(void) {
  // The font is looked up every frame; while it is missing, no key is taken from the input either.
  klFont* font = klFontFind("font");
  if (!font) return;
  if (kluConsole.inputActive) handleKey(kluLineEditKey());
  ztSetColor(1, 1, 1, 1);
  if (kluConsole.inputActive) drawInput(font);
  // Lines start one row above the input row, whether or not input is active. With lineHeight 0.25
  // the input sits at 0.75 and lines at 0.5, 0.25 and 0, so three are drawn, and the loop stops at
  // -0.25.
  float y = 1 - 2 * kluConsole.lineHeight;
  for (int32_t i = kluConsole.lines.count; i-- > 0 && y >= 0; y -= kluConsole.lineHeight)
    klFontDrawText(font, kluConsoleLine(i), 0, y, kluConsole.charWidth, kluConsole.lineHeight, 0);
}
