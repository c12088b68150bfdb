// The launcher's dialog on Qt's offscreen platform, on a fake machine: its
// modes and drivers come from the test, and a driver's query runs through the
// real driver loader on the X server, with the strings the test chooses.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hdisplay.h"
#include "host/hform.h"
#include "host/hproc.h"
#include "host/hreg.h"
#include "launcher/lnform.h"
#include "launcher/lnmodes.h"
#include "launcher/lntext.h"
#include "tests/support/formrig.h"
#include "zent/ztconfig.h"

namespace fs = std::filesystem;

namespace {

// ---- the fake machine ----

struct FakeDriver {
  // One driver of the fake machine. fakeInfo copies name into the description the driver list
  // shows. If loads is false, fakeLoad refuses the driver. The four strings are what fakeGetString
  // returns while this driver is current. noPixelFormat makes the driver's pixel format choice
  // fail.
  std::string name;
  // When false, fakeLoad records the index and returns GLS_ERR_LOAD before touching the real
  // loader, so GetInfo shows "UnableLoadDriver" and the memo holds only the load error line.
  bool loads = true;
  // A null string reaches the launcher as a null pointer from glGetString. The "no strings" case
  // expects "<unknown vendor>", "<unknown renderer>" and "<unknown version>" for it.
  const char* vendor = "Fake Vendor";
  const char* renderer = "Fake Renderer";
  const char* version = "1.1 Fake";
  // The trailing blank matters: a name is listed only when a blank ends it, so "GL_EXT_one
  // GL_EXT_two " lists both names while "GL_A GL_B" lists only GL_A.
  const char* extensions = "GL_EXT_one GL_EXT_two ";
  // When set, fakeLoad swaps ChoosePixelFormat for fakeNoChoice. The query then reports
  // "ChoosePixelFormat failed" and the memo shows the load error line.
  bool noPixelFormat = false;
};

// The state every callback handed to lnSetMachine reads. SetUp assigns a fresh FakeMachine before
// each test, so a test changes only the fields it cares about.
struct FakeMachine {
  // At -2 the counts and sizes come from modeList. Any other value is the count itself: -1 makes
  // the launcher report DDFailure, 0 reports NoDisplayModes, and 300 yields made-up sizes from
  // fakeModeGet.
  int modes = -2;   // -2: the list below; -1: no display
  // Index 1 (640 x 480) is what the default script selects. The resolution combo lists these as "W
  // x H" in this order.
  std::vector<std::pair<int, int>> modeList = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}};
  // Index 0 is the driver the default settings pick and the first one GetInfo loads. Tests resize
  // or replace this vector to change what the list shows.
  std::vector<FakeDriver> drivers = {{"Default OpenGL Driver"}, {"Second Driver"}};
  // Every index passed to fakeLoad, in call order, failed loads included.
  // GetInfoQueriesADriverOnce checks it to prove a second click does not load again.
  std::vector<int> loads;
  // Set only after a successful load, and fakeGetString dereferences it. The GL strings may be
  // asked for only after fakeLoad has returned GLS_OK.
  const FakeDriver* current = nullptr;
} fake;

// For example, modes = 300 reports 300 modes, of which the launcher lists 256.
int fakeModeCount() { return fake.modes == -2 ? (int)fake.modeList.size() : fake.modes; }
// Fills *w and *h and returns 1, or returns 0 for an index outside modeList.
int fakeModeGet(int i, int* w, int* h) {
  // Outside list mode, every index is valid and gives (100 + i) x 100. Index 255 becomes "355 x
  // 100", which ListsFromTheMachine checks.
  if (fake.modes != -2) {
    *w = 100 + i;
    *h = 100;
    return 1;
  }
  // Out of range, *w and *h are left untouched and 0 tells the caller there is no such mode.
  if (i < 0 || i >= (int)fake.modeList.size()) return 0;
  *w = fake.modeList[(size_t)i].first;
  *h = fake.modeList[(size_t)i].second;
  return 1;
}
uint32_t fakeEnumerate() { return (uint32_t)fake.drivers.size(); }
// Zeroes the whole record first, so every field the test does not set is empty. The name then goes
// in through snprintf, cut to the field's size and terminated.
int fakeInfo(uint32_t i, glsDriverInfo* out) {
  // Any index at or past the end fails with GLS_ERR_ARG and leaves *out unchanged.
  if (i >= fake.drivers.size()) return GLS_ERR_ARG;
  *out = glsDriverInfo{};
  snprintf(out->aDriverDescription, sizeof out->aDriverDescription, "%s", fake.drivers[i].name.c_str());
  return GLS_OK;
}
// Installed into glsEntryPoints.glGetString by fakeLoad. It returns the current driver's string
// for the four names it knows and null for any other enum.
const GLubyte* fakeGetString(GLenum name) {
  const char* s = name == GL_VENDOR     ? fake.current->vendor
                  : name == GL_RENDERER ? fake.current->renderer
                  : name == GL_VERSION  ? fake.current->version
                  : name == GL_EXTENSIONS ? fake.current->extensions : nullptr;
  return reinterpret_cast<const GLubyte*>(s);
}
// Returns 0 for every call, so no pixel format is ever chosen.
int fakeNoChoice(hostDC, const hostPixelFormatDescriptor*) { return 0; }
// Records the index, rejects unknown or non-loading drivers, and otherwise loads the real driver 0
// through glsLoadDriver. Only after that load succeeds does it point current at the chosen fake
// driver and replace the entry points, so the context comes from the real loader and only the
// strings (and, optionally, the pixel format choice) are the test's.
int fakeLoad(uint32_t i) {
  fake.loads.push_back((int)i);
  if (i >= fake.drivers.size() || !fake.drivers[i].loads) return GLS_ERR_LOAD;
  // A failing real load passes its code through unchanged, and current and the entry points stay
  // as they were.
  int r = glsLoadDriver(0);   // the real one, whose strings the test replaces
  if (r != GLS_OK) return r;
  fake.current = &fake.drivers[i];
  glsEntryPoints.glGetString = fakeGetString;
  if (fake.current->noPixelFormat) glsEntryPoints.ChoosePixelFormat = fakeNoChoice;
  return GLS_OK;
}

// ---- message boxes answered by the test ----

struct Box {
  // One shown message box, in the order shown: its text, caption and flags. Tests compare texts
  // through boxTexts and flags for the icon and button set.
  std::string text, caption;
  unsigned flags;
};
// Every box shown since the last clear. SetUp clears it, and loops clear it per case.
std::vector<Box> boxes;
// The answer given to yes/no boxes. SetUp resets it to No; AFailedDriverIsAskedAbout switches it
// to Yes.
int answerYesNo = HOST_IDNO;
// Installed with fappSetBoxAnswer, so no box waits for a user. The mask keeps the low four bits
// for the comparison with HOST_MB_YESNO, so a yes/no box that also carries icon or default-button
// flags gets answerYesNo, and every other box gets OK.
int answerBox(const char* text, const char* caption, unsigned flags, void*) {
  boxes.push_back({text, caption, flags});
  return (flags & 0x0f) == HOST_MB_YESNO ? answerYesNo : HOST_IDOK;
}


