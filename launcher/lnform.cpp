/*
 * TFormMain builds the launcher's dialog from a control table, names its controls in the language
 * from update.ini, fills the driver and resolution combos from the lists kept in lnmodes, and
 * loads the working settings from save/config.lua into the controls. The constructor's order
 * matters: controls exist before any text is set, the single-instance lock is taken before
 * anything is read, and the mode and driver lists are built before the combos and SetControls
 * index into them. Combo indices match the list indices in lnmodes. The buttons read the controls
 * back through SaveSettings, which writes config.lua before the game or its test run is spawned
 * from the installation directory.
 */
#include "launcher/lnform.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "formapp/fapp.h"
#include "host/hfile.h"
#include "host/hini.h"
#include "host/hproc.h"
#include "launcher/lnmodes.h"
#include "launcher/lnscript.h"
#include "launcher/lntext.h"
#include "updater/drelpatch.h"
#include "zent/ztdxver.h"

namespace {

// The dialog as it was drawn, parents before their children.
const hostCtlRow kControls[] = {
    {"Panel1", HOST_CTL_PANEL, nullptr, 0, 286, 280, 72},
    {"BPlay", HOST_CTL_BUTTON, "Panel1", 152, 8, 107, 25},
    {"BExit", HOST_CTL_BUTTON, "Panel1", 152, 40, 107, 25},
    {"BTest", HOST_CTL_BUTTON, "Panel1", 24, 40, 105, 25},
    {"BUpdate", HOST_CTL_BUTTON, "Panel1", 24, 8, 105, 25},
    {"GBDriverInfo", HOST_CTL_GROUPBOX, nullptr, 0, 176, 280, 105},
    {"MDriverInfo", HOST_CTL_MEMO, "GBDriverInfo", 2, 15, 276, 88},
    {"PageControl1", HOST_CTL_PAGECONTROL, nullptr, 0, 0, 281, 177},
    {"TSGeneral", HOST_CTL_PAGE, "PageControl1", 0, 0, 0, 0},
    {"GBVideoSettings", HOST_CTL_GROUPBOX, "TSGeneral", 0, 0, 273, 145},
    {"LDriver", HOST_CTL_LABEL, "GBVideoSettings", 45, 24, 28, 13},
    {"LResolution", HOST_CTL_LABEL, "GBVideoSettings", 24, 48, 50, 13},
    {"LTexQuality", HOST_CTL_LABEL, "GBVideoSettings", 3, 72, 71, 13},
    {"LColorDepth", HOST_CTL_LABEL, "GBVideoSettings", 17, 96, 56, 13},
    {"LFiltering", HOST_CTL_LABEL, "GBVideoSettings", 38, 120, 36, 13},
    {"CBDriver", HOST_CTL_COMBO, "GBVideoSettings", 80, 16, 185, 21},
    {"CBResolution", HOST_CTL_COMBO, "GBVideoSettings", 80, 40, 113, 21},
    {"TBTexQuality", HOST_CTL_TRACKBAR, "GBVideoSettings", 80, 64, 121, 25},
    {"CBMipmap", HOST_CTL_CHECKBOX, "GBVideoSettings", 168, 88, 97, 17},
    {"CBFullScreen", HOST_CTL_CHECKBOX, "GBVideoSettings", 168, 104, 97, 17},
    {"CBHardwareTL", HOST_CTL_CHECKBOX, "GBVideoSettings", 168, 120, 97, 17},
    {"CBColorDepth", HOST_CTL_COMBO, "GBVideoSettings", 80, 88, 73, 21},
    {"CBFiltering", HOST_CTL_COMBO, "GBVideoSettings", 80, 112, 73, 21},
    {"BDetails", HOST_CTL_BUTTON, "GBVideoSettings", 200, 40, 65, 21},
    {"TSAdvanced", HOST_CTL_PAGE, "PageControl1", 0, 0, 0, 0},
    {"CBSoftSound", HOST_CTL_CHECKBOX, "TSAdvanced", 8, 16, 257, 17},
    {"CBDXVM", HOST_CTL_CHECKBOX, "TSAdvanced", 8, 40, 257, 17},
};

// Which localised text each control shows.
const struct {
  const char* control;
  const char* key;
} kTexts[] = {
    {"TSGeneral", "General"},          {"TSAdvanced", "Advanced"},
    {"GBVideoSettings", "VidSettings"}, {"GBDriverInfo", "DriverInfo"},
    {"BUpdate", "GetUpdate"},          {"BTest", "TestSettings"},
    {"BPlay", "Play"},                 {"BExit", "Exit"},
    {"BDetails", "GetInfo"},           {"LDriver", "Driver"},
    {"LResolution", "Resolution"},     {"LTexQuality", "TexQuality"},
    {"LColorDepth", "ColorDepth"},     {"LFiltering", "Filtering"},
    {"CBMipmap", "Mipmap"},            {"CBFullScreen", "FullScreen"},
    {"CBHardwareTL", "HardwareTL"},    {"CBSoftSound", "DisabelSound"},
    {"CBDXVM", "UseDirectX"},
};

// The working settings before the script is read.
const ztVideoSettings kDefaults = {640, 480, 16, 16, 60, 1, 1, 0.8f, 0, 1, 0, 0};
const int kDefaultSoftwareSound = 1;

}  // namespace

