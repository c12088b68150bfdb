// The updater's window and patch form on Qt's offscreen platform: the
// controls, the texts, the methods' wiring, Close, and the patch callback.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hform.h"
#include "host/hsign.h"
#include "tests/support/formrig.h"
#include "tests/updater/ftpservers.h"
#include "tools/patchwrite.h"
#include "updater/drelpatch.h"
#include "updater/upforms.h"

namespace fs = std::filesystem;

namespace {


// One message box as answerBox received it. The flags keep the raw button and icon bits, so tests
// compare them with HOST_MB_ combinations exactly.
struct Box {
  std::string text, caption;
  unsigned flags;
};
// Every box shown since SetUp cleared the list, in the order shown. Tests read it whole through
// boxTexts or index it directly.
std::vector<Box> boxes;
// SetUp puts this back to HOST_IDOK, so a test that answers HOST_IDCANCEL does not carry that
// answer into the next test.
int answerOkCancel = HOST_IDOK;
// Runs inside a box, as the user would act while it shows.
std::function<void()> duringBox;
// The box is recorded before duringBox runs, so a hook that looks at boxes already sees this one.
// The low four bits choose the button set: only an OK/Cancel box gets answerOkCancel, and every
// other box gets HOST_IDOK.
int answerBox(const char* text, const char* caption, unsigned flags, void*) {
  boxes.push_back({text, caption, flags});
  if (duringBox) duringBox();
  return (flags & 0x0f) == HOST_MB_OKCANCEL ? answerOkCancel : HOST_IDOK;
}
// A ";" follows each text, so one box "x" gives "x;" and no box gives an empty string. This lets a
// test check a whole sequence of boxes in one comparison.
std::string boxTexts() {
  std::string t;
  for (const Box& b : boxes) t += b.text + ";";
  return t;
}

// One file question: its title and the file name proposed to the user.
struct Pick {
  std::string title, proposed;
};
std::vector<Pick> picks;
std::string pickAnswer;   // empty: cancel
std::function<void()> duringPick;
// The question is recorded and duringPick runs while the run is still busy, which tests use to
// click Close or Go in mid-run. With an empty pickAnswer it returns false and leaves *chosen
// untouched.
bool answerPick(const std::string& title, const std::string& proposed, std::string* chosen) {
  picks.push_back({title, proposed});
  if (duringPick) duringPick();
  if (pickAnswer.empty()) return false;
  *chosen = pickAnswer;
  return true;
}

// These five follow ept0001 to ept0037, which makes the 42 lines that patch->Table() is checked to
// hold.
const char* const kPatchKeys[] = {"note001", "note002", "result1", "result2", "result3"};

// Every key's value is its own name.
std::string namedIni(const std::string& extra = "") {
  // Major 1000 and Minor 0 make the patch name the updater proposes, "drel(1000)0.rtp", which
  // later tests use for their files.
  std::string ini = "[Version]\r\nMajor=1000\r\nMinor=0\r\n[ProgressEnglish]\r\n";
  for (const char* k : kProgressKeys) ini += std::string(k) + "=" + k + "\r\n";
  ini += "[PatchEnglish]\r\n";
  // "%04d" pads the number, so i=12 gives the key "ept0012".
  for (int i = 1; i <= 37; i++) {
    char k[16];
    snprintf(k, sizeof k, "ept%04d", i);
    ini += std::string(k) + "=" + k + "\r\n";
  }
  for (const char* k : kPatchKeys) ini += std::string(k) + "=" + k + "\r\n";
  // extra comes after [PatchEnglish], so a section it opens, such as "[FTPSite]", holds its own
  // keys.
  return ini + extra;
}

// Applies patch to dir in a child that dies after its k-th write, as an
// updater killed there would: 0 when it died so, 1 when it ran through,
// -1 when it ended otherwise.
int applyKilledAt(const fs::path& dir, const fs::path& patch, int k) {
  // Static, so the lambda passed as the hook can read it without a capture.
  static int stopAt;
  stopAt = k;
  // The child runs the apply and ends with _exit, as a killed updater would, without running
  // destructors. The parent stays alive to inspect dir and the exit code.
  pid_t child = fork();
  if (child == 0) {
    // The hook gets the running operation count. When that count reaches k, the child exits with
    // 0, meaning it died there.
    drelPatchSetOperationHook([](int n) {
      if (n == stopAt) _exit(0);
    });
    std::string cmd = "\"" + dir.string() + "\" \"" + patch.string() + "\"";
    drelPatchApply32(cmd.c_str(), nullptr, 1);
    // Reached only when apply returned before any operation numbered k, so the patch ran through.
    _exit(1);
  }
  int st = 0;
  waitpid(child, &st, 0);
  // A child ended by a signal, or one that did not exit normally, maps to -1.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class UpdaterForms : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The offscreen platform is set before hostAppInit, so no window
  // needs a display.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(hostAppInit(kUpdaterTitle));
  }
  // Each test starts with an empty install directory, the named ini, no recorded boxes or picks,
  // and fresh answer hooks.
  void SetUp() override {
    home = fs::current_path();
    dir = home / "install";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // canonical needs the directory to exist, so it comes after create_directories. The resolved
    // path makes strings built from dir compare equal to installDir and to the launcher's
    // "$(pwd)".
    dir = fs::canonical(dir);
    isolateUser(home);   // the lock, per test
    spit(dir / "update.ini", namedIni());
    boxes.clear();
    picks.clear();
    pickAnswer.clear();
    duringBox = nullptr;
    duringPick = nullptr;
    answerOkCancel = HOST_IDOK;
    // Both answer hooks are set per test, and TearDown clears them again.
    fappSetBoxAnswer(answerBox, nullptr);
    upSetFileAnswer(answerPick);
  }
  // patch is reset before progress because TfrmPatch was given progress.get(). Clearing the
  // configuration drops any key that trustSigner set.
  void TearDown() override {
    patch.reset();
    progress.reset();
    fappSetBoxAnswer(nullptr, nullptr);
    upSetFileAnswer(nullptr);
    drelPatchConfigure(nullptr);
  }

