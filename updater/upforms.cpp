/*
 * Runs the updater's windows. TfrmProgress builds the progress window and reads update.ini for the
 * site lists, the localized texts and the installed version. Each Go click runs one method through
 * an upUpdater. TfrmPatch links that window to the patch library: it runs recovery when it is
 * built and drelPatchApply32 in Apply. gf_CallBack turns the library's callback ids into status
 * text, progress and message boxes. gPatchForm and gRunning let the plain callback function and
 * the Close button reach the live objects.
 */
#include "updater/upforms.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "formapp/fapp.h"
#include "host/hbox.h"
#include "host/hini.h"
#include "host/hproc.h"
#include "host/hstr.h"
#include "updater/drelpatch.h"

// Each key is read from the [Progress<language>] section; a key not found reads as "Failed.".
const char* const kProgressKeys[25] = {
    "Caption", "bCloseCaption", "strAbort", "langDownloading", "langLocatePatchFile",
    "langFTPError", "langDownloadAborted", "langSizeReq", "langUpToDate", "langConnecting",
    "langErrorConnecting", "langDelayedPatch", "langBetaConfirm", "MethodWeb", "MethodFile",
    "MethodBeta", "langDownload", "langSystemUpdated", "langPatchingFailed", "langDoneDownloading",
    "langPatchFileUnknown", "langAuthenticationFailed", "langFTPFailure", "langInvalidHost", "NoDesc",
};

namespace {

const hostCtlRow kControls[] = {
    {"gbPatch", HOST_CTL_GROUPBOX, nullptr, 0, 0, 306, 363},
    {"cbMethod", HOST_CTL_COMBO, "gbPatch", 8, 16, 129, 21},
    {"bGo", HOST_CTL_BUTTON, "gbPatch", 144, 16, 33, 21},
    {"pbProgress", HOST_CTL_PROGRESS, "gbPatch", 184, 16, 113, 21},
    {"lAction", HOST_CTL_STATUS, "gbPatch", 8, 48, 0, 13},
    {"mChanges", HOST_CTL_MEMO, "gbPatch", 8, 64, 289, 265},
    {"bClose", HOST_CTL_BUTTON, "gbPatch", 115, 336, 78, 21},
};

const char kMissing[] = "Failed.";
// Each list reads keys 0 to 19, as "FTPSite0" to "FTPSite19" and "FTPSiteBeta0" to
// "FTPSiteBeta19".
constexpr int kSites = 20;

// When set, pickFile calls it instead of opening a file dialog.
upFileAnswer gFileAnswer;
TfrmPatch* gPatchForm;

// The live method's updater, so Close and the patch callback reach it.
upUpdater* gRunning;

// The results the library gives, with the message each shows.
const struct {
  unsigned result;
  const char* key;
} kResults[] = {
    {DRELPATCH_APPLIED, "result1"},
    {DRELPATCH_REFUSED, "result2"},
    {DRELPATCH_NOT_APPLIED, "result3"},
};

}  // namespace

void upSetFileAnswer(upFileAnswer answer) { gFileAnswer = answer; }

// ---- the window ----

hostCtl TfrmProgress::Control(const char* name) const { return hostCtlFind(controls_, name); }

// A key not in kProgressKeys, or one the ini file lacks, reads as "Failed.".
std::string TfrmProgress::Text(const char* key) const {
  for (const auto& t : texts_)
    if (t.first == key) return t.second;
  return kMissing;
}

void TfrmProgress::CreateControls() {
  form_ = hostFormCreate("frmProgress", 306, 363, "MS Sans Serif", 8);
  hostCtlSetText(form_, "This is not a patch program");
  hostCtlCreateRows(form_, kControls, sizeof kControls / sizeof kControls[0], &controls_);
  hostCtlSetText(Control("bGo"), "Go");
  hostCtlSetText(Control("bClose"), "Close");
  hostCtlSetText(Control("lAction"), "");
  hostCtlOnClick(Control("bGo"), [this] { bGoClick(); });
  hostCtlOnClick(Control("bClose"), [this] { bCloseClick(); });
  hostFormOnClose(form_, [this] { return CloseRequested(); });
}

