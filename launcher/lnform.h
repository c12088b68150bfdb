// The launcher's dialog: the video and sound settings of the game, read from
// and written to "save\config.lua" of the installation, the drivers' details,
// and the buttons that start the game, a test run of it, or the updater.
//
// The installation is a directory given to the form (the program passes its
// own): its files are read and written there and its programs "drelmain",
// "drelmaind" and "update" are started there by their full paths, with it as
// their working directory, never from the current directory or PATH.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/hform.h"
#include "zent/ztconfig.h"

struct hostIni;
struct hostInstanceLock;
class lnTexts;

class TFormMain {
 public:
  explicit TFormMain(const std::string& installDir);
  ~TFormMain();
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // Start-up ended the program (another launcher runs, DirectX too old):
  // it exits with code 0 without showing the form.
  bool Ended() const { return ended_; }
  void Show();

  bool SaveSettings();
  std::string GetLanguage() const { return language_; }
  std::string LauncherText(const char* key) const;

  void BPlayClick();
  void BTestClick();
  void BExitClick();
  void BUpdateClick();
  void CBDriverChange();
  void BDetailsClick();

  hostCtl Control(const char* name) const;   // by its form name; null when none
  hostCtl Form() const { return form_; }

 private:
  void CreateControls();
  void SetTexts();
  void ReadConfigScript(ztVideoSettings* v, int* softwareSound);
  void SetControls(const ztVideoSettings& v, int softwareSound);
  int Start(const char* program, const char* argument, int wait);
  bool UpdatePending();

  std::string dir_;
  hostInstanceLock* lock_ = nullptr;
  hostIni* ini_ = nullptr;
  std::string language_;
  lnTexts* texts_ = nullptr;
  hostCtl form_ = nullptr;
  std::vector<std::pair<std::string, hostCtl>> controls_;
  bool ended_ = false;
};