  // As the program starts: the window, shown, then the patch form. The
  // buttons named are clicked the moment the window shows: the clicks wait
  // in the window's queue until something lets events through.
  void open(std::vector<std::string> args = {}, std::vector<const char*> clicked = {}, int port = 21) {
    // The same order as TearDown, and needed for the same reason, because open() may be called
    // several times in one test.
    patch.reset();
    progress.reset();
    progress = std::make_unique<TfrmProgress>(dir.string(), args);
    // Ended() is true when another updater already holds the lock, as ASecondUpdaterEnds shows.
    // Here the updater must be the first.
    ASSERT_FALSE(progress->Ended());
    // The port matters only to FTP runs. Tests with a local server pass its port here, before the
    // window shows.
    progress->Settings().port = port;
    progress->Show();
    // The clicks are posted, not sent. They wait in the queue until something processes events,
    // whether that is a message box during start-up or the processEvents below.
    for (const char* name : clicked) {
      QWidget* b = w(name);
      // The press and release go to the widget's centre, in local and global coordinates. The
      // release carries NoButton because no button is held after it.
      const QPointF at(b->width() / 2.0, b->height() / 2.0), global = b->mapToGlobal(at);
      for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(b, new QMouseEvent(t, at, global, Qt::LeftButton,
                                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
    }
    // The patch form is made before the queued events run, so any click delivered later finds it
    // in place.
    patch = std::make_unique<TfrmPatch>(progress.get());
    QCoreApplication::processEvents();
  }
  QWidget* top() { return static_cast<QWidget*>(hostFormWidget(progress->Form())); }
  template <class T = QWidget>
  T* w(const char* name) {
    T* c = top()->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  std::string memo() { return w<QPlainTextEdit>("mChanges")->toPlainText().toStdString(); }
  std::string status() { return w<QLabel>("lAction")->text().toStdString(); }
  int bar() { return w<QProgressBar>("pbProgress")->value(); }
  std::string closeText() { return w<QPushButton>("bClose")->text().toStdString(); }
  // Index 0 is MethodWeb, 1 is MethodFile and 2 is MethodBeta, as
  // ControlsSitAtTheirPlacesWithTheirTexts checks.
  void choose(int method) { w<QComboBox>("cbMethod")->setCurrentIndex(method); }
  // Patches signed with seed are the ones the updater accepts.
  static void trustSigner(const uint8_t seed[32]) {
    // Patches that pwBuild signs with the same seed pass the signature check of drelPatchApply32.
    drelPatchSettings ps{};
    hostEd25519Public(seed, ps.publicKey);
    drelPatchConfigure(&ps);
  }

  fs::path home, dir;
  std::unique_ptr<TfrmProgress> progress;
  std::unique_ptr<TfrmPatch> patch;
};

// ---- the window as drawn ----

TEST_F(UpdaterForms, ControlsSitAtTheirPlacesWithTheirTexts) {
  open();
  QWidget* f = top();
  EXPECT_EQ(f->objectName(), "frmProgress");
  EXPECT_EQ(f->size(), QSize(306, 363));
  // Equal minimum and maximum sizes keep the window at a fixed size.
  EXPECT_EQ(f->minimumSize(), f->maximumSize());
  EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(f->font().families().value(0), "MS Sans Serif");
  EXPECT_EQ(f->font().pointSize(), 8);
  // The named ini gives each key its own name as its value, so the title shows the key "Caption".
  EXPECT_EQ(f->windowTitle(), "Caption");
  EXPECT_TRUE(f->isVisible());

  // A width of -1 checks only the top-left corner. A null text marks a control whose text is not
  // compared.
  const struct {
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* text;
  } kTable[] = {
      {"gbPatch", "frmProgress", 0, 0, 306, 363, ""},
      {"cbMethod", "gbPatch", 8, 16, 129, 21, nullptr},
      {"bGo", "gbPatch", 144, 16, 33, 21, "Go"},
      {"pbProgress", "gbPatch", 184, 16, 113, 21, nullptr},
      {"lAction", "gbPatch", 8, 48, -1, -1, ""},
      {"mChanges", "gbPatch", 8, 64, 289, 265, nullptr},
      {"bClose", "gbPatch", 115, 336, 78, 21, "bCloseCaption"},
  };
  for (const auto& r : kTable) {
    QWidget* c = w(r.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget()->objectName(), r.parent) << r.name;
    QRect g = c->geometry();
    if (r.width < 0) {
      EXPECT_EQ(g.topLeft(), QPoint(r.left, r.top)) << r.name;
    } else {
      EXPECT_EQ(g, QRect(r.left, r.top, r.width, r.height)) << r.name;
    }
    // qobject_cast returns null for any other kind of control, so each text check applies only to
    // buttons, group boxes or labels. A group box shows its text as the title.
    if (auto* b = qobject_cast<QAbstractButton*>(c)) { EXPECT_EQ(b->text(), r.text) << r.name; }
    if (auto* b = qobject_cast<QGroupBox*>(c)) { EXPECT_EQ(b->title(), r.text) << r.name; }
    if (auto* l = qobject_cast<QLabel*>(c)) {
      EXPECT_EQ(l->text(), r.text) << r.name;
      EXPECT_TRUE(l->alignment() & Qt::AlignLeft);
    }
  }
  auto* methods = w<QComboBox>("cbMethod");
  EXPECT_FALSE(methods->isEditable());
  ASSERT_EQ(methods->count(), 3);
  EXPECT_EQ(methods->itemText(0), "MethodWeb");
  EXPECT_EQ(methods->itemText(1), "MethodFile");
  EXPECT_EQ(methods->itemText(2), "MethodBeta");
  EXPECT_EQ(methods->currentIndex(), 0);
  auto* pb = w<QProgressBar>("pbProgress");
  EXPECT_EQ(pb->minimum(), 0);
  EXPECT_EQ(pb->maximum(), 100);
  EXPECT_EQ(pb->value(), 0);
  EXPECT_FALSE(pb->isTextVisible());
  auto* m = w<QPlainTextEdit>("mChanges");
  EXPECT_TRUE(m->isReadOnly());
  EXPECT_EQ(m->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Focus settles only after pending events have run.
  QApplication::processEvents();
  EXPECT_EQ(top()->focusWidget(), w("bGo"));
  EXPECT_FALSE(progress->Busy());
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

TEST_F(UpdaterForms, SettingsAndTheirDefaults) {
  spit(dir / "update.ini",
       "[Version]\r\nMajor=2\r\nMinor=1\r\n[FTPSite]\r\nPassword=me@example.org\r\nFTPSite0=a.example/pub/x\r\n"
       "FTPSite1=b.example\r\nFTPSite19=last.example\r\nFTPSiteBeta0=beta.example/\r\n");
  open();
  EXPECT_EQ(progress->Major(), "2");
  EXPECT_EQ(progress->Minor(), "1");
  EXPECT_EQ(progress->Settings().password, "me@example.org");
  EXPECT_EQ(progress->Settings().installDir, dir.string() + "/");
  EXPECT_EQ(progress->Settings().port, 21);
  EXPECT_EQ(progress->Settings().timeoutMs, 10000);
  const auto& web = progress->Sites(0);
  // Each list always has 20 entries. A site the ini leaves out, such as FTPSite2, gets an empty
  // host.
  ASSERT_EQ(web.size(), 20u);
  EXPECT_EQ(web[0].host, "a.example");
  EXPECT_EQ(web[0].dir, "/pub/x");
  EXPECT_EQ(web[1].host, "b.example");
  EXPECT_EQ(web[1].dir, ".");
  EXPECT_EQ(web[2].host, "");
  EXPECT_EQ(web[19].host, "last.example");
  EXPECT_EQ(progress->Sites(1)[0].host, "beta.example");
  EXPECT_EQ(progress->Sites(1)[0].dir, "/");
  // Without their sections every text is "Failed.", the patch's with its stop.
  EXPECT_EQ(top()->windowTitle(), "Failed.");
  EXPECT_EQ(closeText(), "Failed.");
  EXPECT_EQ(w<QComboBox>("cbMethod")->itemText(2), "Failed.");
  // Each value gets the ending seen in PatchMessagesAreStoredAsTheirLines: a full stop for ept
  // keys, a trailing space for note001, and a leading space plus a stop for note002. So "Failed."
  // becomes "Failed..".
  EXPECT_EQ(patch->Message("ept0001"), "Failed..");
  EXPECT_EQ(patch->Message("note001"), "Failed. ");
  EXPECT_EQ(patch->Message("note002"), " Failed..");

  // With no ini at all, the version falls back to 1000.0, there is no password or site, and the
  // table still holds 42 lines.
  fs::remove(dir / "update.ini");
  open();
  EXPECT_EQ(progress->Major(), "1000");
  EXPECT_EQ(progress->Minor(), "0");
  EXPECT_EQ(progress->Settings().password, "");
  EXPECT_EQ(progress->Sites(0)[0].host, "");
  EXPECT_EQ(patch->Table().size(), 42u);
}

TEST_F(UpdaterForms, PatchMessagesAreStoredAsTheirLines) {
  open();
  const std::vector<std::string>& t = patch->Table();
  ASSERT_EQ(t.size(), 42u);
  for (int i = 1; i <= 37; i++) {
    char k[16];
    snprintf(k, sizeof k, "ept%04d", i);
    EXPECT_EQ(t[(size_t)i - 1], std::string(k) + "=" + k + ".");
  }
  EXPECT_EQ(t[37], "note001=note001 ");
  EXPECT_EQ(t[38], "note002= note002.");
  EXPECT_EQ(t[39], "result1=result1.");
  EXPECT_EQ(t[41], "result3=result3.");
  EXPECT_EQ(patch->Message("EPT0012"), "ept0012.");   // keys match without case
  // An unknown key, or an empty one, gives an empty message rather than failing.
  EXPECT_EQ(patch->Message("ept0099"), "");
  EXPECT_EQ(patch->Message(""), "");
}

TEST_F(UpdaterForms, ASecondUpdaterEnds) {
  open();
  // The first updater still holds the lock for this directory. The second one ends in its
  // constructor, with no form and no box.
  TfrmProgress second(dir.string(), {});
  EXPECT_TRUE(second.Ended());
  EXPECT_EQ(second.Form(), nullptr);
  EXPECT_TRUE(boxes.empty());
}

// ---- the methods ----

TEST_F(UpdaterForms, WebWithoutSitesReportsTheFtpErrorAndGoesIdle) {
  open();
  std::string closeWhileBusy;
  // Close's text is read while the error box shows, that is, while the run is still busy.
  duringBox = [&] { closeWhileBusy = closeText(); };
  QTest::mouseClick(w("bGo"), Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "langFTPError");
  EXPECT_EQ(boxes[0].caption, kUpdaterTitle);
  EXPECT_EQ(boxes[0].flags, (unsigned)HOST_MB_ICONERROR);
  EXPECT_EQ(closeWhileBusy, "strAbort");
  EXPECT_EQ(status(), "langErrorConnecting");
  EXPECT_EQ(closeText(), "bCloseCaption");
  EXPECT_FALSE(progress->Busy());
  // After a failed run, the status line keeps the error and focus moves to Close.
  EXPECT_EQ(top()->focusWidget(), w("bClose"));

  // A new run starts with an empty status line: a cancelled pick leaves no
  // word of the last run's failure.
  choose(1);
  // An empty answer cancels the file question.
  pickAnswer.clear();
  progress->bGoClick();
  EXPECT_EQ(status(), "");
}

TEST_F(UpdaterForms, BetaAsksFirstAndCancelDoesNothing) {
  // An empty FTPSite0 leaves the Web list without sites too, so only the Beta confirmation decides
  // what happens.
  spit(dir / "update.ini", namedIni("[FTPSite]\r\nFTPSite0=\r\n"));
  open();
  choose(2);
  answerOkCancel = HOST_IDCANCEL;
  progress->bGoClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "langBetaConfirm");
  // The confirmation carries the window's caption, while the FTP error box carries kUpdaterTitle.
  EXPECT_EQ(boxes[0].caption, "Caption");
  EXPECT_EQ(boxes[0].flags, (unsigned)(HOST_MB_OKCANCEL | HOST_MB_ICONQUESTION));
  EXPECT_EQ(status(), "");
  EXPECT_EQ(closeText(), "bCloseCaption");
  EXPECT_FALSE(progress->Busy());
  boxes.clear();
  answerOkCancel = HOST_IDOK;
  progress->bGoClick();
  EXPECT_EQ(boxTexts(), "langBetaConfirm;langFTPError;");   // the Beta list is empty
}

TEST_F(UpdaterForms, FileMethodAppliesThePickedPatchWithItsNotes) {
  uint8_t seed[32] = {7};
  trustSigner(seed);
  spit(dir / "a.txt", "old a");
  spit(dir / "b.txt", "old b");
  fs::path fresh = home / "fresh";
  fs::remove_all(fresh);
  spit(fresh / "a.txt", "new a");
  spit(fresh / "b.txt", "new b");
  fs::copy_file(dir / "update.ini", fresh / "update.ini");
  std::vector<pwItem> items;
  std::string err;
  // update.ini is copied unchanged into fresh, so the patch covers only a.txt and b.txt.
  ASSERT_TRUE(pwDiffTrees(dir.string(), fresh.string(), PW_SMALLEST, &items, &err)) << err;
  std::vector<uint8_t> bytes = pwBuild({}, items, seed);
  // The stem matches the proposed name for version 1000.0, and the .txt file with the same stem is
  // read into the memo as release notes.
  spit(home / "picked/drel(1000)0.rtp", std::string(bytes.begin(), bytes.end()));
  spit(home / "picked/drel(1000)0.txt", "Notes one\r\nNotes two\r\n");
  open();
  choose(1);
  pickAnswer = (home / "picked/drel(1000)0.rtp").string();
  bool busy = false, closeEnabled = true;
  // The hook runs during the result box, so busy and closeEnabled record the state before the run
  // ends.
  duringBox = [&] {
    busy = progress->Busy();
    closeEnabled = w("bClose")->isEnabled();
  };
  progress->bGoClick();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].title, "langLocatePatchFile");
  EXPECT_EQ(picks[0].proposed, "drel(1000)0.rtp");
  // "result1." is the message for DRELPATCH_APPLIED.
  EXPECT_EQ(boxTexts(), "result1.;");
  EXPECT_TRUE(busy);
  EXPECT_FALSE(closeEnabled);   // while the patch applies
  EXPECT_EQ(slurp(dir / "a.txt"), "new a");
  EXPECT_EQ(slurp(dir / "b.txt"), "new b");
  EXPECT_FALSE(fs::exists(dir / "patch.rtp"));
  // The notes' CRLF lines appear as separate lines, without the final line break.
  EXPECT_EQ(memo(), "Notes one\nNotes two");
  // The status is "count / total" followed by the note002 message " note002.": 2, 2 and "
  // note002." make "2 / 2 note002.".
  EXPECT_EQ(status(), "2 / 2 note002.");
  EXPECT_EQ(patch->TotalFiles(), 2);
  EXPECT_EQ(patch->FileCount(), 2);
  // The bar is back at 0 once the run is over.
  EXPECT_EQ(bar(), 0);
  EXPECT_TRUE(w("bClose")->isEnabled());
  EXPECT_EQ(closeText(), "bCloseCaption");

  // The same patch again no longer fits; a cancelled pick does nothing.
  boxes.clear();
  progress->bGoClick();
  // The files no longer hold the old contents, so the engine reports ept0009 through the callback
  // and the result is result3 (DRELPATCH_NOT_APPLIED).
  EXPECT_EQ(boxTexts(), "ept0009: ept0009.;result3.;");
  boxes.clear();
  pickAnswer.clear();
  progress->bGoClick();
  // A cancelled pick shows no box but still clears the memo, because each run starts by emptying
  // it.
  EXPECT_EQ(boxTexts(), "");
  EXPECT_EQ(memo(), "");
}

TEST_F(UpdaterForms, ApplyRefusesAQuoteAndAnUnreadablePatch) {
  open();
  // A double quote in either path ends in result2 alone, with no engine message before it.
  patch->Apply(dir.string(), dir.string() + "/a\"b.rtp");
  patch->Apply(dir.string() + "\"", dir.string() + "/x.rtp");
  EXPECT_EQ(boxTexts(), "result2.;result2.;");
  boxes.clear();
  patch->Apply(dir.string(), dir.string() + "/missing.rtp");
  // An unreadable patch first gets an engine message through the callback, then result2.
  EXPECT_EQ(boxTexts(), "ept0002: ept0002.;result2.;");
}

TEST_F(UpdaterForms, StartUpUndoesAnUpdateThatWasCutOff) {
  uint8_t seed[32] = {3};
  trustSigner(seed);
  spit(dir / "a.txt", "old a");
  // The patch replaces "old a" with "new" and gives the file mode 0644.
  std::vector<uint8_t> bytes = pwBuild({}, {pwReplace("a.txt", {'o', 'l', 'd', ' ', 'a'}, {'n', 'e', 'w'}, 0644)}, seed);
  spit(home / "cut.rtp", std::string(bytes.begin(), bytes.end()));
  // The first operation after which the journal stands, done by a child
  // that dies there.
  bool cut = false;
  // k grows until the killed child leaves the journal behind. Each child must end normally, either
  // killed at k or run through.
  for (int k = 1; k < 20 && !cut; k++) {
    ASSERT_GE(applyKilledAt(dir, home / "cut.rtp", k), 0);
    cut = fs::exists(dir / DP_JOURNAL);
  }
  ASSERT_TRUE(cut);
  // Opening recovers at start-up: the journal goes, a.txt gets its old contents back, and one
  // ept0015 box reports the undo.
  open();
  EXPECT_FALSE(fs::exists(dir / DP_JOURNAL));
  EXPECT_EQ(slurp(dir / "a.txt"), "old a");
  EXPECT_EQ(boxTexts(), "ept0015: ept0015.;");

  // A journal that cannot be read stays, and says so.
  spit(dir / DP_JOURNAL, "garbage");
  boxes.clear();
  open();
  EXPECT_TRUE(fs::exists(dir / DP_JOURNAL));
  EXPECT_EQ(boxTexts(), "ept0016: ept0016.;");
}

// An update that replaces update.ini (Minor 0 to 1) and a.txt, killed by a
// child after the new update.ini went in, so that the journal stands.
struct CutUpdate {
  // oldIni is the installed ini, bumped is the same ini with Minor=1, and rtp is the signed patch.
  std::string oldIni, bumped;
  fs::path rtp;
};
// Trusts seed 4 itself, exactly as trustSigner does, and writes the patch under the name that
// version 1000.0 asks for.
CutUpdate cutBumpingUpdate(const fs::path& dir, const fs::path& at, const std::string& extraIni = "") {
  uint8_t seed[32] = {4};
  drelPatchSettings ps{};
  hostEd25519Public(seed, ps.publicKey);
  drelPatchConfigure(&ps);
  CutUpdate u{namedIni(extraIni), "", at / "drel(1000)0.rtp"};
  u.bumped = u.oldIni;
  // "Minor=0" is 7 characters long. find returns its first occurrence, the one in [Version],
  // because namedIni writes that section first.
  u.bumped.replace(u.bumped.find("Minor=0"), 7, "Minor=1");
  // The installed files must equal the patch's old contents byte for byte, otherwise the patch
  // would not fit.
  spit(dir / "update.ini", u.oldIni);
  spit(dir / "a.txt", "old a");
  const std::vector<uint8_t> oldBytes(u.oldIni.begin(), u.oldIni.end()), newBytes(u.bumped.begin(), u.bumped.end());
  std::vector<uint8_t> bytes = pwBuild({}, {pwReplace("update.ini", oldBytes, newBytes, 0644),
                                           pwReplace("a.txt", {'o', 'l', 'd', ' ', 'a'}, {'n', 'e', 'w'}, 0644)},
                                       seed);
  spit(u.rtp, std::string(bytes.begin(), bytes.end()));
  // A child that dies after its k-th write, for the first k that leaves
  // the new update.ini in place under an unfinished journal.
  for (int k = 1; k < 40; k++) {
    // An exit code of 1 would mean the whole update finished before the new update.ini stood under
    // a journal.
    EXPECT_EQ(applyKilledAt(dir, u.rtp, k), 0) << "the update ran through before the new update.ini stood";
    if (fs::exists(dir / DP_JOURNAL) && slurp(dir / "update.ini") == u.bumped) return u;
    // Undoes a cut that came too early, so the next k starts again from the old files.
    EXPECT_GE(drelPatchRecover(dir.c_str(), nullptr), 0);
  }
  ADD_FAILURE() << "no write left the new update.ini under the journal";
  return u;
}

// The start-up undoes it, and Go in that same run works from the version
// the undo put back, so the same patch applies at once.
TEST_F(UpdaterForms, AfterAnUndoGoUsesTheVersionPutBack) {
  CutUpdate u = cutBumpingUpdate(dir, home / "bump");
  ASSERT_TRUE(fs::exists(dir / DP_JOURNAL));
  open();
  EXPECT_EQ(boxTexts(), "ept0015: ept0015.;");
  EXPECT_EQ(slurp(dir / "update.ini"), u.oldIni);
  // The undo brings back Minor 0, so Go proposes the same patch name and the patch fits again.
  EXPECT_EQ(progress->Minor(), "0");
  boxes.clear();
  choose(1);
  pickAnswer = u.rtp.string();
  progress->bGoClick();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].proposed, "drel(1000)0.rtp");
  EXPECT_EQ(boxTexts(), "result1.;");
  EXPECT_EQ(slurp(dir / "update.ini"), u.bumped);
  EXPECT_EQ(slurp(dir / "a.txt"), "new");
}

