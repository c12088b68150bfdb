// Constant answers behind the script names of features this PC build does
// not have (vibration, memory cards, analog tuning, video modes by number).
#pragma once

void  ztStubNoOp(void);
int   ztStubReturnZero(void);
int   ztStubReturnOne(void);
float ztGetAnalogDeadzone(void);
float ztGetAnalogSensitivity(void);
int   ztControlHasVMU(int n);
int   ztControlGetActiveVMU(void);
int   ztVideoGetMode(void);
