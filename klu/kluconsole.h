// The console: the text lines printed by the engine, the script host and
// the game (the newest kept, the oldest dropped), an input row whose line
// runs as a script when Enter is pressed, and the last twenty commands.
// Drawn with the font "font"; nothing happens while it does not exist.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "zent/kllist.h"

enum {
  KLU_CONSOLE_INPUT = 256,    // input line and last command, with their zero
  KLU_CONSOLE_HISTORY = 20,
  KLU_CONSOLE_FORMAT = 1024,  // a printed message is cut at 1023 characters
  KLU_CONSOLE_FIRST = 80,     // characters on a message's first line
  KLU_CONSOLE_MORE = 75,      // on each further line, behind five spaces
};

typedef struct kluConsoleState {
  klList lines;       // owned copies, oldest first
  int32_t maxLines;   // rows - 5
  klList history;     // owned copies, oldest first
  int32_t historyPos; // 0 to history.count
  char input[KLU_CONSOLE_INPUT];
  char lastCommand[KLU_CONSOLE_INPUT];
  int32_t inputActive;
  int32_t columns, rows;
  float charWidth, lineHeight;   // screen fractions
} kluConsoleState;

const kluConsoleState* kluGetConsole(void);

void kluInitConsole(int columns, int rows);
void kluFreeConsole(void);
void kluClearConsole(void);
void kluConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void kluConsoleVPrint(const char* format, va_list args);
void kluConsoleFlatten(char* text);
void kluConsoleAddLine(const char* text);
void kluConsoleAddHistory(const char* text);
const char* kluConsoleLine(int i);   // 0 is the oldest kept line; null outside
void kluEnableConsoleInput(void);    // command input off, text entry on
void kluConsoleExecuteLastCommand(void);
// Once a frame, inside the 2-D overlay: takes one key while input is
// active (Enter runs the line, Esc closes input and clears the lines, Up
// and Down walk the history), then draws the input row at the bottom and
// the kept lines above it, newest lowest.
void kluUpdateConsole(void);