// The same undo at the start of the program, with Go clicked the moment the
// window shows: the click is let through by the undo's own message, and is
// not taken before the undo has ended. Go clicked afterwards asks the site
// for the patch of the version the undo left and applies it.
TEST_F(UpdaterForms, GoClickedDuringTheStartUpUndoWaitsForIt) {
  const fs::path root = home / "site", log = home / "ftp.log";
  fs::remove_all(root);
  fs::remove(log);
  // FTPSite0 points at the local server, and the patch is written straight into the directory that
  // server serves.
  CutUpdate u = cutBumpingUpdate(dir, root, "[FTPSite]\r\nFTPSite0=127.0.0.1\r\n");
  ASSERT_TRUE(fs::exists(dir / DP_JOURNAL));
  spit(root / "drel(1000)0.txt", "the notes");
  const int port = freePort();
  Servers site(port, log.string(), {"127.0.0.1=" + root.string()});
  ASSERT_TRUE(site.ready());
  // The files the site was asked about, in order.
  auto asked = [&] {
    // Keeps each logged SIZE or RETR from its verb on, for example "SIZE drel(1000)0.rtp;", in the
    // order received.
    std::string files;
    std::istringstream in(fs::exists(log) ? slurp(log) : "");
    for (std::string line; std::getline(in, line);)
      for (const char* verb : {" SIZE ", " RETR "})
        if (line.find(verb) != std::string::npos) files += line.substr(line.find(verb) + 1) + ";";
    return files;
  };

  open({}, {"bGo"}, port);
  EXPECT_EQ(boxTexts(), "ept0015: ept0015.;");
  EXPECT_EQ(asked(), "");
  EXPECT_EQ(slurp(dir / "update.ini"), u.oldIni);
  EXPECT_EQ(progress->Minor(), "0");
  // Go is still enabled and focused, so the click delivered during the undo did not start a run.
  EXPECT_TRUE(w("bGo")->isEnabled());
  EXPECT_EQ(top()->focusWidget(), w("bGo"));

  boxes.clear();
  QTest::mouseClick(w("bGo"), Qt::LeftButton);
  // The patch is queried and fetched both before and after the notes. This test pins the whole
  // order.
  EXPECT_EQ(asked(), "SIZE drel(1000)0.rtp;RETR drel(1000)0.rtp;SIZE drel(1000)0.rtp;SIZE drel(1000)0.txt;"
                     "RETR drel(1000)0.txt;RETR drel(1000)0.rtp;");
  EXPECT_EQ(boxTexts(), "result1.;");
  EXPECT_EQ(slurp(dir / "update.ini"), u.bumped);
  EXPECT_EQ(slurp(dir / "a.txt"), "new");
}

