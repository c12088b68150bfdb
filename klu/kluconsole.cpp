#include "klu/kluconsole.h"

#include <cstdio>
#include <cstring>

#include "klu/klulineedit.h"
#include "zent/ztmem.h"
#include "zent/ztstr.h"

// Before kluInitConsole (the configuration script runs first) the console
// keeps lines with the game's limits.
kluConsoleState kluConsole = {{}, 25, {}, 0, {}, {}, 0, 40, 30, 1.0f / 40, 1.0f / 30};

namespace {

void freeLines(klList* list) {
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
  while (list->count > 0 && list->count > limit) {
    ZT_FREE((void*)klListGet(list, 0));
    klListRemoveAt(list, 0, ZT_HERE);
  }
}

}  // namespace

void kluInitConsole(int columns, int rows) {
  kluFreeConsole();
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  kluConsole.columns = columns;
  kluConsole.rows = rows;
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
  if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
  kluConsoleFlatten(text);
  size_t length = strlen(text);
  char line[KLU_CONSOLE_FIRST + 1];
  snprintf(line, sizeof line, "%.*s", KLU_CONSOLE_FIRST, text);
  kluConsoleAddLine(line);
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