// Each text key the dialog is given in SetUp, each written with its own name as its value. A
// control's text therefore equals its key; a key missing from the file shows as "$Key$" instead.
const char* const kKeys[] = {
    "Title", "General", "Advanced", "VidSettings", "DriverInfo", "GetUpdate", "TestSettings", "Play",
    "Exit", "GetInfo", "Driver", "Resolution", "TexQuality", "ColorDepth", "Filtering", "Mipmap",
    "FullScreen", "HardwareTL", "DisabelSound", "UseDirectX", "FilterNone", "FilterBi", "FilterTri",
    "Error", "BadDirectX", "InvalidConfigFile", "NoReadConfig", "NoDisplayModes", "DriverLoadFailed",
    "NoWriteConfig", "ExecuteError", "UpdateError", "DriverLoadError", "Extensions", "DDFailure",
    "NoDrivers", "UnableLoadDriver"};

// Each test gets a fresh install directory, a fake machine, recorded message boxes and a forced
// display probe result. The form is built through open() and inspected through its Qt widgets by
// object name.
class LauncherForm : public ::testing::Test {
 protected:
  // Runs once for the suite. The platform variable must be set before hostAppInit creates the
  // application, which then needs no real display.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(hostAppInit("DREL Launcher"));
  }
  // The install directory is rebuilt each time, so a config.lua, program or update.journal from an
  // earlier test never leaks in. update.ini carries version 2.5, which the title shows as "Title
  // -  v. 2.5".
  void SetUp() override {
    home = fs::current_path();
    dir = home / "install";
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
    isolateUser(home);   // the lock, per test
    // Every key's value is its own name; the labels get a real text so
    // that their sizes mean something.
    std::string ini = "[Version]\r\nMajor=2\r\nMinor=5\r\n[LauncherEnglish]\r\n";
    // For example, "Play=Play\r\n": each line ends in CR LF, as in the other ini texts here.
    for (const char* k : kKeys) ini += std::string(k) + "=" + k + "\r\n";
    spit(dir / "update.ini", ini);
    // Reset before lnSetMachine, because the installed callbacks read this global on each call.
    fake = FakeMachine();
    // The callbacks in order: mode count, mode size, driver count, driver info, driver load.
    lnSetMachine({fakeModeCount, fakeModeGet, fakeEnumerate, fakeInfo, fakeLoad});
    boxes.clear();
    answerYesNo = HOST_IDNO;
    // Every box from now on is recorded and answered by answerBox instead of waiting on screen.
    fappSetBoxAnswer(answerBox, nullptr);
    // A complete probe keeps the launcher from ending with "BadDirectX".
    // DirectXTooOldEndsTheLauncher overrides it with HOST_PROBE_NO_DISPLAY.
    hostDisplayProbeOverride(HOST_PROBE_COMPLETE);
  }
  // The form goes first, while the box hook and fake machine it may call are still in place. Then
  // the hook is cleared, the real machine restored and the probe override set back to -1.
  void TearDown() override {
    form.reset();
    fappSetBoxAnswer(nullptr, nullptr);
    lnSetMachine(lnRealMachine);
    hostDisplayProbeOverride(-1);
  }

  // The old form is destroyed before the new one is built, because a launcher built while another
  // lives ends at once (see ASecondLauncherEndsAtOnce).
  TFormMain& open() {
    form.reset();   // one launcher at a time
    form = std::make_unique<TFormMain>(dir.string());
    return *form;
  }
  // The Qt widget behind the form's host handle; all controls are looked up under it.
  QWidget* top() { return static_cast<QWidget*>(hostFormWidget(form->Form())); }
  // Finds a descendant by object name, of type T. A missing one adds a failure naming it and
  // returns null, so callers that dereference should ASSERT first.
  template <class T = QWidget>
  T* w(const char* name) {
    T* c = top()->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // The whole script the launcher saves or reads, as one string.
  std::string script() { return slurp(dir / "save" / "config.lua"); }
  // The driver info memo split at newlines, so an empty memo gives an empty vector.
  std::vector<std::string> memoLines() {
    std::vector<std::string> out;
    std::stringstream s(w<QPlainTextEdit>("MDriverInfo")->toPlainText().toStdString());
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
  }
  // Joins box texts with a ';' after each one: boxes "A" and "B" give "A;B;", and no boxes give
  // "".
  std::string boxTexts() {
    std::string t;
    for (const Box& b : boxes) t += b.text + ";";
    return t;
  }

  fs::path home, dir;
  std::unique_ptr<TFormMain> form;
};

// ---- the dialog as drawn ----