TfrmProgress::TfrmProgress(const std::string& installDir, const std::vector<std::string>& args)
    : dir_(installDir), args_(args) {
  // When another instance holds the lock, ended_ is set and no window is made, so bGoClick does
  // nothing from then on.
  lock_ = hostInstanceLockTake("DREL Update");
  if (!lock_) {
    ended_ = true;
    return;
  }
  CreateControls();
  language_ = fappGetLanguage();
  ini_ = hostIniOpen((dir_ + "/update.ini").c_str(), nullptr);

  // List 0 holds the normal sites and list 1 the beta sites, both from the [FTPSite] section.
  // Empty keys are kept as well, so each list has 20 entries.
  for (int list = 0; list < 2; list++) {
    for (int i = 0; i < kSites; i++) {
      std::string key = (list ? "FTPSiteBeta" : "FTPSite") + std::to_string(i);
      sites_[list].push_back(upSplitSite(hostIniReadString(ini_, "FTPSite", key.c_str(), "")));
    }
  }

  std::string section = "Progress" + language_;
  for (const char* key : kProgressKeys)
    texts_.push_back({key, hostIniReadString(ini_, section.c_str(), key, kMissing)});
  hostCtlSetText(form_, Text("Caption").c_str());
  hostCtlSetText(Control("bClose"), Text("bCloseCaption").c_str());
  // The order here gives the combo indices that bGoClick switches on: 0 for web, 1 for file and 2
  // for beta.
  for (const char* key : {"MethodWeb", "MethodFile", "MethodBeta"})
    hostListAdd(Control("cbMethod"), Text(key).c_str());

  // The stored directory gets a trailing slash here; dir_ itself has none.
  settings_.installDir = dir_ + "/";
  ReadVersion();
  settings_.password = hostIniReadString(ini_, "FTPSite", "Password", "");
  upTexts& t = settings_.texts;
  t.downloading = Text("langDownloading");
  t.ftpError = Text("langFTPError");
  t.downloadAborted = Text("langDownloadAborted");
  t.sizeReq = Text("langSizeReq");
  t.upToDate = Text("langUpToDate");
  t.connecting = Text("langConnecting");
  t.errorConnecting = Text("langErrorConnecting");
  t.delayedPatch = Text("langDelayedPatch");
  t.locatePatchFile = Text("langLocatePatchFile");
  t.patchFileUnknown = Text("langPatchFileUnknown");

  hostListSetIndex(Control("cbMethod"), 0);
  busy_ = false;
  hostCtlSetFocus(Control("bGo"));
}

// Read from the file as it is now: finishing or undoing an interrupted
// update changes it after start-up.
void TfrmProgress::ReadVersion() {
  hostIni* ini = hostIniOpen((dir_ + "/update.ini").c_str(), nullptr);
  // A missing version reads as major "1000" and minor "0".
  settings_.major = hostIniReadString(ini, "Version", "Major", "1000");
  settings_.minor = hostIniReadString(ini, "Version", "Minor", "0");
  hostIniClose(ini);
}

TfrmProgress::~TfrmProgress() {
  if (form_) hostFormDestroy(form_);
  hostIniClose(ini_);
  hostInstanceLockRelease(lock_);
}

void TfrmProgress::Show() {
  hostFormCentre(form_);
  hostFormShow(form_);
  hostFormCentre(form_);
  hostCtlSetFocus(Control("bGo"));
}

// Called after every run, including a failed one, to give back the Close caption and an empty bar.
void TfrmProgress::Idle() {
  busy_ = false;
  hostProgressSet(Control("pbProgress"), 100, 0);
  hostCtlSetText(Control("bClose"), Text("bCloseCaption").c_str());
  hostCtlSetEnabled(Control("bClose"), 1);
  hostCtlSetFocus(Control("bClose"));
}

void TfrmProgress::Hold(bool held) {
  held_ = held;
  hostCtlSetEnabled(Control("gbPatch"), !held);
  if (!held) hostCtlSetFocus(Control("bGo"));   // disabling took the focus away
}

void TfrmProgress::bGoClick() {
  // busy_ blocks a second run while events are processed during the first; held_ does the same
  // while recovery runs.
  if (busy_ || held_ || ended_) return;
  hostMemoClear(Control("mChanges"));
  status("");   // the last run's word would read as this one's
  hostCtlSetText(Control("bClose"), Text("strAbort").c_str());
  busy_ = true;
  // Whatever a method meets ends here: the window stays usable.
  try {
    switch (hostListIndex(Control("cbMethod"))) {
      case 0: PatchFromSites(0); break;
      case 1: PatchFromFile(); break;
      case 2:
        if (fappMessageBox(Text("langBetaConfirm").c_str(), Text("Caption").c_str(),
                         HOST_MB_OKCANCEL | HOST_MB_ICONQUESTION) == HOST_IDOK)
          PatchFromSites(1);
        break;
      default: break;
    }
  } catch (const std::exception&) {
    showError(Text("langPatchingFailed"));
  } catch (...) {
    showError(Text("langPatchingFailed"));
  }
  Idle();
}

// One method at a time, with the settings as they are when it starts.
void TfrmProgress::PatchFromSites(int list) {
  // gRunning points at this stack object only while the method runs, so that Close and a
  // delayed-patch callback can reach it.
  upUpdater run(settings_, this);
  gRunning = &run;
  run.patchFromSites(sites_[list == 1 ? 1 : 0]);
  gRunning = nullptr;
}

