/*
 * Functions that return fixed values and keep no state.
 */
#include "zent/ztstub.h"

void ztStubNoOp(void) {}
int ztStubReturnZero(void) { return 0; }
int ztStubReturnOne(void) { return 1; }
float ztGetAnalogDeadzone(void) { return 0.5f; }
float ztGetAnalogSensitivity(void) { return 0.0f; }
// Index 0 reports 100, and any other index reports -1.
int ztControlHasVMU(int n) { return n != 0 ? -1 : 100; }
int ztControlGetActiveVMU(void) { return 99; }
int ztVideoGetMode(void) { return -1; }