TEST_F(LauncherForm, ControlsSitAtTheirPlacesWithTheirTexts) {
  open();
  ASSERT_FALSE(form->Ended());
  QWidget* f = top();
  // The dialog has a fixed size, since its minimum equals its maximum.
  EXPECT_EQ(f->size(), QSize(280, 358));
  EXPECT_EQ(f->minimumSize(), f->maximumSize());
  EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(f->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(f->font().families().value(0), "MS Sans Serif");
  EXPECT_EQ(f->font().pointSize(), 8);
  // The title is the Title key, two blanks, a dash, two blanks, then "v. " with Major and Minor
  // from [Version].
  EXPECT_EQ(f->windowTitle(), "Title  -  v. 2.5");

  // Per control: its object name, its parent's object name, its rectangle in the parent, and the
  // text or title expected, null where none is checked.
  const struct {
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* text;
  } kTable[] = {
      {"Panel1", "FormMain", 0, 286, 280, 72, nullptr},
      {"BPlay", "Panel1", 152, 8, 107, 25, "Play"},
      {"BExit", "Panel1", 152, 40, 107, 25, "Exit"},
      {"BTest", "Panel1", 24, 40, 105, 25, "TestSettings"},
      {"BUpdate", "Panel1", 24, 8, 105, 25, "GetUpdate"},
      {"GBDriverInfo", "FormMain", 0, 176, 280, 105, "DriverInfo"},
      {"MDriverInfo", "GBDriverInfo", 2, 15, 276, 88, ""},
      {"PageControl1", "FormMain", 0, 0, 281, 177, nullptr},
      {"GBVideoSettings", "TSGeneral", 0, 0, 273, 145, "VidSettings"},
      {"LDriver", "GBVideoSettings", 45, 24, 28, 13, "Driver"},
      {"LResolution", "GBVideoSettings", 24, 48, 50, 13, "Resolution"},
      {"LTexQuality", "GBVideoSettings", 3, 72, 71, 13, "TexQuality"},
      {"LColorDepth", "GBVideoSettings", 17, 96, 56, 13, "ColorDepth"},
      {"LFiltering", "GBVideoSettings", 38, 120, 36, 13, "Filtering"},
      {"CBDriver", "GBVideoSettings", 80, 16, 185, 21, nullptr},
      {"CBResolution", "GBVideoSettings", 80, 40, 113, 21, nullptr},
      {"TBTexQuality", "GBVideoSettings", 80, 64, 121, 25, nullptr},
      {"CBMipmap", "GBVideoSettings", 168, 88, 97, 17, "Mipmap"},
      {"CBFullScreen", "GBVideoSettings", 168, 104, 97, 17, "FullScreen"},
      {"CBHardwareTL", "GBVideoSettings", 168, 120, 97, 17, "HardwareTL"},
      {"CBColorDepth", "GBVideoSettings", 80, 88, 73, 21, nullptr},
      {"CBFiltering", "GBVideoSettings", 80, 112, 73, 21, nullptr},
      {"BDetails", "GBVideoSettings", 200, 40, 65, 21, "GetInfo"},
      {"CBSoftSound", "TSAdvanced", 8, 16, 257, 17, "DisabelSound"},
      {"CBDXVM", "TSAdvanced", 8, 40, 257, 17, "UseDirectX"},
  };
  for (const auto& r : kTable) {
    QWidget* c = w(r.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget()->objectName(), r.parent) << r.name;
    QRect g = c->geometry();
    // Labels adjust their width to the text, so only the top and the right edge are fixed. For
    // example, LDriver must end at 45 + 28 = 73 whatever its width.
    if (auto* l = qobject_cast<QLabel*>(c)) {
      // Labels size to their text: the right edge stays, a wrapping one
      // keeps its width.
      EXPECT_EQ(g.top(), r.top) << r.name;
      EXPECT_EQ(g.left() + g.width(), r.left + r.width) << r.name;
      if (l->wordWrap()) { EXPECT_EQ(g.width(), r.width) << r.name; }
      EXPECT_TRUE(l->alignment() & Qt::AlignRight) << r.name;
      EXPECT_EQ(l->text(), r.text);
    } else {
      // Every other control must sit exactly at its rectangle.
      EXPECT_EQ(g, QRect(r.left, r.top, r.width, r.height)) << r.name;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(c)) { EXPECT_EQ(b->text(), r.text) << r.name; }
    if (auto* b = qobject_cast<QGroupBox*>(c)) { EXPECT_EQ(b->title(), r.text) << r.name; }
    // The check boxes in the video group draw their text left of the box through a right-to-left
    // layout; those on the advanced tab keep the usual order.
    if (auto* b = qobject_cast<QCheckBox*>(c)) {
      // The parent is compared as a string because r.parent is a plain pointer.
      bool left = r.parent == std::string("GBVideoSettings");   // text on the left of the box
      EXPECT_EQ(b->layoutDirection(), left ? Qt::RightToLeft : Qt::LeftToRight) << r.name;
    }
  }
  EXPECT_TRUE(w<QLabel>("LTexQuality")->wordWrap());
  auto* tabs = w<QTabWidget>("PageControl1");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->widget(0)->objectName(), "TSGeneral");
  EXPECT_EQ(tabs->widget(1)->objectName(), "TSAdvanced");
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Advanced");
  // The General tab is the one shown at start.
  EXPECT_EQ(tabs->currentIndex(), 0);
  auto* memo = w<QPlainTextEdit>("MDriverInfo");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  auto* bar = w<QSlider>("TBTexQuality");
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), 0);
  // Four texture quality steps, 0 to 3. EachControlWritesItsValue shows they save as 0.4, 0.6, 0.8
  // and 1.
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->pageStep(), 1);
  EXPECT_EQ(bar->tickPosition(), QSlider::TicksBelow);
  auto items = [](QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); i++) v.push_back(c->itemText(i).toStdString());
    return v;
  };
  EXPECT_EQ(items(w<QComboBox>("CBFiltering")), (std::vector<std::string>{"FilterNone", "FilterBi", "FilterTri"}));
  // The depths are listed as text, so index 0 means 16 bits and index 1 means 32.
  EXPECT_EQ(items(w<QComboBox>("CBColorDepth")), (std::vector<std::string>{"16", "32"}));
  EXPECT_EQ(items(w<QComboBox>("CBDriver")), (std::vector<std::string>{"Default OpenGL Driver", "Second Driver"}));
  EXPECT_EQ(items(w<QComboBox>("CBResolution")),
            (std::vector<std::string>{"320 x 240", "640 x 480", "800 x 600", "1024 x 768"}));
  for (const char* c : {"CBDriver", "CBResolution", "CBColorDepth", "CBFiltering"})
    EXPECT_FALSE(w<QComboBox>(c)->isEditable()) << c;
  // A normal start on a working fake machine shows no box at all.
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

// Without update.ini each text is its key between dollar signs, and the version shown is 1000.0.
TEST_F(LauncherForm, WithoutTheIniEveryTextNamesItsKey) {
  fs::remove(dir / "update.ini");
  open();
  EXPECT_EQ(top()->windowTitle(), "$Title$  -  v. 1000.0");
  EXPECT_EQ(w<QPushButton>("BPlay")->text(), "$Play$");
  EXPECT_EQ(w<QLabel>("LDriver")->text(), "$Driver$");
  EXPECT_EQ(w<QComboBox>("CBFiltering")->itemText(2), "$FilterTri$");
}

// A label drops a single '&' and turns "&&" into '&', so "&Driver && more" reads "Driver & more".
// A check box keeps the doubled form, which Qt draws as one '&'.
TEST_F(LauncherForm, AmpersandsShowAsTheVclShowsThem) {
  spit(dir / "update.ini", "[LauncherEnglish]\r\nHardwareTL=Hardware T&&L\r\nDriver=&Driver && more\r\n");
  open();
  EXPECT_EQ(w<QLabel>("LDriver")->text(), "Driver & more");
  EXPECT_EQ(w<QCheckBox>("CBHardwareTL")->text(), "Hardware T&&L");   // Qt shows "T&L"
}

// ---- settings written ----

const char kDefaultText[] =
    "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)\r\nztSndForceSoftwareMode(1)\r\n";

