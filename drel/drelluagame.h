// The game script package (generated from drel/bind by drel/bind/bindgen.py): the
// game's script functions, its types, the variables gamecontrol,
// g_runningaverage and g_userealshadows, and its constants. The script
// host runs it in place of its own tolua_open, before the engine package,
// once drelLuaUseGamePackage has handed it over.
#pragma once

struct drelGameControl;
struct drelMenu;       // script-built menus, opaque to scripts
struct drelMenuItem;

int drelLuaOpenGame(void);   // 1
// Makes drelLuaInit register the game package (the game's start-up, and
// tests that run the game's scripts, call it before drelLuaInit).
void drelLuaUseGamePackage(void);

// The frames over which the status overlay averages its timings (start 10).
extern int g_runningaverage;

// gamecontrol exists for scripts only as the game's one control block.
drelGameControl* drelBindControl(void* p);

struct drelBindEntry;
extern const drelBindEntry drelLuaGameCatalog[];   // the bound script functions
extern const int drelLuaGameCatalog_count;