// Looks the name up among the pairs that CreateControls stored in controls_.
hostCtl TFormMain::Control(const char* name) const { return hostCtlFind(controls_, name); }

void TFormMain::CreateControls() {
  // Panel1 sits at top 286 with height 72, so it ends exactly at the form's height of 358; the
  // width of 280 matches the full-width rows.
  form_ = hostFormCreate("FormMain", 280, 358, "MS Sans Serif", 8);
  // The labels were sized to their texts in the form's face; the widest
  // of them sets how narrow a stand-in face is drawn.
  hostFormFitFace(form_, "Texture Quality", 71);
  // Each row's parent must already exist when the row is created, and controls_ gets every row's
  // name with its control for Control to find.
  hostCtlCreateRows(form_, kControls, sizeof kControls / sizeof kControls[0], &controls_);
  // Four positions, 0 to 3, which lnQualityPosition and lnPositionQuality convert to and from the
  // settings' texture quality.
  hostTrackSetRange(Control("TBTexQuality"), 0, 3, 1);
  hostTrackSet(Control("TBTexQuality"), 0);
  hostCtlSetWordWrap(Control("LTexQuality"), 1);
  for (const char* box : {"CBMipmap", "CBFullScreen", "CBHardwareTL"}) hostCheckTextOnLeft(Control(box));
  // Index 0 is 16 and index 1 is 32; SetControls and SaveSettings map colour depth by exactly
  // these indices.
  hostListAdd(Control("CBColorDepth"), "16");
  hostListAdd(Control("CBColorDepth"), "32");
  // The VCL's default texts, until the localised ones replace them.
  const struct {
    const char* control;
    const char* text;
  } kDesigned[] = {
      {"BPlay", "Play DREL"}, {"BExit", "Exit"}, {"BTest", "Test Settings"},
      {"BUpdate", "Get Update"}, {"GBDriverInfo", "Driver Info"}, {"TSGeneral", "General"},
      {"GBVideoSettings", "Video Settings"}, {"LDriver", "Driver"}, {"LResolution", "Resolution"},
      {"LTexQuality", "Texture Quality"}, {"LColorDepth", "Color Depth"},
      {"LFiltering", "Filtering"}, {"CBMipmap", "Mipmap"}, {"CBFullScreen", "Full Screen"},
      {"CBHardwareTL", "Hardware T&&L"}, {"BDetails", "Get Info"}, {"TSAdvanced", "Advanced"},
      {"CBSoftSound", "Disable 3D Sound Acceleration"},
      {"CBDXVM", "Use DirectX for Seting Video Modes"},
  };
  for (const auto& d : kDesigned) hostCtlSetText(Control(d.control), d.text);

  // The handlers capture this, and the form cannot be copied, so they always call the one form
  // whose controls they belong to.
  hostCtlOnClick(Control("BPlay"), [this] { BPlayClick(); });
  hostCtlOnClick(Control("BExit"), [this] { BExitClick(); });
  hostCtlOnClick(Control("BTest"), [this] { BTestClick(); });
  hostCtlOnClick(Control("BUpdate"), [this] { BUpdateClick(); });
  hostCtlOnClick(Control("BDetails"), [this] { BDetailsClick(); });
  // The driver combo's click handler refreshes the memo for the newly chosen driver.
  hostCtlOnClick(Control("CBDriver"), [this] { CBDriverChange(); });
}