// The defaults are 640 x 480, 16 bits, full screen, filter 1, quality 0.8, driver 0 and mipmaps
// on, with the next two flags off and the sound line at 1. Saving them writes exactly kDefaultText
// with CR LF endings.
TEST_F(LauncherForm, TheDefaultsWriteTheDefaultLine) {
  open();
  ASSERT_TRUE(form->SaveSettings());
  EXPECT_EQ(script(), kDefaultText);
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

// Changes one control per case on a fresh form and saves. A combo takes value as an index, a
// slider as a position, and a check box is checked for any nonzero value. Each case shows which
// argument that control feeds: full screen is the sixth, filter the seventh, quality the eighth,
// driver the ninth, mipmap the tenth, then the two advanced flags.
TEST_F(LauncherForm, EachControlWritesItsValue) {
  const struct {
    const char* control;
    int value;   // index, position or checked
    const char* text;
  } kCases[] = {
      {"CBResolution", 3, "ztSetVideoMode(1024, 768, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)"},
      {"CBColorDepth", 1, "ztSetVideoMode(640, 480, 32, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)"},
      {"CBFullScreen", 0, "ztSetVideoMode(640, 480, 16, 16, 60, 0, 1, 0.8, 0, 1, 0, 0)"},
      {"CBFiltering", 0, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 0, 0.8, 0, 1, 0, 0)"},
      {"CBFiltering", 2, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 2, 0.8, 0, 1, 0, 0)"},
      {"TBTexQuality", 0, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.4, 0, 1, 0, 0)"},
      {"TBTexQuality", 1, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.6, 0, 1, 0, 0)"},
      {"TBTexQuality", 3, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 1, 0, 1, 0, 0)"},
      {"CBDriver", 1, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 1, 1, 0, 0)"},
      {"CBMipmap", 0, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 0, 0, 0)"},
      {"CBDXVM", 1, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 1, 0)"},
      {"CBHardwareTL", 1, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 1)"},
      {"CBSoftSound", 0, "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)\r\nztSndForceSoftwareMode(0)"},
  };
  for (const auto& c : kCases) {
    // Without this the new form would read the previous case's script and start from its values,
    // not the defaults.
    fs::remove(dir / "save" / "config.lua");
    open();
    QWidget* x = w(c.control);
    if (auto* l = qobject_cast<QComboBox*>(x)) l->setCurrentIndex(c.value);
    else if (auto* b = qobject_cast<QCheckBox*>(x)) b->setChecked(c.value != 0);
    else if (auto* s = qobject_cast<QSlider*>(x)) s->setValue(c.value);
    // The control name goes into the failure message so a failing case can be told apart.
    ASSERT_TRUE(form->SaveSettings()) << c.control;
    std::string want = std::string(c.text) + "\r\n";
    // Only the sound case names its own sound line; every other case expects the default
    // "ztSndForceSoftwareMode(1)" after its video line.
    if (!strstr(c.text, "Snd")) want += "ztSndForceSoftwareMode(1)\r\n";
    EXPECT_EQ(script(), want) << c.control << " " << c.value;
    form.reset();
  }
}

// Under a locale whose decimal separator is a comma, 0.6 must still be read as slider position 1.
// After position 2 and 640 x 480 are chosen, the write must show a point: the result equals
// kDefaultText.
TEST_F(LauncherForm, ACommaLocaleWritesAndReadsThePoint) {
  const char* name = setlocale(LC_ALL, "de_DE.UTF-8");
  // setlocale returns null when the locale is not installed, so one is compiled with localedef and
  // found through LOCPATH.
  if (!name) {
    // No compiled locale: build one from the Debian sources into the scratch
    // directory.
    std::string cmd = "localedef -i de_DE -f UTF-8 " + (home / "locales" / "de_DE.UTF-8").string() +
                      " >/dev/null 2>&1";
    fs::create_directories(home / "locales");
    // The build step must succeed, or the test has no comma locale to run under.
    ASSERT_EQ(system(cmd.c_str()), 0);
    setenv("LOCPATH", (home / "locales").c_str(), 1);
    name = setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ASSERT_NE(name, nullptr);
  char probe[16];
  snprintf(probe, sizeof probe, "%g", 0.5);
  // Formatting 0.5 as "0,5" proves the comma locale is active before the launcher runs.
  ASSERT_STREQ(probe, "0,5");   // the locale is in force
  spit(dir / "save" / "config.lua", "ztSetVideoMode(800, 600, 16, 16, 60, 1, 1, 0.6, 0, 1, 0, 0)\n");
  open();
  EXPECT_EQ(w<QSlider>("TBTexQuality")->value(), 1);
  w<QSlider>("TBTexQuality")->setValue(2);
  w<QComboBox>("CBResolution")->setCurrentIndex(1);
  ASSERT_TRUE(form->SaveSettings());
  // The C locale is restored so later tests format numbers with a point again.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(script(), kDefaultText);
}

// ---- settings read ----

struct Seen {
  // The ten control states read after opening: four combo indexes, the slider position and five
  // check boxes.
  int driver, mode, depth, filter, position;
  bool full, mipmap, dxvm, tnl, soft;
};

TEST_F(LauncherForm, ScriptsSetTheControls) {
  // Written by ztFormatConfigScript, so the launcher is checked against the script text the game
  // side writes. Traced through the expected row: driver 1, 800 x 600 (mode 2), 32 bits (depth 1),
  // filter 2, quality 1.0 (position 3), full screen and mipmap off, the two advanced boxes on, and
  // with the last argument 0 the sound box unchecked.
  ztVideoSettings game = {800, 600, 32, 16, 60, 0, 2, 1.0f, 1, 0, 1, 1};
  char gameText[512];
  ASSERT_GT(ztFormatConfigScript(gameText, sizeof gameText, &game, 0), 0u);
  // Each case pairs a script with the controls expected and the one box expected, if any. A value
  // the lists do not hold falls back: 700 x 500 shows mode 0, 24 bits shows depth 0, filter 5 or
  // -1 shows filter 1, NaN shows position 0, 1e300 shows position 3, and driver 7 leaves no driver
  // selected (-1). Only a width beyond int, or a script without a video line, raises
  // "InvalidConfigFile". Without a video line the sound line is still applied.
  const struct {
    const char* what;
    std::string text;
    Seen want;
    const char* box;
  } kCases[] = {
      {"none", "", {0, 1, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"the game's text", gameText, {1, 2, 1, 2, 3, false, false, true, true, false}, nullptr},
      {"0.4", "ztSetVideoMode(640,480,16,16,60,1,1,0.4,0,1,0,0)\n", {0, 1, 0, 1, 0, true, true, false, false, true}, nullptr},
      {"mode not listed", "ztSetVideoMode(700,500,16,16,60,1,1,0.8)", {0, 0, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"24 bits", "ztSetVideoMode(640,480,24,16,60,1,1,0.8)", {0, 1, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"filter 5", "ztSetVideoMode(640,480,16,16,60,1,5,0.8)", {0, 1, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"filter -1", "ztSetVideoMode(640,480,16,16,60,1,-1,0.8)", {0, 1, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"quality NaN", "ztSetVideoMode(640,480,16,16,60,1,1,nan,0)", {0, 1, 0, 1, 0, true, true, false, false, true}, nullptr},
      {"quality huge", "ztSetVideoMode(640,480,16,16,60,1,1,1e300,0)", {0, 1, 0, 1, 3, true, true, false, false, true}, nullptr},
      {"driver 7", "ztSetVideoMode(640,480,16,16,60,1,1,0.8,7)", {-1, 1, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"only a width", "ztSetVideoMode(1024,x)", {0, 0, 0, 1, 2, true, true, false, false, true}, nullptr},
      {"width beyond int", "ztSetVideoMode(99999999999,600,32)", {0, 1, 0, 1, 2, true, true, false, false, true}, "InvalidConfigFile"},
      {"no video line", "ztSndForceSoftwareMode(0)\n", {0, 1, 0, 1, 2, true, true, false, false, false}, "InvalidConfigFile"},
  };
  for (const auto& c : kCases) {
    boxes.clear();
    fs::remove(dir / "save" / "config.lua");
    // The "none" case writes no file at all; every other case writes its text, even if empty.
    if (!c.text.empty() || strcmp(c.what, "none")) spit(dir / "save" / "config.lua", c.text);
    open();
    Seen s = {w<QComboBox>("CBDriver")->currentIndex(), w<QComboBox>("CBResolution")->currentIndex(),
              w<QComboBox>("CBColorDepth")->currentIndex(), w<QComboBox>("CBFiltering")->currentIndex(),
              w<QSlider>("TBTexQuality")->value(), w<QCheckBox>("CBFullScreen")->isChecked(),
              w<QCheckBox>("CBMipmap")->isChecked(), w<QCheckBox>("CBDXVM")->isChecked(),
              w<QCheckBox>("CBHardwareTL")->isChecked(), w<QCheckBox>("CBSoftSound")->isChecked()};
    // Flattened to ints so one loop compares all ten states and names the failing control by
    // index.
    const int got[] = {s.driver, s.mode, s.depth, s.filter, s.position, s.full, s.mipmap, s.dxvm, s.tnl, s.soft};
    const int want[] = {c.want.driver, c.want.mode, c.want.depth, c.want.filter, c.want.position,
                        c.want.full, c.want.mipmap, c.want.dxvm, c.want.tnl, c.want.soft};
    for (int i = 0; i < 10; i++) EXPECT_EQ(got[i], want[i]) << c.what << ", control " << i;
    // Each case expects exactly its one box, or no box at all.
    EXPECT_EQ(boxTexts(), c.box ? std::string(c.box) + ";" : "") << c.what;
    form.reset();
  }
}

// A directory at the script's path exists but cannot be read as a file, so opening reports
// "NoReadConfig". Saving then fails with "NoWriteConfig", shown with the caption "Error" and only
// the error icon flag.
TEST_F(LauncherForm, AScriptThatCannotBeReadOrWrittenIsSaid) {
  fs::create_directories(dir / "save" / "config.lua");   // exists, reads nothing
  open();
  EXPECT_EQ(boxTexts(), "NoReadConfig;");
  boxes.clear();
  EXPECT_FALSE(form->SaveSettings());
  EXPECT_EQ(boxTexts(), "NoWriteConfig;");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].flags, (unsigned)HOST_MB_ICONERROR);
}

// ---- languages ----

TEST_F(LauncherForm, LanguageFromTheRegistryElseTheLocale) {
  // A non-empty stored Language value is returned as it stands, even an unknown one. An empty or
  // absent value falls back to the locale variables, checked in the order LC_ALL, LC_MESSAGES,
  // LANG, with empty ones skipped. Only German, Spanish, French and Italian are recognised by
  // their language part; anything else, or no locale at all, gives English.
  const struct {
    const char* registry;   // null: no value
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* want;
  } kCases[] = {
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "German"},
      {nullptr, nullptr, nullptr, "es_ES", "Spanish"},
      {nullptr, nullptr, nullptr, "fr", "French"},
      {nullptr, nullptr, nullptr, "it_IT@euro", "Italian"},
      {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "English"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "English"},
      {nullptr, nullptr, nullptr, nullptr, "English"},
      {nullptr, nullptr, "fr_FR", "de_DE", "French"},
      {nullptr, "it_IT", "fr_FR", "de_DE", "Italian"},
      {nullptr, "", "", "es_MX", "Spanish"},
      {"Klingon", nullptr, nullptr, "de_DE", "Klingon"},
      {"", nullptr, nullptr, "de_DE", "German"},
  };
  for (const auto& c : kCases) {
    // Removes the stored registry so a case without a value sees none left by the previous case.
    fs::remove(home / "registry");
    if (c.registry) {
      ASSERT_TRUE(hostRegSetString(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Hollin Corp.\\DREL Demo", "Language", c.registry));
    }
    // A null pointer unsets the variable, so a case can mean "not set" as well as "set to empty".
    auto put = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    EXPECT_EQ(fappGetLanguage(), c.want) << (c.lang ? c.lang : "-");
  }
}

// Label positions move with the language. German, Spanish and French lift the texture quality
// label from 72 to 64. Italian keeps it at 72 but lifts the color depth label from 96 to 88 and
// lets it wrap.
TEST_F(LauncherForm, NudgesForLongerWords) {
  const struct {
    const char* lang;
    int texTop, depthTop;
    bool depthWraps;
  } kCases[] = {{"en_GB", 72, 96, false}, {"de_DE", 64, 96, false}, {"es_ES", 64, 96, false},
                {"fr_FR", 64, 96, false}, {"it_IT", 72, 88, true}};
  for (const auto& c : kCases) {
    setenv("LANG", c.lang, 1);
    open();
    EXPECT_EQ(w("LTexQuality")->y(), c.texTop) << c.lang;
    EXPECT_EQ(w("LColorDepth")->y(), c.depthTop) << c.lang;
    EXPECT_EQ(w<QLabel>("LColorDepth")->wordWrap(), c.depthWraps) << c.lang;
    form.reset();
  }
}

// With real English texts, each label in the column must end at or above the next one's top.
TEST_F(LauncherForm, EnglishLabelsKeepToTheirRows) {
  // In the form's face "Texture Quality" fits its label on one line; the
  // face that stands in for it must not wrap it into "Color Depth".
  spit(dir / "update.ini",
       "[LauncherEnglish]\r\nDriver=Driver\r\nResolution=Resolution\r\nTexQuality=Texture Quality\r\n"
       "ColorDepth=Color Depth\r\nFiltering=Filtering\r\n");
  setenv("LANG", "en_GB", 1);
  open();
  const char* column[] = {"LDriver", "LResolution", "LTexQuality", "LColorDepth", "LFiltering"};
  for (size_t i = 0; i + 1 < std::size(column); i++)
    EXPECT_LE(w(column[i])->geometry().bottom(), w(column[i + 1])->y()) << column[i];
  // The texture quality label must be at most one line of its font plus a pixel high, so it did
  // not wrap.
  EXPECT_LE(w("LTexQuality")->height(), QFontMetrics(w("LTexQuality")->font()).height() + 1);
}

// ---- drivers and modes ----

TEST_F(LauncherForm, ListsFromTheMachine) {
  // Each case sets the display's modes and the number of drivers, then checks what the two lists
  // hold and which boxes appear, first at opening and then on Play.
  const struct {
    const char* what;
    int modes;   // -2 the usual list
    int drivers;
    int modesListed, driversListed;
    const char* box;
  } kCases[] = {
      {"no display", -1, 2, 0, 0, "DDFailure;"},
      {"no modes", 0, 2, 0, 0, "NoDisplayModes;"},
      {"300 modes", 300, 2, 256, 2, ""},
      {"no drivers", -2, 0, 4, 0, "NoDrivers;"},
  };
  for (const auto& c : kCases) {
    boxes.clear();
    fake.modes = c.modes;
    // New drivers are named "x"; a count of 0 leaves the driver list empty.
    fake.drivers.resize((size_t)c.drivers, FakeDriver{"x"});
    open();
    EXPECT_EQ(w<QComboBox>("CBResolution")->count(), c.modesListed) << c.what;
    EXPECT_EQ(w<QComboBox>("CBDriver")->count(), c.driversListed) << c.what;
    // "BadDirectX" never: the probe passed. Play with an empty list says so;
    // with both it gets as far as starting the game, which is not there.
    std::string want = std::string(c.box) + (c.driversListed && c.modesListed ? "ExecuteError;" : "NoDisplayModes;");
    form->BPlayClick();
    EXPECT_EQ(boxTexts(), want) << c.what;
    // The 256th listed entry is index 255, which fakeModeGet sizes as 355 x 100.
    if (c.modes == 300) { EXPECT_EQ(w<QComboBox>("CBResolution")->itemText(255), "355 x 100"); }
    form.reset();
    // Reset for the next case, since this test changes the fake inside its loop.
    fake = FakeMachine();
  }
}

// A display that lists one size, as a virtual one does: the script's
// smaller size is still shown, and Play writes it back as it was.
TEST_F(LauncherForm, AScriptsSizeUnderTheDisplaysOnlyModeIsKept) {
  // The display offers only 1024 x 768, yet the list shows 640 x 480, 800 x 600 and 1024 x 768,
  // and the script's 640 x 480 stays selected.
  fake.modeList = {{1024, 768}};
  const std::string text = "ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)\r\nztSndForceSoftwareMode(1)\r\n";
  spit(dir / "save" / "config.lua", text);
  open();
  auto* modes = w<QComboBox>("CBResolution");
  std::vector<std::string> listed;
  for (int i = 0; i < modes->count(); i++) listed.push_back(modes->itemText(i).toStdString());
  EXPECT_EQ(listed, (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768"}));
  EXPECT_EQ(modes->currentText().toStdString(), "640 x 480");
  form->BPlayClick();
  // Play saves before starting, and the script comes back byte for byte.
  EXPECT_EQ(script(), text);
  EXPECT_EQ(boxTexts(), "ExecuteError;");   // no game here to start
}

// When the probe finds no display, the launcher says "BadDirectX" and ends while being built.
TEST_F(LauncherForm, DirectXTooOldEndsTheLauncher) {
  hostDisplayProbeOverride(HOST_PROBE_NO_DISPLAY);
  open();
  EXPECT_TRUE(form->Ended());
  EXPECT_EQ(boxTexts(), "BadDirectX;");
}

// While the first launcher lives, a second one ends during construction without showing any box.
TEST_F(LauncherForm, ASecondLauncherEndsAtOnce) {
  open();
  TFormMain second(dir.string());
  EXPECT_TRUE(second.Ended());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LauncherForm, GetInfoQueriesADriverOnce) {
  // Without a blank after it, GL_B is not listed: the memo shows only GL_A for this driver.
  fake.drivers[1].extensions = "GL_A GL_B";   // no blank after the last name
  open();
  auto* list = w<QComboBox>("CBDriver");
  // The memo stays empty until Get Info is clicked.
  EXPECT_TRUE(memoLines().empty());   // not fetched yet
  QTest::mouseClick(w("BDetails"), Qt::LeftButton);
  std::vector<std::string> want = {"Fake Vendor", "Fake Renderer", "1.1 Fake", "Extensions",
                                   "    GL_EXT_one", "    GL_EXT_two"};
  EXPECT_EQ(memoLines(), want);
  // The cursor sits at the start, so the memo opens at its first line.
  EXPECT_EQ(w<QPlainTextEdit>("MDriverInfo")->textCursor().position(), 0);
  QTest::mouseClick(w("BDetails"), Qt::LeftButton);
  EXPECT_EQ(memoLines(), want);
  // The second click shows the same lines without loading again: driver 0 was loaded once.
  EXPECT_EQ(fake.loads, std::vector<int>{0});
  // An index set in code is no user's choice.
  list->setCurrentIndex(1);
  EXPECT_EQ(memoLines(), want);
  // Up then Down moves the selection to 0 and back to 1. A user's choice clears the memo until Get
  // Info is clicked again.
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Down);   // the user chose driver 1: not fetched
  EXPECT_TRUE(memoLines().empty());
  QTest::mouseClick(w("BDetails"), Qt::LeftButton);
  EXPECT_EQ(memoLines(), (std::vector<std::string>{"Fake Vendor", "Fake Renderer", "1.1 Fake", "Extensions", "    GL_A"}));
  // The second driver is loaded only now, on its own click.
  EXPECT_EQ(fake.loads, (std::vector<int>{0, 1}));
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

TEST_F(LauncherForm, TheWordRule) {
  lnTexts texts(nullptr, "English");
  const struct {
    const char* extensions;
    std::vector<std::string> names;
  } kCases[] = {
      {"", {}},
      {"A B ", {"    A", "    B"}},
      {"A B", {"    A"}},
      {"A  B ", {"    A"}},
      {" A ", {}},
      {"ONE", {}},
  };
  for (const auto& c : kCases) {
    DriverDetails d{};
    d.loadOk = 1;
    snprintf(d.extensions, sizeof d.extensions, "%s", c.extensions);
    auto lines = lnDriverInfoLines(d, texts);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "$Extensions$");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), c.names) << c.extensions;
  }
  DriverDetails d{};
  // A 300-character name followed by a blank yields a line of 4 + 255 characters.
  std::string word(300, 'x');
  snprintf(d.extensions, sizeof d.extensions, "%s ", word.c_str());
  d.loadOk = 1;
  EXPECT_EQ(lnDriverInfoLines(d, texts)[4].size(), 4u + 255u);
  // When the load failed, the only line is the load error text.
  d.loadOk = 0;
  EXPECT_EQ(lnDriverInfoLines(d, texts), std::vector<std::string>{"$DriverLoadError$"});
}

// GCC 12 at -O3 takes the cases' strings for unset on the path that unwinds
// a partly built table; no form of the table avoids it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Each case holds one failing driver and what Get Info shows for it. Null strings give
// placeholders with no box. A refused load gives "UnableLoadDriver". A failed pixel format choice
// gives the literal text "ChoosePixelFormat failed". The last two also leave only the load error
// line in the memo.
TEST_F(LauncherForm, DriverQueriesThatFail) {
  const struct {
    const char* what;
    FakeDriver driver;
    const char* box;
    std::vector<std::string> memo;
  } kCases[] = {
      {"no strings", {"d", true, nullptr, nullptr, nullptr, nullptr}, "",
       {"<unknown vendor>", "<unknown renderer>", "<unknown version>", "Extensions"}},
      {"no load", {"d", false}, "UnableLoadDriver;", {"DriverLoadError"}},
      {"no pixel format", {"d", true, "v", "r", "1", "", true}, "ChoosePixelFormat failed;", {"DriverLoadError"}},
  };
  for (const auto& c : kCases) {
    boxes.clear();
    // With a single driver in the list, index 0 is the case's driver.
    fake.drivers = {c.driver};
    open();
    QTest::mouseClick(w("BDetails"), Qt::LeftButton);
    EXPECT_EQ(boxTexts(), c.box) << c.what;
    EXPECT_EQ(memoLines(), c.memo) << c.what;
    form.reset();
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// After a driver has failed to load, Test Settings first asks a yes/no warning whose default
// button is the second. Answered No, nothing is written and the form is centred again. With Yes as
// the answer, saving succeeds and writes the script.
TEST_F(LauncherForm, AFailedDriverIsAskedAbout) {
  fake.drivers[0].loads = false;
  open();
  QTest::mouseClick(w("BDetails"), Qt::LeftButton);
  ASSERT_EQ(boxTexts(), "UnableLoadDriver;");
  boxes.clear();
  top()->move(3, 4);
  QPoint placed = top()->pos();
  form->BTestClick();   // answered No
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "DriverLoadFailed");
  EXPECT_EQ(boxes[0].flags, (unsigned)(HOST_MB_YESNO | HOST_MB_ICONWARNING | HOST_MB_DEFBUTTON2));
  EXPECT_NE(top()->pos(), placed);   // centred again
  EXPECT_FALSE(fs::exists(dir / "save" / "config.lua"));
  answerYesNo = HOST_IDYES;
  EXPECT_TRUE(form->SaveSettings());
  EXPECT_TRUE(fs::exists(dir / "save" / "config.lua"));
}

// ---- programs started ----

class LauncherPrograms : public LauncherForm {
 protected:
  // Points the test game's log at a file under home and clears any ending. It also plants shell
  // scripts named like the launcher's programs in the current directory and on PATH, each
  // appending "decoy" to the same log, so the log shows whether anything other than the install
  // directory's copy was run.
  void SetUp() override {
    LauncherForm::SetUp();
    log = home / "started.log";
    fs::remove(log);
    setenv("FAKEGAME_LOG", log.c_str(), 1);
    unsetenv("FAKEGAME_END");
    // Decoys in the current directory and on PATH.
    fs::create_directories(home / "bin");
    for (const char* name : {"drelmain", "drelmaind", "update"}) {
      for (const fs::path& d : {home, home / "bin"}) {
        spit(d / name, "#!/bin/sh\necho decoy >> \"$FAKEGAME_LOG\"\n");
        fs::permissions(d / name, fs::perms::owner_all);
      }
    }
    // The decoy directory goes first on PATH, so a lookup by bare name would find a decoy.
    setenv("PATH", ((home / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
  }
  // Copies the test game binary into the install directory under the given program name.
  void install(const char* name) { fs::copy_file(FAKEGAME_PATH, dir / name, fs::copy_options::overwrite_existing); }
  // Play starts the game without waiting, so the log is polled every 10 ms, up to 500 times, until
  // it holds the given number of lines. With 0 it is read at once.
  std::string started(int lines = 0) {
    for (int i = 0; i < 500 && lines; i++) {
      std::string s = slurp(log);
      if (std::count(s.begin(), s.end(), '\n') >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return slurp(log);
  }
  // Closing here means the top widget is hidden.
  bool closed() { return !top()->isVisible(); }
  fs::path log;
};

// drelmain is preferred when both programs exist. It runs without arguments in the install
// directory, whose canonical path the log shows. Afterwards the form is hidden, Play is enabled
// again, and the defaults were saved first.
TEST_F(LauncherPrograms, PlayStartsTheGameAndCloses) {
  install("drelmain");
  install("drelmaind");
  open();
  form->Show();
  QTest::mouseClick(w("BPlay"), Qt::LeftButton);
  EXPECT_EQ(started(1), "drelmain in " + fs::canonical(dir).string() + "\n");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(w("BPlay")->isEnabled());
  EXPECT_EQ(script(), kDefaultText);
}

// Without drelmain, drelmaind is started. Without either, Play says "ExecuteError" and the form
// stays open. The short sleep gives any wrongly started decoy time to write before the empty log
// is checked.
TEST_F(LauncherPrograms, PlayFallsBackThenFails) {
  install("drelmaind");
  open();
  form->Show();
  form->BPlayClick();
  EXPECT_EQ(started(1), "drelmaind in " + fs::canonical(dir).string() + "\n");
  EXPECT_TRUE(closed());
  form.reset();
  fs::remove(dir / "drelmaind");
  fs::remove(log);
  open();
  form->Show();
  form->BPlayClick();
  EXPECT_EQ(boxTexts(), "ExecuteError;");
  EXPECT_FALSE(closed());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started(), "");   // no decoy ran
}

// Test Settings runs the game with "-test" and waits for it, so the log line is there when the
// click returns. No end, not even a nonzero exit or signal 11, shows a box, and each run
// re-centres the form. Without drelmain it falls back to drelmaind. Without both it says
// "ExecuteError" and leaves the form where it was.
TEST_F(LauncherPrograms, TestWaitsAndACrashIsNoError) {
  install("drelmain");
  install("drelmaind");
  const struct {
    const char* end;
  } kCases[] = {{"exit 0"}, {"exit 3"}, {"exit 255"}, {"signal 11"}};
  for (const auto& c : kCases) {
    fs::remove(log);
    setenv("FAKEGAME_END", c.end, 1);
    boxes.clear();
    open();
    form->Show();
    top()->move(1, 2);
    QPoint placed = top()->pos();
    form->BTestClick();
    // Waited for: the line is there as the click returns, the game only.
    EXPECT_EQ(slurp(log), "drelmain -test in " + fs::canonical(dir).string() + "\n") << c.end;
    EXPECT_TRUE(boxes.empty()) << c.end << " " << boxTexts();
    EXPECT_FALSE(closed());
    EXPECT_TRUE(w("BTest")->isEnabled());
    EXPECT_NE(top()->pos(), placed) << c.end;
    form.reset();
  }
  fs::remove(dir / "drelmain");
  fs::remove(log);
  open();
  form->BTestClick();
  EXPECT_EQ(slurp(log), "drelmaind -test in " + fs::canonical(dir).string() + "\n");
  form.reset();
  fs::remove(dir / "drelmaind");
  fs::remove(log);
  open();
  form->Show();
  top()->move(1, 2);
  QPoint placed = top()->pos();
  form->BTestClick();
  EXPECT_EQ(boxTexts(), "ExecuteError;");
  EXPECT_EQ(top()->pos(), placed);   // not centred after that failure
  EXPECT_EQ(slurp(log), "");
}

// While update.journal exists, both Play and Test say "ExecuteError", save nothing and start
// nothing. Removing the journal lets the same form start the game.
TEST_F(LauncherPrograms, AnUnfinishedUpdateKeepsTheGameFromStarting) {
  install("drelmain");
  install("drelmaind");
  spit(dir / "update.journal", "cut off");
  open();
  form->Show();
  form->BPlayClick();
  form->BTestClick();
  EXPECT_EQ(boxTexts(), "ExecuteError;ExecuteError;");
  EXPECT_FALSE(closed());
  EXPECT_FALSE(fs::exists(dir / "save" / "config.lua"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started(), "");
  // Once the updater has dealt with it, Play works again.
  fs::remove(dir / "update.journal");
  boxes.clear();
  form->BPlayClick();
  EXPECT_EQ(started(1), "drelmain in " + fs::canonical(dir).string() + "\n");
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

// Without an updater, Update says "UpdateError" and the form stays. With one installed, it runs
// with "-launch" in the install directory and the form closes. Exit closes a fresh form too.
TEST_F(LauncherPrograms, UpdateStartsTheUpdaterAndCloses) {
  open();
  form->Show();
  form->BUpdateClick();
  EXPECT_EQ(boxTexts(), "UpdateError;");
  EXPECT_FALSE(closed());
  install("update");
  QTest::mouseClick(w("BUpdate"), Qt::LeftButton);
  EXPECT_EQ(started(1), "update -launch in " + fs::canonical(dir).string() + "\n");
  EXPECT_TRUE(closed());
  form.reset();
  open();
  form->Show();
  QTest::mouseClick(w("BExit"), Qt::LeftButton);
  EXPECT_TRUE(closed());
}

// With the instance lock taken under the name the suite's application uses, the real launcher
// program exits with status 0 well within 20 seconds.
TEST_F(LauncherPrograms, TheProgramExitsAtOnceWhileTheLockIsHeld) {
  hostInstanceLock* lock = hostInstanceLockTake("DREL Launcher");
  ASSERT_NE(lock, nullptr);
  fs::copy_file(DREL_LAUNCHER_PATH, dir / "drel");
  auto t0 = std::chrono::steady_clock::now();
  // The sanitizer build's leak check stays off, as for the test programs.
  std::string cmd = "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " + (dir / "drel").string();
  EXPECT_EQ(system(cmd.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  hostInstanceLockRelease(lock);
}

// ---- the real machine ----

std::string glxinfoLine(const std::string& out, const char* label) {
  size_t at = out.find(label);
  if (at == std::string::npos) return "";
  at += strlen(label);
  return out.substr(at, out.find('\n', at) - at);
}

// The names of the last "OpenGL extensions:" block (the compatibility
// context's, as the launcher's context is).
std::vector<std::string> glxinfoExtensions(const std::string& out) {
  size_t at = out.rfind("OpenGL extensions:");
  std::vector<std::string> names;
  if (at == std::string::npos) return names;
  std::stringstream s(out.substr(out.find('\n', at) + 1));
  for (std::string line; std::getline(s, line) && line.rfind("    ", 0) == 0;) {
    std::stringstream words(line);
    for (std::string w; words >> w;) {
      if (w.back() == ',') w.pop_back();
      names.push_back(w);
    }
  }
  return names;
}

// Runs the command and collects all of its standard output. If the pipe cannot be opened, the
// result is "".
std::string run(const char* cmd) {
  std::string out;
  FILE* p = popen(cmd, "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// The parameter chooses whether Mesa's extension list is limited by year.
class LauncherRealProbe : public LauncherForm, public ::testing::WithParamInterface<bool> {};

// Compares the real driver's vendor, renderer and version lines with glxinfo. With
// MESA_EXTENSION_MAX_YEAR at 2000, the extension string stays under the 4095-character cut and the
// same set of names is listed, compared after sorting. Without it the string fills the cut: fewer
// names are listed, they form a prefix of the stored string, and the name cut off at the end has
// no blank after it.
TEST_P(LauncherRealProbe, MatchesGlxinfo) {
  bool oldExtensions = GetParam();
  if (oldExtensions) setenv("MESA_EXTENSION_MAX_YEAR", "2000", 1);
  else unsetenv("MESA_EXTENSION_MAX_YEAR");
  std::string info = run("glxinfo 2>/dev/null");
  ASSERT_FALSE(info.empty()) << "glxinfo gave nothing";
  lnMachine machine = lnRealMachine;
  machine.modeCount = fakeModeCount;   // the display's own modes do not matter here
  machine.modeGet = fakeModeGet;
  lnSetMachine(machine);
  open();
  ASSERT_GE(w<QComboBox>("CBDriver")->count(), 1);
  QTest::mouseClick(w("BDetails"), Qt::LeftButton);
  ASSERT_TRUE(boxes.empty()) << boxTexts();
  std::vector<std::string> lines = memoLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], glxinfoLine(info, "OpenGL vendor string: "));
  EXPECT_EQ(lines[1], glxinfoLine(info, "OpenGL renderer string: "));
  EXPECT_EQ(lines[2], glxinfoLine(info, "OpenGL version string: "));
  EXPECT_EQ(lines[3], "Extensions");
  // glxinfo sorts the names; the string's own order is the driver's.
  std::vector<std::string> all = glxinfoExtensions(info), listed;
  // Drops the four-blank indent from each listed name.
  for (size_t i = 4; i < lines.size(); i++) listed.push_back(lines[i].substr(4));
  // The stored extension string of the first driver, as the launcher keeps it after the cut.
  std::string cut = lnGetDrivers()[0].extensions, words;
  for (const std::string& n : listed) words += n + " ";
  if (oldExtensions) {
    EXPECT_LT(cut.size(), 4095u);
    std::sort(listed.begin(), listed.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listed, all);
  } else {
    ASSERT_EQ(cut.size(), 4095u) << "the string no longer reaches the cut";
    EXPECT_LT(listed.size(), all.size());
    // Every whole name before the cut, and the cut one not.
    EXPECT_EQ(cut.substr(0, words.size()), words);
    EXPECT_EQ(cut.find(' ', words.size()), std::string::npos);
    for (const std::string& n : listed) EXPECT_NE(std::find(all.begin(), all.end(), n), all.end()) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Extensions, LauncherRealProbe, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? std::string("Year2000") : std::string("All"); });

// ---- pictures ----

TEST_F(LauncherForm, Screenshots) {
  // A name list ending in a blank, so every name is listed in the pictures.
  fake.drivers[0].extensions = "GL_ARB_multitexture GL_EXT_texture_env_add GL_EXT_bgra GL_EXT_abgr "
                               "GL_ARB_texture_compression GL_EXT_fog_coord GL_EXT_packed_pixels ";
  const char* english =
      "[Version]\r\nMajor=1\r\nMinor=3\r\n[LauncherEnglish]\r\nTitle=DREL Launcher\r\nGeneral=General\r\n"
      "Advanced=Advanced\r\nVidSettings=Video Settings\r\nDriverInfo=Driver Info\r\nGetUpdate=Get Update\r\n"
      "TestSettings=Test Settings\r\nPlay=Play DREL\r\nExit=Exit\r\nGetInfo=Get Info\r\nDriver=Driver\r\n"
      "Resolution=Resolution\r\nTexQuality=Texture Quality\r\nColorDepth=Color Depth\r\nFiltering=Filtering\r\n"
      "Mipmap=Mipmap\r\nFullScreen=Full Screen\r\nHardwareTL=Hardware T&&L\r\n"
      "DisabelSound=Disable 3D Sound Acceleration\r\nUseDirectX=Use DirectX for Setting Video Modes\r\n"
      "FilterNone=None\r\nFilterBi=Bilinear\r\nFilterTri=Trilinear\r\nExtensions=Extensions:\r\n"
      "[LauncherGerman]\r\nTitle=DREL Starter\r\nGeneral=Allgemein\r\nAdvanced=Erweitert\r\n"
      "VidSettings=Grafikeinstellungen\r\nDriverInfo=Treiberinfo\r\nGetUpdate=Aktualisieren\r\n"
      "TestSettings=Einstellungen testen\r\nPlay=DREL spielen\r\nExit=Beenden\r\nGetInfo=Info\r\n"
      "Driver=Treiber\r\nResolution=Aufl\xC3\xB6sung\r\nTexQuality=Textur- qualit\xC3\xA4t\r\n"
      "ColorDepth=Farbtiefe\r\nFiltering=Filter\r\nMipmap=Mipmap\r\nFullScreen=Vollbild\r\n"
      "HardwareTL=Hardware T&&L\r\nDisabelSound=3D-Soundbeschleunigung aus\r\n"
      "UseDirectX=DirectX f\xC3\xBCr Videomodi\r\nFilterNone=Keiner\r\nFilterBi=Bilinear\r\n"
      "FilterTri=Trilinear\r\nExtensions=Erweiterungen:\r\n";
  spit(dir / "update.ini", english);
  // For each language, opens and shows the form, fetches the driver info and saves both tabs as
  // PNG files under DREL_SHOT_DIR, named "launcher-en-..." or "launcher-de-..." from the first two
  // letters of LANG.
  for (const char* lang : {"en_US", "de_DE"}) {
    setenv("LANG", lang, 1);
    open();
    form->Show();
    QTest::mouseClick(w("BDetails"), Qt::LeftButton);
    QApplication::processEvents();
    std::string base = (fs::path(DREL_SHOT_DIR) / (std::string("launcher-") + std::string(lang).substr(0, 2))).string();
    ASSERT_TRUE(top()->grab().save(QString::fromStdString(base + "-general.png")));
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ASSERT_TRUE(top()->grab().save(QString::fromStdString(base + "-advanced.png")));
    // The drawn pictures are expected to use DejaVu Sans for the labels.
    EXPECT_EQ(QFontInfo(w("LDriver")->font()).family(), "DejaVu Sans");
    form.reset();
  }
}

}  // namespace