TEST_F(UpdaterForms, TheReportDrivesTheControls) {
  open();
  upReport& r = *progress;
  // Removing from an empty memo does nothing.
  r.memoRemoveLast();   // nothing there
  r.memoAdd("Pinging a");
  r.memoReplaceLast("a   3ms");
  r.memoAdd("Pinging b");
  r.memoRemoveLast();
  r.memoAdd("b ---");
  r.memoAdd("");
  r.memoAdd("Pinging c");
  r.memoRemoveLast();
  // The lines left are "a   3ms", "b ---" and an empty one, which gives the trailing "\n".
  EXPECT_EQ(memo(), "a   3ms\nb ---\n");
  r.memoRemoveLast();
  r.memoRemoveLast();
  r.memoRemoveLast();
  EXPECT_EQ(memo(), "");
  auto* pb = w<QProgressBar>("pbProgress");
  // The arguments are the maximum and then the position.
  r.progress(4096, 1024);
  EXPECT_EQ(pb->maximum(), 4096);
  EXPECT_EQ(pb->value(), 1024);
  r.progress(int64_t(6) << 32, int64_t(3) << 32);   // beyond int: halved until it fits
  EXPECT_EQ(pb->value() * 2, pb->maximum());
  // A position past the maximum shows as the maximum, so 200 over 100 reads 100.
  r.progress(100, 200);
  EXPECT_EQ(pb->value(), 100);
  r.status("Downloading...");
  EXPECT_EQ(status(), "Downloading...");
  // Changing the text does not move the label from where the form put it.
  EXPECT_EQ(w("lAction")->geometry().topLeft(), QPoint(8, 48));
  r.closeEnabled(false);
  EXPECT_FALSE(w("bClose")->isEnabled());
  r.show("plain");
  r.showError("error");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].flags, (unsigned)HOST_MB_OK);
  EXPECT_EQ(boxes[1].flags, (unsigned)HOST_MB_ICONERROR);
  // Error boxes carry the caption "DRELPatch", and plain boxes carry HOST_MB_OK alone.
  EXPECT_EQ(boxes[1].caption, "DRELPatch");
}

