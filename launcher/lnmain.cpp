// drel, the launcher: its own directory is the installation.
#include <cstdio>
#include <exception>
#include <string>

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hform.h"
#include "host/hproc.h"
#include "launcher/lnform.h"

int main() {
  char dir[4096];
  // Entering its own directory makes relative paths resolve there, and the same directory is
  // passed to the form as the installation.
  if (!hostExecutableDirectory(dir, sizeof dir) || !hostChangeDirectory(dir)) {
    hostMessageBox(nullptr, "The launcher cannot enter its own directory.", "DREL Launcher",
                   HOST_MB_ICONERROR);
    return 1;
  }
  if (!hostAppInit("DREL Launcher")) {
    hostMessageBox(nullptr, "The launcher finds no window system.", "DREL Launcher",
                   HOST_MB_ICONERROR);
    return 1;
  }
  try {
    // The form is destroyed before main returns from any branch below.
    TFormMain form(dir);
    if (form.Ended()) return 0;
    form.Show();
    return hostAppRun();
  } catch (const std::exception& e) {
    // An exception from building or running the form ends the launcher with code 1 after a message
    // box.
    fappMessageBox(e.what(), "DREL Launcher", HOST_MB_ICONERROR);
    return 1;
  }
}
