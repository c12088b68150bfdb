// What the platform calls in the game: its start-up, command line, frame,
// shutdown, the Alt+F4 handler (which asks the script function OnF4) and
// the 8-bit form of a numbered text of the game's string table.
#pragma once

void drelGameInit(void);
void drelGameCommandLine(const char* commandLine);
void drelGameFrame(void);
void drelGameShutdown(void);
void drelCallOnF4(void);
void drelStringGetA(int id, int max, char* out);