// ---- Close ----

class UpdaterClose : public UpdaterForms {
 protected:
  void SetUp() override {
    UpdaterForms::SetUp();
    log = home / "launched.log";
    fs::remove(log);
    // The script logs "$0 $* in $(pwd)". With no arguments, $* is empty, which leaves two spaces
    // before "in", as the expected lines show.
    spit(dir / "drel", "#!/bin/sh\necho \"$0 $* in $(pwd)\" >> \"" + log.string() + "\"\n");
    // owner_all makes the script executable, so the updater can start it.
    fs::permissions(dir / "drel", fs::perms::owner_all);
  }
  std::string launched(bool expect) {
    // The file appears when the shell opens it, before its line is written.
    for (int i = 0; i < 300 && expect && (!fs::exists(log) || slurp(log).find('\n') == std::string::npos); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!expect) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return slurp(log);
  }
  fs::path log;
};

TEST_F(UpdaterClose, IdleCloseStartsTheLauncherOnlyWhenAsked) {
  // Both ways of closing behave alike. "-launch" counts only as the first argument: after "-other"
  // it starts nothing.
  const struct {
    std::vector<std::string> args;
    bool byWindowManager;
    bool launches;
  } kCases[] = {
      {{}, false, false},
      {{"-launch"}, false, true},
      {{"-launch"}, true, true},
      {{}, true, false},
      {{"-other", "-launch"}, false, false},
  };
  for (const auto& c : kCases) {
    fs::remove(log);
    open(c.args);
    if (c.byWindowManager) top()->close();
    else QTest::mouseClick(w("bClose"), Qt::LeftButton);
    EXPECT_FALSE(top()->isVisible()) << c.byWindowManager;
    std::string want = c.launches ? (dir / "drel").string() + "  in " + dir.string() + "\n" : "";
    EXPECT_EQ(launched(c.launches), want) << c.byWindowManager;
  }
  // A launcher that cannot start is not reported.
  fs::remove(dir / "drel");
  open({"-launch"});
  progress->bCloseClick();
  EXPECT_FALSE(top()->isVisible());
  EXPECT_TRUE(boxes.empty()) << boxTexts();
}