void TfrmProgress::PatchFromFile() {
  upUpdater run(settings_, this);
  gRunning = &run;
  run.patchFromFile();
  gRunning = nullptr;
}

void TfrmProgress::SetDelayedPatch() {
  if (gRunning) gRunning->setDelayedPatch();
}

// Only "-launch" as the first argument starts the game from the installation directory.
void TfrmProgress::LaunchIfAsked() {
  if (args_.empty() || args_[0] != "-launch") return;
  std::string path = dir_ + "/drel";
  const char* argv[] = {path.c_str(), nullptr};
  hostSpawnIn(dir_.c_str(), path.c_str(), argv, 0);   // a launcher that does not start is not reported
}

void TfrmProgress::bCloseClick() {
  // During a run, the Close button reads "strAbort": it asks the updater to abort and returns
  // without closing.
  if (gRunning) gRunning->requestAbort();
  if (busy_ || held_) return;
  LaunchIfAsked();
  closing_ = true;
  hostFormClose(form_);
}

// The window manager's close is the Close button.
bool TfrmProgress::CloseRequested() {
  // closing_ lets the close that bCloseClick starts pass at once, without aborting or launching a
  // second time.
  if (closing_) return true;
  if (gRunning) gRunning->requestAbort();
  if (busy_ || held_) return false;
  LaunchIfAsked();
  closing_ = true;
  return true;
}

void TfrmProgress::memoAdd(const std::string& line) { hostMemoAddLine(Control("mChanges"), line.c_str()); }
void TfrmProgress::memoReplaceLast(const std::string& line) {
  memoRemoveLast();
  memoAdd(line);
}
void TfrmProgress::memoRemoveLast() { hostMemoRemoveLastLine(Control("mChanges")); }
void TfrmProgress::status(const std::string& text) { hostCtlSetText(Control("lAction"), text.c_str()); }

void TfrmProgress::progress(int64_t total, int64_t now) {
  // The bar counts in int: large transfers count in coarser steps.
  while (total > INT_MAX) {
    total >>= 1;
    now >>= 1;
  }
  hostProgressSet(Control("pbProgress"), (int)std::max<int64_t>(total, 0),
                  (int)std::clamp<int64_t>(now, 0, std::max<int64_t>(total, 0)));
}

void TfrmProgress::show(const std::string& text) { fappMessageBox(text.c_str(), kUpdaterTitle, HOST_MB_OK); }
void TfrmProgress::showError(const std::string& text) {
  fappMessageBox(text.c_str(), kUpdaterTitle, HOST_MB_ICONERROR);
}

bool TfrmProgress::pickFile(const std::string& title, const std::string& proposed, std::string* chosen) {
  if (gFileAnswer) return gFileAnswer(title, proposed, chosen);
  return hostFormOpenFile(form_, title.c_str(), dir_.c_str(), proposed.c_str(), "Patch files (*.rtp *.RTP)",
                          "RTP", chosen) != 0;
}

void TfrmProgress::closeEnabled(bool enabled) { hostCtlSetEnabled(Control("bClose"), enabled); }
void TfrmProgress::pump() { hostAppProcessEvents(); }

void TfrmProgress::applyPatch(const std::string& dir, const std::string& patch) {
  // Without a patch form attached, a patch is not applied and nothing is shown.
  if (patch_) patch_->Apply(dir, patch);
}

// ---- the patch form ----

TfrmPatch::TfrmPatch(TfrmProgress* progress) : progress_(progress) {
  // The form registers itself first, so that the callbacks recovery makes already reach it.
  gPatchForm = this;
  progress_->SetPatchForm(this);
  LoadMessages();
  Reset();
  // The shown window takes clicks while the recovery's messages let events
  // through: Go waits for the version the recovery leaves, and Close (which
  // may start the launcher) for the installation it leaves.
  progress_->Hold(true);
  // Any recovered journal may have changed update.ini, so the version is read again.
  if (drelPatchRecover(progress_->Dir().c_str(), gf_CallBack) != 0) progress_->ReadVersion();
  progress_->Hold(false);
}

TfrmPatch::~TfrmPatch() {
  if (gPatchForm == this) gPatchForm = nullptr;
  progress_->SetPatchForm(nullptr);
}

// Stores each message as "key=value" with a full stop appended. note001 gets a trailing space
// instead, and note002 a leading space, so it reads on after a count.
void TfrmPatch::LoadMessages() {
  table_.clear();
  hostIni* ini = hostIniOpen((progress_->Dir() + "/update.ini").c_str(), nullptr);
  std::string section = "Patch" + progress_->GetLanguage();
  auto value = [&](const std::string& key) { return hostIniReadString(ini, section.c_str(), key.c_str(), kMissing); };
  char key[16];
  for (int i = 1; i <= 37; i++) {
    snprintf(key, sizeof key, "ept%04d", i);
    table_.push_back(std::string(key) + "=" + value(key) + ".");
  }
  table_.push_back("note001=" + value("note001") + " ");
  table_.push_back("note002= " + value("note002") + ".");
  for (const char* k : {"result1", "result2", "result3"}) table_.push_back(std::string(k) + "=" + value(k) + ".");
  hostIniClose(ini);
}