// Works only once the constructor has created texts_, which happens before SetTexts is first
// called.
std::string TFormMain::LauncherText(const char* key) const { return texts_->get(key); }

void TFormMain::SetTexts() {
  // Without a Version section the defaults give a title ending in "  -  v. 1000.0".
  std::string major = hostIniReadString(ini_, "Version", "Major", "1000");
  std::string minor = hostIniReadString(ini_, "Version", "Minor", "0");
  hostCtlSetText(form_, (LauncherText("Title") + "  -  v. " + major + "." + minor).c_str());
  for (const auto& t : kTexts) {
    hostCtl c = Control(t.control);
    int left, top, w, h;
    // These labels move 8 up for the listed languages; LTexQuality already wraps from
    // CreateControls, while LColorDepth is made to wrap only for Italian.
    if (!strcmp(t.control, "LTexQuality") &&
        (language_ == "Spanish" || language_ == "German" || language_ == "French")) {
      hostCtlGetPlace(c, &left, &top, &w, &h);
      hostCtlSetPlace(c, left, top - 8, w, h);
    }
    if (!strcmp(t.control, "LColorDepth") && language_ == "Italian") {
      hostCtlSetWordWrap(c, 1);
      hostCtlGetPlace(c, &left, &top, &w, &h);
      hostCtlSetPlace(c, left, top - 8, w, h);
    }
    // The localised text replaces the designed one after any move.
    hostCtlSetText(c, LauncherText(t.key).c_str());
  }
}

TFormMain::TFormMain(const std::string& installDir) : dir_(installDir) {
  CreateControls();
  // When another launcher holds the lock, start-up ends here, before update.ini is opened or
  // texts_ is created.
  lock_ = hostInstanceLockTake("DREL Launcher");
  if (!lock_) {
    ended_ = true;
    return;
  }
  language_ = fappGetLanguage();
  // update.ini supplies both the localised texts through lnTexts and the version in the title.
  ini_ = hostIniOpen((dir_ + "/update.ini").c_str(), nullptr);
  texts_ = new lnTexts(ini_, language_);
  SetTexts();
  hostCtl filtering = Control("CBFiltering");
  // The order None, Bi, Tri makes the combo index the filter mode, 0 to 2, as SetControls and
  // SaveSettings use it.
  for (const char* key : {"FilterNone", "FilterBi", "FilterTri"})
    hostListAdd(filtering, LauncherText(key).c_str());

  uint32_t dx, platform;
  ztGetDXVersion(&dx, &platform);
  // A version below 0x500 shows the BadDirectX text and ends start-up before any list is built.
  if (dx < 0x500) {
    texts_->error(LauncherText("BadDirectX"));
    ended_ = true;
    return;
  }
  // The result is not checked: after a failure the lists stay empty, the combos get no items, and
  // SaveSettings later refuses with NoDisplayModes.
  BuildDriverAndModeLists(*texts_);

  hostCtl drivers = Control("CBDriver");
  // Items are added in list order, so the combo index is the index into lnGetDrivers; a failed
  // driver's item reads "<" plus the DriverLoadError text, "> " and its name.
  for (const DriverDetails& d : lnGetDrivers()) {
    if (d.loadOk) {
      hostListAdd(drivers, d.name);
    } else {
      std::string item(1, '<');
      item += LauncherText("DriverLoadError");
      item += "> ";
      item += d.name;
      hostListAdd(drivers, item.c_str());
    }
  }
  hostCtl modes = Control("CBResolution");
  for (int i = 0; i < lnGetModeCount(); i++) {
    char item[32];
    // Gives items such as "800 x 600"; the combo index equals the mode index.
    snprintf(item, sizeof item, "%d x %d", lnGetMode(i).width, lnGetMode(i).height);
    hostListAdd(modes, item);
  }

  // The script overrides only what it parses; the rest keeps these defaults.
  ztVideoSettings v = kDefaults;
  int softwareSound = kDefaultSoftwareSound;
  ReadConfigScript(&v, &softwareSound);
  SetControls(v, softwareSound);
}

TFormMain::~TFormMain() {
  lnReleaseLists();
  if (form_) hostFormDestroy(form_);
  delete texts_;
  hostIniClose(ini_);
  hostInstanceLockRelease(lock_);
}

