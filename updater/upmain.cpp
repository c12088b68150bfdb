// update, the updater: its own directory is the installation.
#include <exception>
#include <string>
#include <vector>

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hform.h"
#include "host/hproc.h"
#include "updater/upforms.h"

// Starts the updater from its own directory: it changes into the executable's directory,
// initializes the window system and builds the progress window from that directory and the
// arguments after the program's name. If another updater is already running, it exits with 0.
// Otherwise it shows the window, creates the patch form and returns the event loop's result. Any
// exception shows an error box and ends with 1.
int main(int argc, char** argv) {
  char dir[4096];
  if (!hostExecutableDirectory(dir, sizeof dir) || !hostChangeDirectory(dir)) {
    hostMessageBox(nullptr, "The updater cannot enter its own directory.", kUpdaterTitle, HOST_MB_ICONERROR);
    return 1;
  }
  if (!hostAppInit(kUpdaterTitle)) {
    hostMessageBox(nullptr, "The updater finds no window system.", kUpdaterTitle, HOST_MB_ICONERROR);
    return 1;
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    TfrmProgress progress(dir, args);
    if (progress.Ended()) return 0;
    progress.Show();
    TfrmPatch patch(&progress);
    return hostAppRun();
  } catch (const std::exception& e) {
    fappMessageBox(e.what(), kUpdaterTitle, HOST_MB_ICONERROR);
    return 1;
  }
}