std::string TfrmPatch::Message(const std::string& key) const {
  for (const std::string& line : table_) {
    size_t eq = line.find('=');
    // The '=' must sit right after the key's length, and the case of the key is ignored. A key not
    // found gives "".
    if (eq == key.size() && hostCaseCompareN(line.c_str(), key.c_str(), eq) == 0) return line.substr(eq + 1);
  }
  return "";
}

void TfrmPatch::Reset() {
  totalFiles_ = 0;
  fileCount_ = 0;
  progress_->status("");
}

void TfrmPatch::Apply(const std::string& dir, const std::string& patch) {
  Reset();
  // A quote would end a path early on the library's command line.
  if (dir.find('"') != std::string::npos || patch.find('"') != std::string::npos) {
    progress_->show(Message("result2"));
    return;
  }
  drelPatchSettings s;
  drelPatchGetSettings(&s);
  // The installed version is checked only when both parts are valid; otherwise the check is off.
  // drelPatchConfigure keeps these settings for later applications too.
  s.checkVersion = upVersionValid(progress_->Major()) && upVersionValid(progress_->Minor());
  if (s.checkVersion) {
    s.major = (uint32_t)std::stoul(progress_->Major());
    s.minor = (uint32_t)std::stoul(progress_->Minor());
  }
  drelPatchConfigure(&s);
  // For example, dir "/opt/drel" and patch "/tmp/p.rtp" give "\"/opt/drel\" \"/tmp/p.rtp\"", the
  // shape parseCommandLine accepts.
  std::string command = "\"" + dir + "\" \"" + patch + "\"";
  const char* key = ResultKey(drelPatchApply32(command.c_str(), gf_CallBack, 1));
  if (key) progress_->show(Message(key));
}

const char* TfrmPatch::ResultKey(unsigned result) {
  for (const auto& r : kResults)
    if (r.result == result) return r.key;
  return nullptr;
}

void TfrmPatch::ShowRTPatchMessage(const char* text) {
  std::string t = text ? text : "";
  // From "PATCH: ept0005 ...", the seven characters starting at position 7 are "ept0005", which is
  // the key of the localized text.
  std::string code = t.size() > 7 ? t.substr(7, 7) : "";
  progress_->show(code + ": " + Message(code));
}

void TfrmPatch::SetPercent(unsigned value) {
  // The library's scale ends at 32768, so 0x8000 gives 32768 * 100 / 32768 = 100 %, and anything
  // larger is capped at 100.
  uint64_t percent = (uint64_t)value * 100 / 32768;
  hostProgressSet(progress_->Control("pbProgress"), 100, (int)std::min<uint64_t>(percent, 100));
}

void TfrmPatch::SetFileTotal(int count) {
  totalFiles_ = count;
  // With 3 of 10 files counted, the status reads "3 / 10" followed by note002's text.
  progress_->status(std::to_string(fileCount_) + " / " + std::to_string(totalFiles_) + Message("note002"));
}

void TfrmPatch::NextFile() {
  fileCount_++;
  progress_->status(std::to_string(fileCount_) + " / " + std::to_string(totalFiles_) + Message("note002"));
}

void TfrmPatch::ResetBar(const char*) {
  hostProgressSet(progress_->Control("pbProgress"), 100, 0);
  (void)Message("note001");   // looked up, never shown
}

// Any non-null answer would do (the library ignores them); this one outlives the call.
static char gAnswer;

void* gf_CallBack(unsigned id, void* data) {
  // Events are processed before and after each call, so the window stays responsive during a long
  // application.
  hostAppProcessEvents();
  // The answer is null for ids 0 and 3 and any id above 26, and non-null for every other id.
  void* answer = id == 0 || id == 3 || id > 26 ? nullptr : &gAnswer;
  TfrmPatch* p = gPatchForm;
  try {
    if (p) {
      switch (id) {
        case 1:
        case 3: p->ShowRTPatchMessage(static_cast<const char*>(data)); break;
        case 5: p->SetPercent((unsigned)(uintptr_t)data); break;
        // The file count arrives in the pointer and is cut to 32 bits.
        case 6: p->SetFileTotal((int32_t)(intptr_t)data); break;
        case 7: p->ResetBar(static_cast<const char*>(data)); break;
        case 8: p->NextFile(); break;
        case 26: p->Progress()->SetDelayedPatch(); break;
        default: break;
      }
    }
  } catch (...) {
    // The library's frames stay between here and the event loop.
  }
  hostAppProcessEvents();
  return answer;
}