void TFormMain::Show() {
  hostFormCentre(form_);
  hostFormShow(form_);
  hostFormCentre(form_);
}

// A missing file is silent and keeps the defaults; a read error shows NoReadConfig; a script whose
// video line does not parse shows InvalidConfigFile, and its sound line is still read.
void TFormMain::ReadConfigScript(ztVideoSettings* v, int* softwareSound) {
  std::string path = dir_ + "/save/config.lua";
  char resolved[4096];
  std::error_code ec;
  // The resolved path serves only the existence check; the file is opened by its unresolved path.
  if (!hostFileResolve(path.c_str(), resolved, sizeof resolved) ||
      !std::filesystem::exists(resolved, ec))
    return;
  FILE* f = hostFileOpen(path.c_str(), "rb");
  char bytes[LN_SCRIPT_BYTES * 2];   // CR LF pairs take two
  // At most twice LN_SCRIPT_BYTES bytes are read, and anything longer is cut there before
  // lnScriptText converts the bytes.
  size_t n = f ? fread(bytes, 1, sizeof bytes, f) : 0;
  if (!f || ferror(f)) {
    if (f) fclose(f);
    texts_->error(LauncherText("NoReadConfig"));
    return;
  }
  fclose(f);
  std::string text = lnScriptText(bytes, n);
  if (lnScanVideoLine(text.c_str(), v) < 1) texts_->error(LauncherText("InvalidConfigFile"));
  lnScanSoundLine(text.c_str(), softwareSound);
}

// Moves the settings into the controls; CBDriverChange is called directly so the memo shows the
// chosen driver's details.
void TFormMain::SetControls(const ztVideoSettings& v, int softwareSound) {
  hostListSetIndex(Control("CBDriver"), v.driver);
  CBDriverChange();
  hostCtl modes = Control("CBResolution");
  // The first mode is the fallback, and a matching mode replaces it: a script asking 1024 x 768 on
  // a list without that size keeps index 0, the smallest after sorting.
  hostListSetIndex(modes, 0);
  for (int i = 0; i < lnGetModeCount(); i++)
    if (lnGetMode(i).width == v.width && lnGetMode(i).height == v.height) hostListSetIndex(modes, i);
  // Only 32 picks index 1; any other depth shows 16.
  hostListSetIndex(Control("CBColorDepth"), v.colourBits == 32 ? 1 : 0);
  hostCheckSet(Control("CBFullScreen"), v.fullScreen != 0);
  // A filter mode outside 0 to 2 shows index 1: a script value of 5 selects the second filter
  // item.
  hostListSetIndex(Control("CBFiltering"), v.filterMode >= 0 && v.filterMode <= 2 ? v.filterMode : 1);
  hostTrackSet(Control("TBTexQuality"), lnQualityPosition(v.texQuality));
  hostCheckSet(Control("CBMipmap"), v.mipmap != 0);
  hostCheckSet(Control("CBDXVM"), v.useDirectDraw != 0);
  hostCheckSet(Control("CBHardwareTL"), v.hardwareTnL != 0);
  hostCheckSet(Control("CBSoftSound"), softwareSound != 0);
}

// Returns false whenever it refuses or cannot write, and every caller then starts nothing. A
// failed driver is kept only when the user answers yes.
bool TFormMain::SaveSettings() {
  int driver = hostListIndex(Control("CBDriver"));
  int mode = hostListIndex(Control("CBResolution"));
  // An empty selection gives a negative index, and empty lists from a failed build leave no valid
  // index, so both end here.
  if (driver < 0 || mode < 0 || mode >= lnGetModeCount() || (size_t)driver >= lnGetDrivers().size()) {
    texts_->error(LauncherText("NoDisplayModes"));
    return false;
  }
  if (!lnGetDrivers()[(size_t)driver].loadOk && !texts_->askYesNo(LauncherText("DriverLoadFailed")))
    return false;
  ztVideoSettings v;
  v.width = lnGetMode(mode).width;
  v.height = lnGetMode(mode).height;
  v.colourBits = hostListIndex(Control("CBColorDepth")) == 1 ? 32 : 16;
  // Depth and refresh are fixed on every save, whatever the script held before.
  v.depthBits = 16;
  v.refresh = 60;
  v.fullScreen = hostCheckGet(Control("CBFullScreen"));
  v.filterMode = hostListIndex(Control("CBFiltering"));
  v.texQuality = lnPositionQuality(hostTrackGet(Control("TBTexQuality")));
  v.driver = driver;
  v.mipmap = hostCheckGet(Control("CBMipmap"));
  v.useDirectDraw = hostCheckGet(Control("CBDXVM"));
  v.hardwareTnL = hostCheckGet(Control("CBHardwareTL"));
  int softwareSound = hostCheckGet(Control("CBSoftSound"));
  if (!ztWriteLauncherConfig((dir_ + "/save/config.lua").c_str(), &v, softwareSound)) {
    texts_->error(LauncherText("NoWriteConfig"));
    return false;
  }
  return true;
}

