// One frame of a framed 20-item menu on a 640 x 480 window: sliders, check
// boxes, combo boxes and text boxes, every item with its script methods
// and the menu's Update method in the script: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drel/drelframe.h"
#include "drel/drelgui.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "host/hdisplay.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/kltexture.h"
#include "glwindow.h"
#include "tools/texwrite.h"
#include "zent/zt2d.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Writes data/<name>.tex as a solid texture of w by h texels, grey in all three colour channels,
// alpha 255, with blend set.
void texture(const char* name, int w, int h, uint8_t grey) {
  twHeader hd;
  hd.width = (uint32_t)w;
  hd.height = (uint32_t)h;
  hd.blend = 1;
  twWrite(std::string("data/") + name + ".tex", twSolid(hd, {grey, grey, grey, 255}));
}

// Builds 20 items. mod(i, 5) picks each item's widget: 0 none, 1 slider, 2 check box, 3 combo box
// with LOW and HIGH, 4 text box, so there are four of each. Every item gets empty Highlight, Inc
// and Dec methods, and the menu's Update counts its calls in the global updates.
const char* const kMenuScript =
    "updates = 0\n"
    "benchmenu = drelCreateMenu(0.5, 0.05, 0.03, 0.035, 0.01, JUSTIFY_RIGHT, 1)\n"
    "benchmenu.Update = function(self) updates = updates + 1 end\n"
    "local i = 0\n"
    "while i < 20 do\n"
    "  local item = drelCreateMenuItem(benchmenu, 'OPTION ' .. i)\n"
    "  item.Highlight = function(self) end\n"
    "  item.Inc = function(self, v) end\n"
    "  item.Dec = function(self, v) end\n"
    "  local kind = mod(i, 5)\n"
    "  if kind == 1 then drelMenuItemAddSlider(item, 0.1, 0.5)\n"
    "  elseif kind == 2 then drelMenuItemAddCheckBox(item, 1)\n"
    "  elseif kind == 3 then\n"
    "    drelMenuItemAddComboBox(item)\n"
    "    drelMenuItemAddComboString(item, 'LOW') drelMenuItemAddComboString(item, 'HIGH')\n"
    "  elseif kind == 4 then drelMenuItemAddTextBox(item, 'PLAYER', 0.2) end\n"
    "  i = i + 1\n"
    "end\n"
    "drelSetCurrentMenu(benchmenu, 1)\n";

// Each iteration is one drelMenuUpdate between ztBegin2D and ztEnd2D. The menu, font and textures
// come from main.
void BM_MenuUpdateOf20ItemsWithWidgets(benchmark::State& state) {
  for (auto _ : state) {
    ztBegin2D();
    drelMenuUpdate();
    ztEnd2D();
  }
  state.counters["items"] = 20;
}
BENCHMARK(BM_MenuUpdateOf20ItemsWithWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);
  // Without DISPLAY, or when the display probe is not complete, the program prints a note and
  // exits with 0 rather than failing.
  if (!getenv("DISPLAY") || hostDisplayProbe() != HOST_PROBE_COMPLETE) {
    printf("drel_menu_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  benchGameStart("drel_menu_bench", true);
  // The window is opened first; textures, the font and the GUI are set up after it.
  openGLWindow(640, 480, 2, 1);
  klTextureInit();
  klInitControl(150, 10);
  // The font texture is 64 by 64 white; the five widget textures are 8 by 8 mid grey (128).
  texture("font", 64, 64, 255);
  for (const char* name : {"textbox1", "textbox2", "optionbox1", "pointer", "alienhealth"}) texture(name, 8, 8, 128);
  drelMainSetTextFont(klFontCreate("font", 16, 16));
  drelGuiInit();
  drelLuaDoString(kMenuScript);
  // showMenu is set so that drelMenuUpdate has the current menu to handle.
  drelControl.showMenu = 1;
  ztSetDeltaT(1 / 60.0f);
  // Runs the benchmark directly, after all setup; shutdown then frees the GUI, font and control.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  drelGuiShutdown();
  klFontFree(drelMainTextFont());
  klFreeControl();
  ztStopIoThread();
  return 0;
}