TEST_F(UpdaterClose, BusyCloseOnlyAsksForAnAbort) {
  open({"-launch"});
  choose(1);
  bool stayed = false;
  duringPick = [&] {
    // While busy, neither Close nor the window manager's close hides the window, and a second Go
    // starts no second question.
    QTest::mouseClick(w("bClose"), Qt::LeftButton);
    top()->close();
    stayed = top()->isVisible();
    progress->bGoClick();   // ignored while busy
  };
  progress->bGoClick();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(picks.size(), 1u);
  EXPECT_EQ(launched(false), "");
  EXPECT_TRUE(top()->isVisible());
  // After the cancelled pick, Close shows its usual caption again and closes the window at once.
  EXPECT_EQ(closeText(), "bCloseCaption");
  progress->bCloseClick();
  EXPECT_FALSE(top()->isVisible());
}

// Close clicked while the start-up undo runs neither closes the window nor
// starts the launcher on a half-restored installation; afterwards it does.
TEST_F(UpdaterClose, CloseDuringTheStartUpUndoWaitsForIt) {
  cutBumpingUpdate(dir, home / "bump");
  ASSERT_TRUE(fs::exists(dir / DP_JOURNAL));
  // The Close click is queued before the undo and delivered during its message box. That neither
  // hides the window nor starts the launcher.
  open({"-launch"}, {"bClose"});
  EXPECT_EQ(boxTexts(), "ept0015: ept0015.;");
  EXPECT_FALSE(fs::exists(dir / DP_JOURNAL));
  EXPECT_TRUE(top()->isVisible());
  EXPECT_EQ(launched(false), "");
  // Once the undo has ended, Close hides the window and starts the launcher as asked.
  QTest::mouseClick(w("bClose"), Qt::LeftButton);
  EXPECT_FALSE(top()->isVisible());
  EXPECT_EQ(launched(true), (dir / "drel").string() + "  in " + dir.string() + "\n");
}

