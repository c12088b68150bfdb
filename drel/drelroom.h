// Rooms: objects of type 803 with boxes and lists of the rooms seen from
// them. Every frame the rooms seen from the camera are shown and the rest
// put in stasis; entering a room can change the resource section, the music
// and the sound environment. Also the 50 checkpoints a level starts at and
// the player camera cheat.
#pragma once
#include "drel/drelgametab.h"

enum { DREL_CHECKPOINTS = 50 };

int drelAddRoom(KLGOB* room);   // the room number, -1 refused
int drelGetRoomNum(KLGOB* room);
int drelGetRoomCount(void);
drelRoom* drelGetRoom(int n);   // null outside the list
void drelRoomSetMusic(int room, int track);
void drelRoomSetEnv(int room, int environment);
void drelRoomSetBB(int room, float x0, float y0, float z0, float x1, float y1, float z1);
void drelRoomAddVisible(int room, KLGOB* seen);
void drelRoomSetLoad(int room, int section);
void drelRoomSetCheckpoint(int room, int checkpoint);
void drelDestroyRoom(KLGOB* room);
// Drops every list entry of a room object that is going away, however it
// was deleted, so no room outlives its object.
void drelRoomForgetObject(KLGOB* room);
KLGOB* drelGetCurrentRoomGob(void);
void drelRoomsFree(void);       // every room forgotten, no current room
void drelRoomsUpdate(void);     // the frame's step for the game scene

// Checkpoints outside 0-49 are ignored; their section reads -1.
void drelSetCheckpoint(int n, float x, float y, float z, float yaw, int section);
void drelCheckpointAddDeleteRoom(int n, KLGOB* room);
void drelCheckpointSetPrevCheckpoint(int n, int previous);
int drelCheckpointGetSection(int n);
void drelWarpToCheckpoint(KLGOB* gob, int n);
void drelCheckpointsReset(void);

void drelTogglePlayerCameraCheat(void);
int drelIsPlayerCameraCheat(void);
int drelCameraCheatIsOn(void);
void drelSetPlayerCameraCheatMode(int mode);
int drelGetPlayerCameraCheatMode(void);
void drelCameraCheatOff(void);
void drelCameraCheatUpdate(void);
void drelCameraCheatReset(void);   // off, mode 0, timer 0