// The full path is both the program and argv[0]; a null argument ends argv after it, so the
// program then gets no argument.
int TFormMain::Start(const char* program, const char* argument, int wait) {
  std::string path = dir_ + "/" + program;
  const char* argv[] = {path.c_str(), argument, nullptr};
  return hostSpawnIn(dir_.c_str(), path.c_str(), argv, wait);
}

// The pending window messages go through while the button cannot be pressed
// again.
static void PumpDisabled(hostCtl button) {
  hostCtlSetEnabled(button, 0);
  hostAppProcessEvents();
  hostCtlSetEnabled(button, 1);
}

// An update that was cut off leaves its journal until the updater's next
// start finishes or undoes it: until then the installation may be half old,
// half new, and the game is not started.
bool TFormMain::UpdatePending() {
  if (!drelPatchJournalPresent(dir_.c_str())) return false;
  texts_->error(LauncherText("ExecuteError"));
  return true;
}

void TFormMain::BPlayClick() {
  // The pending update is checked first, so no config is written into a half-updated installation;
  // settings are saved before the start, so the game reads the chosen ones.
  if (UpdatePending() || !SaveSettings()) return;
  // drelmaind is tried only when drelmain did not start.
  if (Start("drelmain", nullptr, 0) != 0 && Start("drelmaind", nullptr, 0) != 0) {
    texts_->error(LauncherText("ExecuteError"));
    return;
  }
  // The form closes only after a successful start.
  PumpDisabled(Control("BPlay"));
  hostFormClose(form_);
}

void TFormMain::BTestClick() {
  if (UpdatePending()) return;
  if (SaveSettings()) {
    // A run that ended by a signal was started: only "not started" tries the
    // other program.
    if (Start("drelmain", "-test", 1) == HOST_SPAWN_NOT_STARTED &&
        Start("drelmaind", "-test", 1) == HOST_SPAWN_NOT_STARTED) {
      texts_->error(LauncherText("ExecuteError"));
      return;
    }
    PumpDisabled(Control("BTest"));
  }
  // The form is centred again even when the settings were not saved.
  hostFormCentre(form_);
}

void TFormMain::BExitClick() { hostFormClose(form_); }

void TFormMain::BUpdateClick() {
  // The launcher closes only when the updater was started; it does not wait for it.
  if (Start("update", "-launch", 0) == 0) hostFormClose(form_);
  else texts_->error(LauncherText("UpdateError"));
}

void TFormMain::CBDriverChange() {
  hostCtl memo = Control("MDriverInfo");
  // Clearing first leaves the memo empty for a driver whose details were never fetched.
  hostMemoClear(memo);
  int i = hostListIndex(Control("CBDriver"));
  if (i < 0 || (size_t)i >= lnGetDrivers().size() || !lnGetDrivers()[(size_t)i].infoFetched) return;
  for (const std::string& line : lnDriverInfoLines(lnGetDrivers()[(size_t)i], *texts_))
    hostMemoAddLine(memo, line.c_str());
  hostMemoCaretToStart(memo);
}

void TFormMain::BDetailsClick() {
  int i = hostListIndex(Control("CBDriver"));
  // A driver is queried at most once; a failed query makes lnMarkDriverFetched clear loadOk, so
  // the memo then shows the DriverLoadError line and SaveSettings asks DriverLoadFailed.
  if (i >= 0 && (size_t)i < lnGetDrivers().size() && !lnGetDrivers()[(size_t)i].infoFetched) {
    lnMarkDriverFetched(i, QueryDriverDetails(*texts_, i));
  }
  CBDriverChange();
}