// ---- the patch callback ----

TEST_F(UpdaterForms, CallbackCases) {
  open();
  // The callback takes its data as a pointer, so numbers and strings are both passed through
  // uintptr_t.
  auto cb = [](unsigned id, uintptr_t data) { return gf_CallBack(id, reinterpret_cast<void*>(data)); };
  // For id 5 the bar is a share of 0x8000: 0x4000 gives 50, 0x2000 gives 25, and anything above
  // 0x8000 stops at 100.
  EXPECT_NE(cb(5, 0x4000), nullptr);
  EXPECT_EQ(bar(), 50);
  cb(5, 0x8000);
  EXPECT_EQ(bar(), 100);
  cb(5, 0x2000);
  EXPECT_EQ(bar(), 25);
  cb(5, 0xffffffffu);
  EXPECT_EQ(bar(), 100);
  // Id 7 sets the bar back to 0.
  EXPECT_NE(cb(7, reinterpret_cast<uintptr_t>("file")), nullptr);
  EXPECT_EQ(bar(), 0);
  // Id 6 sets the total, and each id 8 adds one to the count shown in the status.
  EXPECT_NE(cb(6, 12), nullptr);
  EXPECT_EQ(status(), "0 / 12 note002.");
  for (int i = 0; i < 3; i++) EXPECT_NE(cb(8, 0), nullptr);
  EXPECT_EQ(status(), "3 / 12 note002.");
  EXPECT_EQ(patch->FileCount(), 3);

  // After "PATCH: ", the word up to the first space is the key, and the box shows "key: message".
  // Without that prefix, or with null text, the key is empty. Id 3 shows its box and then answers
  // null.
  const struct {
    unsigned id;
    const char* text;
    bool answers;
    const char* box;
  } kMessages[] = {
      {1, "PATCH: ept0012 the file differs", true, "ept0012: ept0012."},
      {3, "PATCH: ept0003 stop", false, "ept0003: ept0003."},
      {1, "PATCH: ept", true, "ept: "},
      {1, "short", true, ": "},
      {1, nullptr, true, ": "},
      {1, "PATCH: ept0099 unknown", true, "ept0099: "},
  };
  for (const auto& m : kMessages) {
    boxes.clear();
    EXPECT_EQ(cb(m.id, reinterpret_cast<uintptr_t>(m.text)) != nullptr, m.answers) << m.box;
    EXPECT_EQ(boxTexts(), std::string(m.box) + ";");
  }
  boxes.clear();
  // These ids answer non-null without a box. Ids outside the handled set answer null. None of them
  // changes the status or the bar.
  for (unsigned id : {2u, 4u, 9u, 17u, 25u, 26u}) EXPECT_NE(cb(id, 0), nullptr) << id;
  for (unsigned id : {0u, 27u, 1000u, 0xffffffffu}) EXPECT_EQ(cb(id, 0), nullptr) << id;
  EXPECT_TRUE(boxes.empty()) << boxTexts();
  EXPECT_EQ(status(), "3 / 12 note002.");
  EXPECT_EQ(bar(), 0);

  // Reset clears the status and both file counters.
  patch->Reset();
  EXPECT_EQ(status(), "");
  EXPECT_EQ(patch->TotalFiles(), 0);
  EXPECT_EQ(patch->FileCount(), 0);
}

