// The updater's two forms: the window (TfrmProgress) with its method list,
// Go and Close, and the patch form (TfrmPatch), never shown, that applies a
// patch and turns the library's callback into the window's bar, status
// line and message boxes.
//
// The installation is the directory given to the window (the program passes
// its own): update.ini is read there, patches are applied there and the
// launcher "drel" is started from there.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/hform.h"
#include "updater/upsites.h"

struct hostIni;
struct hostInstanceLock;
class TfrmPatch;

// The 25 keys of [Progress<language>], in the order of the window's table.
extern const char* const kProgressKeys[25];

class TfrmProgress : public upReport {
 public:
  // args: the command line after the program's name.
  TfrmProgress(const std::string& installDir, const std::vector<std::string>& args);
  ~TfrmProgress() override;
  TfrmProgress(const TfrmProgress&) = delete;
  TfrmProgress& operator=(const TfrmProgress&) = delete;

  // Another updater runs: the program ends with code 0 without a window.
  bool Ended() const { return ended_; }
  void Show();
  void SetPatchForm(TfrmPatch* patch) { patch_ = patch; }
  // While held, the controls are disabled and Go, Close and the window's
  // close do nothing; released, Go is the active control again.
  void Hold(bool held);

  void bGoClick();
  void bCloseClick();
  void PatchFromSites(int list);   // 0 the Web list, 1 the Beta list
  void PatchFromFile();

  std::string GetLanguage() const { return language_; }
  std::string Text(const char* key) const;        // a [Progress<language>] text
  const std::string& Dir() const { return dir_; }
  const std::string& Major() const { return settings_.major; }
  const std::string& Minor() const { return settings_.minor; }
  void ReadVersion();   // [Version] of update.ini into the settings
  bool Busy() const { return busy_; }
  void SetDelayedPatch();   // the patch callback's 26, for the running method
  // Tests: the FTP port and limits the methods use.
  upSettings& Settings() { return settings_; }
  const std::vector<upSite>& Sites(int list) const { return sites_[list]; }

  hostCtl Control(const char* name) const;   // by its form name; null when none
  hostCtl Form() const { return form_; }

  // upReport, the controls the methods drive.
  void memoAdd(const std::string& line) override;
  void memoReplaceLast(const std::string& line) override;
  void memoRemoveLast() override;
  void status(const std::string& text) override;
  void progress(int64_t total, int64_t now) override;
  void show(const std::string& text) override;
  void showError(const std::string& text) override;
  bool pickFile(const std::string& title, const std::string& proposed, std::string* chosen) override;
  void closeEnabled(bool enabled) override;
  void pump() override;
  void applyPatch(const std::string& dir, const std::string& patch) override;

 private:
  void CreateControls();
  bool CloseRequested();
  void LaunchIfAsked();
  void Idle();

  std::string dir_;
  std::vector<std::string> args_;
  hostInstanceLock* lock_ = nullptr;
  hostIni* ini_ = nullptr;
  std::string language_;
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<upSite> sites_[2];
  upSettings settings_;
  TfrmPatch* patch_ = nullptr;
  hostCtl form_ = nullptr;
  std::vector<std::pair<std::string, hostCtl>> controls_;
  bool busy_ = false;
  bool held_ = false;
  bool closing_ = false;
  bool ended_ = false;
};

// The message boxes' caption, the application's title.
constexpr const char* kUpdaterTitle = "DRELPatch";

// Tests: the open dialog answered without a window; null: the dialog again.
typedef bool (*upFileAnswer)(const std::string& title, const std::string& proposed, std::string* chosen);
void upSetFileAnswer(upFileAnswer answer);

class TfrmPatch {
 public:
  // Becomes the window's patch form, loads the messages in the window's
  // language and finishes or undoes an update that a crash interrupted.
  explicit TfrmPatch(TfrmProgress* progress);
  ~TfrmPatch();
  TfrmPatch(const TfrmPatch&) = delete;
  TfrmPatch& operator=(const TfrmPatch&) = delete;

  void LoadMessages();
  void Reset();
  void Apply(const std::string& dir, const std::string& patch);
  void ShowRTPatchMessage(const char* text);
  void SetPercent(unsigned value);
  void SetFileTotal(int count);
  void NextFile();
  void ResetBar(const char* text);

  // The message key of a library result; null for a result without one.
  static const char* ResultKey(unsigned result);
  // The table's value for key: what follows its "=" (empty when missing).
  std::string Message(const std::string& key) const;
  const std::vector<std::string>& Table() const { return table_; }
  int TotalFiles() const { return totalFiles_; }
  int FileCount() const { return fileCount_; }
  TfrmProgress* Progress() const { return progress_; }

 private:
  TfrmProgress* progress_;
  std::vector<std::string> table_;   // "key=value" lines
  int totalFiles_ = 0;
  int fileCount_ = 0;
};

// The library's progress callback; it reaches the one patch form there is.
void* gf_CallBack(unsigned id, void* data);
