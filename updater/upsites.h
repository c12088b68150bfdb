// The updater's two ways to a patch, without its window: the fastest FTP
// site that holds the patch after the installed version, or a file the user
// picks. Settings come in as plain values; everything the user sees goes
// out through upReport, which the forms implement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct hostFtp;
struct hostFtpConfig;

struct upSite {
  std::string host;
  std::string dir;  // "." or the text from the first "/" of the value
};

// Splits an [FTPSite] value: the host before the first "/", the directory
// from it. An empty host ends a list.
upSite upSplitSite(const std::string& value);
// A host name (DNS labels) or an IPv4 address.
bool upHostValid(const std::string& host);
// A directory without control characters or ".." parts.
bool upDirValid(const std::string& dir);
// A version part: 1 to 9 digits.
bool upVersionValid(const std::string& part);
// "drel(" major ")" minor and the extension, e.g. "drel(2)1.rtp".
std::string upPatchName(const std::string& major, const std::string& minor, const char* ext);

// The [Progress<language>] texts the methods show.
struct upTexts {
  std::string downloading, ftpError, downloadAborted, sizeReq, upToDate, connecting, errorConnecting,
      delayedPatch, locatePatchFile, patchFileUnknown;
};

struct upSettings {
  std::string installDir;  // the updater's own directory, absolute, ending in "/"
  std::string major, minor;
  std::string password;    // [FTPSite] Password
  int port = 21;
  int timeoutMs = 10000;
  upTexts texts;
};

class upReport {
 public:
  virtual ~upReport() = default;
  virtual void memoAdd(const std::string& line) = 0;
  virtual void memoReplaceLast(const std::string& line) = 0;
  virtual void memoRemoveLast() = 0;
  virtual void status(const std::string& text) = 0;
  virtual void progress(int64_t total, int64_t now) = 0;
  virtual void show(const std::string& text) = 0;        // a plain message box
  virtual void showError(const std::string& text) = 0;   // an error box
  // The open dialog; false on cancel.
  virtual bool pickFile(const std::string& title, const std::string& proposed, std::string* chosen) = 0;
  virtual void closeEnabled(bool enabled) = 0;
  // Lets pending window events through, so Close can ask for an abort.
  virtual void pump() = 0;
  // Applies patch to dir (without its last "/") and reports the result.
  virtual void applyPatch(const std::string& dir, const std::string& patch) = 0;
};

class upUpdater {
 public:
  upUpdater(const upSettings& settings, upReport* report) : s_(settings), r_(report) {}

  // Close while busy; the running method ends at its next check.
  void requestAbort() { abortRequested_ = true; }
  // Set by the patch callback when files are replaced at the next start.
  void setDelayedPatch() { delayedPatch_ = true; }

  void patchFromSites(const std::vector<upSite>& list);
  void patchFromFile();

 private:
  // What probing the sites found: the nearest that gave the whole patch, and
  // the patch's size there.
  struct upProbe {
    const upSite* best = nullptr;
    int64_t size = -1;
    bool reached = false;   // some site answered
    bool noRoom = false;    // some site's patch would not fit on the disk
    bool aborted = false;
  };

  // A patch from the sites, in three steps: probe the sites, fetch the
  // notes from the best one, fetch the patch and apply it.
  void sites(const std::vector<upSite>& list);
  upProbe probeSites(hostFtp* ftp, hostFtpConfig* config, const std::vector<upSite>& list,
                     const std::string& patchName);
  // false when the site failed or the download was aborted (both reported)
  bool fetchNotes(hostFtp* ftp, hostFtpConfig* config, const upProbe& probe, const std::string& patchName,
                  const std::string& notesName);
  void fetchPatch(hostFtp* ftp, const upSite& site, const std::string& patchName, int64_t size);
  void failed();   // the error box and status of a failed connection
  void file();
  bool enoughSpace();
  // The disk can take size more bytes.
  bool fits(int64_t size);
  // The size the site announces for dir/name, when it is from least to most.
  bool sizeWithin(hostFtp* ftp, const std::string& dir, const std::string& name, int64_t least, int64_t most,
                  int64_t* size);
  void addNotes(const std::string& path);
  static int onProgress(void* self, int64_t total, int64_t now);

  upSettings s_;
  upReport* r_;
  bool abortRequested_ = false;
  bool delayedPatch_ = false;
  bool downloading_ = false;
};