TEST_F(UpdaterForms, OnlyTheThreeResultsHaveMessages) {
  open();
  EXPECT_STREQ(TfrmPatch::ResultKey(DRELPATCH_APPLIED), "result1");
  EXPECT_STREQ(TfrmPatch::ResultKey(DRELPATCH_REFUSED), "result2");
  EXPECT_STREQ(TfrmPatch::ResultKey(DRELPATCH_NOT_APPLIED), "result3");
  // Every other result, 1 included, has no key.
  for (unsigned r : {1u, 0x7fffu, 0x8002u, 0xffffffffu}) EXPECT_EQ(TfrmPatch::ResultKey(r), nullptr) << r;
}

TEST_F(UpdaterForms, ADelayedPatchIsReportedAfterTheApplication) {
  uint8_t seed[32] = {5};
  trustSigner(seed);
  std::vector<uint8_t> bytes = pwBuild({}, {pwAdd("new.txt", {'n'}, 0644)}, seed);
  spit(home / "delayed.rtp", std::string(bytes.begin(), bytes.end()));
  open();
  choose(1);
  pickAnswer = (home / "delayed.rtp").string();
  // The library of the updater never asks for a restart; a callback during
  // the application stands in for it.
  duringBox = [] {
    // The size check lets the hook act only on the first box, so the box that follows cannot
    // trigger it again.
    if (boxes.size() == 1) gf_CallBack(26, nullptr);
  };
  progress->bGoClick();
  EXPECT_EQ(boxTexts(), "result1.;langDelayedPatch;");
}

// ---- pictures ----

TEST_F(UpdaterForms, Screenshot) {
  spit(dir / "update.ini", "[Version]\r\nMajor=1\r\nMinor=3\r\n");
  {
    std::ofstream f(dir / "update.ini", std::ios::binary | std::ios::app);
    // DREL_SAMPLE_INI is appended after the version section, and its texts give the window its
    // title.
    f << slurp(fs::path(DREL_SAMPLE_INI));
  }
  open();
  progress->memoAdd("127.0.0.1   12ms");
  progress->memoAdd("Connecting to 127.0.0.1");
  progress->memoAdd("");
  progress->memoAdd("Version 1.3 fixes the second level.");
  // These callbacks make the status "1 / 4" with its note and put the bar at 0x5000 of 0x8000.
  gf_CallBack(6, reinterpret_cast<void*>(4));
  gf_CallBack(8, nullptr);
  gf_CallBack(5, reinterpret_cast<void*>(0x5000));
  QApplication::processEvents();
  EXPECT_EQ(top()->windowTitle(), "DREL Update");
  std::string shot = (fs::path(DREL_SHOT_DIR) / "updater.png").string();
  ASSERT_TRUE(top()->grab().save(QString::fromStdString(shot)));
  // Only a file of some size is required, not any particular picture.
  EXPECT_GT(fs::file_size(shot), 1000u);
}

}  // namespace
