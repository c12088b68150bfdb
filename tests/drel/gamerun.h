// The game's own entry points as tests drive them: the platform's start,
// the game's start-up with its window class, and the teardown of both.
#pragma once

void gameRunStartPlatform(void);
// The platform, the window class and drelGameInit.
void gameRunInit(void);
// After a run: the game's shutdown when it was started, its scenes, window
// and scripts, then the platform, the window class and the driven clock.
void gameRunEnd(bool started);
bool gameRunQuitPosted(void);   // takes the waiting messages; true when one was the quit
