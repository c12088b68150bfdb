/*
 * Runs the loading screen's own loop. Each pass feeds the sound and resource loaders, but draws
 * only once kDrawInterval has passed: the picture and bar, any error box, and the dialogs. The
 * picture's brightness rises while loading runs and falls after it. The loop therefore ends only
 * when the queue is empty, the fade has reached 0 and any computer message is done. The real frame
 * delta is lent to the dialogs during the loop and restored when it ends.
 */
#include "drel/drelload.h"

#include <cmath>

#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "kelm/klcommand.h"
#include "kelm/kloverlay.h"
#include "kelm/klscene.h"
#include "zent/zt2d.h"
#include "zent/ztgame.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

const double kDrawInterval = 1.0 / 15.0;
const float kBrightnessStep = 0.13333334f;

// 1 retry, 2 quit, 0 no answer yet.
int errorAnswer(void) {
  if (klGetCommandValue(DREL_COM_MENUSELECT) > 0 || klGetCommandValue(DREL_COM_MENUSELECT2) > 0) return 1;
  if (klGetCommandValue(DREL_COM_MENUCANCEL) > 0 || klGetCommandValue(DREL_COM_MENUCANCEL2) > 0 || ztCloseRequested())
    return 2;
  return 0;
}

}  // namespace

float drelLoadingProgress(unsigned bytesRead, int expectedBytes) {
  // With no expected size the fill grows by 0.0000002 per byte, so 2,500,000 bytes give 0.5 and
  // 5,000,000 fill the bar.
  float p = expectedBytes != 0 ? (float)((double)bytesRead / (double)expectedBytes) : (float)(bytesRead * 0.0000002);
  // The negated test also catches NaN, which fails every comparison, and the negative fill a
  // negative expected size gives.
  if (!(p >= 0)) p = 0;
  return p > 1.0f ? 1.0f : p;
}

void drelShowLoadingScreen(const char* picture, int expectedBytes, int clear, int messageId) {
  if (!picture) picture = "";
  bool message = messageId != -1;
  if (message) drelShowComputerMessage(0.1f, 0.8f, 0.8f, 0.1f, messageId);
  ztSetClearColor(0, 0, 0);
  if (clear) {
    ztClearScreen();
    ztSwapBuffers();
  }
  ztResetBytesLoaded();
  float b = 0;
  double lastDraw = 0;
  int box = -1;
  ztResourceRecord* pic = nullptr;
  ztResourceRecord* bar = nullptr;
  float savedReal = ztGetRealDeltaT();
  bool quit = false;
  while (ztIsLoadingResources() || b > 0 || (message && !drelComputerMessageDone())) {
    // The picture is taken as soon as it can be, and the bar's texture only together with it.
    if (!pic && picture[0]) {
      pic = drelTakeTexture(picture);
      if (pic && !bar) bar = drelTakeTexture("loading");
    }
    ztSndUpdate();
    ztUpdateResources();
    double now = ztGetTime();
    // The loaders keep running between drawings; a clock that went backwards also forces a
    // drawing.
    if (!(now - lastDraw > kDrawInterval || now < lastDraw)) continue;
    // The first drawing, or one after the clock went back, counts as one full interval for the
    // dialogs.
    float since = lastDraw > 0 && now > lastDraw ? (float)(now - lastDraw) : (float)kDrawInterval;
    lastDraw = now;
    drelTrace("loading draw");
    ztClearScreen();
    float p = drelLoadingProgress(ztGetBytesLoaded(), expectedBytes);
    if (!ztIsLoadingResources()) {
      // Once loading stops, the bar shows full while the picture fades; b above 0 keeps the loop
      // going until the fade ends.
      b = std::fmax(0.0f, b - kBrightnessStep);
      p = 1.0f;
    } else {
      b = std::fmin(1.0f, b + kBrightnessStep);
    }
    if (pic) klDrawLoadingScreen(pic, bar, b, p);
    ztBegin2D();
    // The box appears only while the fail count is exactly five; it is created once and kept
    // across passes until answered.
    if (ztGetResourceFailCount() == 5) {
      if (box < 0) box = drelMessageBoxCreate(0.1f, 0.25f, 0.8f, 0.35f, 175, 1);
      klUpdateControl();
      int answer = errorAnswer();
      if (answer == 1 || answer == 2) {
        drelMessageBoxDestroy(box);
        box = -1;
        // Either answer clears the failure and removes the box; cancelling then quits and leaves
        // the loop at once.
        ztRetryResourceLoad();
        if (answer == 2) {
          ztQuit(1);
          quit = true;
          break;
        }
      }
    }
    // The dialogs fade and type on the time since the last drawing; the
    // game clock stays where the level left it.
    ztSetRealDeltaT(since);
    drelDialogUpdate();
    drelDialogDraw();
    ztEnd2D();
    ztSwapBuffers();
  }
  ztSetRealDeltaT(savedReal);
  // The picture and bar are released, and the game scene fades, only when a picture was named and
  // the loop did not end in a quit.
  if (pic && picture[0] && !quit) {
    ztReleaseResource(pic);
    if (bar) ztReleaseResource(bar);
    if (KLSCENE* scene = drelMainGameScene()) klSceneFade(scene, 0, 0, 0, 1, 0.5f, 0.5f, 1, 1);
  }
  drelHideComputerMessage();
}
