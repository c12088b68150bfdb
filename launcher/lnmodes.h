// What the launcher learns from the machine: the display modes, the OpenGL
// drivers the driver loader finds and, on request, one driver's vendor,
// renderer, version and extension strings, read through the loader's table
// from a hidden window with a context of its own.
//
// Display modes carry no colour depth here (host/hdisplay.h): every size the
// display offers is listed, with the usual window sizes that fit in the
// largest, smallest first. There is no enumeration to fail apart from the
// display itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gls/gls.h"

class lnTexts;

struct DisplayMode {
  int32_t width, height;
};
enum { LN_MAX_MODES = 256 };

struct DriverDetails {
  char name[256];
  char vendor[256], renderer[256], version[256];
  char extensions[4096];
  uint8_t loadOk;        // 1 until a query of the driver fails
  uint8_t infoFetched;   // 1 once it was queried, well or not
};

// The machine as the launcher asks it; tests put a fake one in its place.
struct lnMachine {
  int (*modeCount)(void);                 // -1: no display to ask
  int (*modeGet)(int i, int* width, int* height);
  uint32_t (*enumerateDrivers)(void);
  int (*getDriverInfo)(uint32_t index, glsDriverInfo* out);
  int (*loadDriver)(uint32_t index);      // GLS_OK when loaded
};
extern const lnMachine lnRealMachine;
void lnSetMachine(const lnMachine& m);   // lnRealMachine until set

// The lists as BuildDriverAndModeLists left them; i inside the list.
int lnGetModeCount(void);
const DisplayMode& lnGetMode(int i);
const std::vector<DriverDetails>& lnGetDrivers(void);
// After a query of driver i: it is fetched, and loadOk stays only when the
// query worked.
void lnMarkDriverFetched(int i, int loadOk);

// Once at start-up: 1 when both lists exist, else 0 after a message; a list
// whose step failed is empty.
int BuildDriverAndModeLists(const lnTexts& texts);
// 1 when driver i's strings were read into its details.
int QueryDriverDetails(const lnTexts& texts, int i);
// The driver-info memo's lines for a fetched driver.
std::vector<std::string> lnDriverInfoLines(const DriverDetails& d, const lnTexts& texts);
// The lists and the probe window's class go (the form's end).
void lnReleaseLists(void);
