// What the platform calls in the game: its start-up, command line, frame,
// shutdown, the Alt+F4 handler (which asks the script function OnF4), the
// scripts' texture options, the game's string table and its console.
#pragma once

struct ztTexOptions;

void drelGameInit(void);
void drelGameCommandLine(const char* commandLine);
void drelGameFrame(void);
void drelGameShutdown(void);
void drelCallOnF4(void);
// The scripts' options for the texture of this resource name, asked at
// every upload: options holds the file's own, the game replaces those the
// scripts answer and leaves the rest.
void drelCallGetTexInfo(const char* resourceName, ztTexOptions* options);

// The game's string table: the 8-bit copy of text id, at most max
// characters (the platform's messages and input names).
void drelStringGetA(int id, int max, char* out);

// A line from the platform for the game's console.
void drelGamePrint(const char* text);
