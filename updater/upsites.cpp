/*
 * Gets a patch in one of two ways. In the site path, sites checks the version parts and free
 * space. probeSites pings each valid site and test-downloads the patch, keeping the fastest site
 * that delivered it whole. fetchNotes reconnects to that site, confirms the same size and shows
 * the optional notes. fetchPatch then downloads the patch through a .part file and hands it to
 * applyPatch. In the file path, the picked file is copied to patch.rtp and applied. Progress
 * callbacks pump window events, so Close can set the abort flag between steps.
 */
#include "updater/upsites.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "host/hfsop.h"
#include "host/hftp.h"
#include "host/hproc.h"
#include "updater/drelpatch.h"

namespace {

// Only the first 20 list entries are probed, work starts only with 8 MB free, and notes are capped
// at 4 << 20 = 4194304 bytes.
constexpr size_t kMaxSites = 20;
constexpr int64_t kMinFreeMb = 8;
constexpr size_t kMaxNotes = 4 << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every separator yields a part, so empty parts survive: "a..b" gives "a", "", "b", and "" gives
// one empty part, which lets callers reject empty labels.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool ipv4(const std::string& host) {
  std::vector<std::string> parts = split(host, '.');
  if (parts.size() != 4) return false;
  for (const std::string& p : parts) {
    if (p.empty() || p.size() > 3) return false;
    for (char c : p)
      if (!isDigit(c)) return false;
    if (std::stoi(p) > 255) return false;
  }
  return true;
}

struct FtpFree {
  void operator()(hostFtp* f) const { hostFtpDestroy(f); }
};

}  // namespace

// "h/pub/x" gives host "h" and dir "/pub/x", keeping the slash; a value without a slash gets dir
// ".".
upSite upSplitSite(const std::string& value) {
  size_t slash = value.find('/');
  if (slash == std::string::npos) return {value, "."};
  return {value.substr(0, slash), value.substr(slash)};
}

// A host of only digits and dots must be a dotted IPv4 address. Otherwise each label must be 1 to
// 63 letters, digits or hyphens, without a hyphen at either end. A trailing dot makes an empty
// last label, so "a.b." fails.
bool upHostValid(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  bool numeric = true;
  for (char c : host)
    if (!isDigit(c) && c != '.') numeric = false;
  if (numeric) return ipv4(host);
  for (const std::string& label : split(host, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
  }
  return true;
}

// Control characters and DEL fail anywhere, and so does a ".." component between slashes: "a/../b"
// fails while "a..b" passes; an empty dir fails.
bool upDirValid(const std::string& dir) {
  for (unsigned char c : dir)
    if (c < 0x20 || c == 0x7f) return false;
  for (const std::string& part : split(dir, '/'))
    if (part == "..") return false;
  return !dir.empty();
}

bool upVersionValid(const std::string& part) {
  if (part.empty() || part.size() > 9) return false;
  for (char c : part)
    if (!isDigit(c)) return false;
  return true;
}

std::string upPatchName(const std::string& major, const std::string& minor, const char* ext) {
  return "drel(" + major + ")" + minor + ext;
}

// The FTP layer's progress callback; self is the upUpdater given to hostFtpSetProgress. Only
// during a marked download does it move the bar and status. Every call pumps events so a Close
// click can reach requestAbort, and the returned 1 is how the FTP layer learns of the abort.
int upUpdater::onProgress(void* self, int64_t total, int64_t now) {
  upUpdater* u = static_cast<upUpdater*>(self);
  if (u->downloading_) {
    u->r_->progress(total, now);
    u->r_->status(u->s_.texts.downloading + "...");
  }
  u->r_->pump();
  return u->abortRequested_;
}

// A failed query (negative) counts as no space. Whole megabytes are compared, so 8388607 free
// bytes become 7 MB and fail.
bool upUpdater::enoughSpace() {
  int64_t free = hostFreeDiskBytes(s_.installDir.c_str());
  return free >= 0 && free / 1024 / 1024 >= kMinFreeMb;
}

// Compares raw bytes; a failed query returns a negative value, which fails for any size of 0 or
// more.
bool upUpdater::fits(int64_t size) { return hostFreeDiskBytes(s_.installDir.c_str()) >= size; }

// size is written even when it falls outside the range, so callers trust it only on true.
bool upUpdater::sizeWithin(hostFtp* ftp, const std::string& dir, const std::string& name, int64_t least,
                           int64_t most, int64_t* size) {
  return hostFtpSize(ftp, dir, name, size) == HFTP_OK && *size >= least && *size <= most;
}

// An unreadable or oversized file adds nothing. One final newline is dropped so no empty memo line
// ends the notes, and each trailing CR is removed so CRLF files show the same lines.
void upUpdater::addNotes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!hostFsReadAll(path.c_str(), kMaxNotes, &bytes)) return;
  std::string text(bytes.begin(), bytes.end());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r_->memoAdd(line);
  }
}

// An exception from any step becomes the FTP error box. downloading_ is reset because an exception
// between its set and reset would leave onProgress driving the bar. Close is re-enabled in every
// case.
void upUpdater::patchFromSites(const std::vector<upSite>& list) {
  try {
    sites(list);
  } catch (const std::exception&) {
    r_->showError(s_.texts.ftpError);
  }
  downloading_ = false;
  r_->closeEnabled(true);
}

// Exceptions are reported as an unknown patch file, and Close is re-enabled in every case.
void upUpdater::patchFromFile() {
  try {
    file();
  } catch (const std::exception&) {
    r_->showError(s_.texts.patchFileUnknown);
  }
  r_->closeEnabled(true);
}

void upUpdater::failed() {
  r_->showError(s_.texts.ftpError);
  r_->status(s_.texts.errorConnecting);
}

// Both flags are cleared first so an earlier abort or delayed patch does not carry over; the
// version parts are checked before they become part of the remote file names.
void upUpdater::sites(const std::vector<upSite>& list) {
  const upTexts& t = s_.texts;
  abortRequested_ = false;
  delayedPatch_ = false;
  if (!upVersionValid(s_.major) || !upVersionValid(s_.minor)) {
    failed();
    return;
  }
  if (!enoughSpace()) {
    r_->show(t.sizeReq);
    return;
  }
  const std::string notesName = upPatchName(s_.major, s_.minor, ".txt");
  const std::string patchName = upPatchName(s_.major, s_.minor, ".rtp");

  // FtpFree destroys the session on every return and on exceptions.
  std::unique_ptr<hostFtp, FtpFree> ftp(hostFtpCreate());
  if (!ftp) {
    r_->showError(t.ftpError);
    return;
  }
  hostFtpSetProgress(ftp.get(), onProgress, this);
  hostFtpConfig config;
  config.port = s_.port;
  config.password = s_.password;
  config.timeoutMs = s_.timeoutMs;

  // After an abort only the status is cleared. Without a best site, noRoom outranks reached: a
  // site whose patch would not fit reports disk space rather than up to date. A site that answered
  // but gave no whole patch counts as up to date, and no answer at all is a failure.
  upProbe probe = probeSites(ftp.get(), &config, list, patchName);
  if (probe.aborted) {
    r_->status("");
    return;
  }
  if (!probe.best) {
    if (probe.noRoom) {
      r_->status("");
      r_->show(t.sizeReq);
    } else if (probe.reached) {
      r_->status("");
      r_->memoAdd(t.upToDate);
    } else {
      failed();
    }
    return;
  }
  if (fetchNotes(ftp.get(), &config, probe, patchName, notesName))
    fetchPatch(ftp.get(), *probe.best, patchName, probe.size);
}

// bestMs starts at 1,000,000 ms, so any measured ping can win; ties keep the earlier site because
// the comparison is strict. The loop also stops at the first empty host.
upUpdater::upProbe upUpdater::probeSites(hostFtp* ftp, hostFtpConfig* config, const std::vector<upSite>& list,
                                         const std::string& patchName) {
  const upTexts& t = s_.texts;
  const std::string tempPath = s_.installDir + "temp.0";
  upProbe probe;
  double bestMs = 1000.0 * 1000.0;
  for (size_t i = 0; i < list.size() && i < kMaxSites && !list[i].host.empty(); i++) {
    const upSite& site = list[i];
    double ms = 0;
    if (!upHostValid(site.host) || !upDirValid(site.dir)) {
      r_->memoAdd(site.host + " ---");
    } else {
      r_->memoAdd("Pinging " + site.host);
      config->host = site.host;
      // Both the connect and the ping must succeed; otherwise the "Pinging" line is swapped for
      // "---".
      if (hostFtpConnect(ftp, *config) != HFTP_OK || hostFtpPing(ftp, &ms) != HFTP_OK) {
        r_->memoRemoveLast();
        r_->memoAdd(site.host + " ---");
      } else {
        char line[600];
        // Only hosts that passed upHostValid (at most 253 characters) reach here, so the line fits
        // in 600 bytes, e.g. "h   42ms".
        std::snprintf(line, sizeof line, "%s  %3.0fms", site.host.c_str(), ms);
        r_->memoReplaceLast(line);
        probe.reached = true;
        // A site counts only once the patch itself came through; the test
        // copy goes whatever happened.
        int64_t size = -1, received = 0;
        bool tested = false, sized = sizeWithin(ftp, site.dir, patchName, 1, DP_MAX_PATCH, &size);
        if (sized && !fits(size)) {
          probe.noRoom = true;
        } else if (sized) {
          // downloading_ is set only around the transfer, so the bar moves only for it, not for
          // connect or ping.
          downloading_ = true;
          int rc = hostFtpDownload(ftp, site.dir, patchName, tempPath, size, &received);
          downloading_ = false;
          tested = rc == HFTP_OK;
          if (rc == HFTP_ABORTED) r_->show(t.downloadAborted);
        }
        // temp.0 is removed whether the test succeeded, failed or was aborted.
        hostFsUnlink(tempPath.c_str());
        if (tested && ms < bestMs) {
          probe.best = &site;
          bestMs = ms;
          probe.size = size;
        }
      }
      // Every probed site is disconnected, including the best one, which is why fetchNotes
      // connects again.
      hostFtpDisconnect(ftp);
    }
    // The abort flag is checked after each site and ends probing with what was found so far.
    if (abortRequested_) {
      probe.aborted = true;
      return probe;
    }
  }
  return probe;
}

// The announced size must equal the probed one (least = most = probe.size), so a patch that
// changed since probing fails here.
bool upUpdater::fetchNotes(hostFtp* ftp, hostFtpConfig* config, const upProbe& probe, const std::string& patchName,
                           const std::string& notesName) {
  const upTexts& t = s_.texts;
  const upSite& best = *probe.best;
  config->host = best.host;
  r_->status(t.connecting);
  r_->memoAdd("Connecting to " + best.host);
  int64_t size = -1;
  if (hostFtpConnect(ftp, *config) != HFTP_OK ||
      !sizeWithin(ftp, best.dir, patchName, probe.size, probe.size, &size)) {
    // An abort during this step shows the aborted box instead of the failure box.
    if (abortRequested_) r_->show(t.downloadAborted);
    else failed();
    return false;
  }
  r_->memoAdd("");

  // The notes may be missing; only the patch must arrive whole.
  const std::string notesPath = s_.installDir + notesName, part = notesPath + ".part";
  int64_t received = 0;
  int rc = HFTP_FAILED;
  // Notes that are too large, won't fit or cannot be sized are skipped silently; rc stays
  // HFTP_FAILED and the .part file is removed.
  if (sizeWithin(ftp, best.dir, notesName, 0, kMaxNotes, &size) && fits(size))
    rc = hostFtpDownload(ftp, best.dir, notesName, part, size, &received);
  if (rc != HFTP_OK || !hostFsRename(part.c_str(), notesPath.c_str())) hostFsUnlink(part.c_str());
  if (rc == HFTP_ABORTED) {
    r_->show(t.downloadAborted);
    return false;
  }
  hostFsInfo info;
  // Notes are shown whenever a regular file by that name is in the installation, including one
  // left from an earlier run.
  if (hostFsStat(notesPath.c_str(), &info) && info.kind == HFS_FILE) addNotes(notesPath);
  return true;
}

void upUpdater::fetchPatch(hostFtp* ftp, const upSite& site, const std::string& patchName, int64_t size) {
  const upTexts& t = s_.texts;
  // Space is checked again because the notes may have used some.
  if (!fits(size)) {
    r_->status("");
    r_->show(t.sizeReq);
    return;
  }
  const std::string patchPath = s_.installDir + patchName, part = patchPath + ".part";
  int64_t received = 0;
  downloading_ = true;
  int rc = hostFtpDownload(ftp, site.dir, patchName, part, size, &received);
  downloading_ = false;
  // The patch path gets only a complete download: a failed transfer or rename removes the .part
  // file instead.
  bool whole = rc == HFTP_OK && hostFsRename(part.c_str(), patchPath.c_str());
  if (!whole) hostFsUnlink(part.c_str());
  hostFtpDisconnect(ftp);
  if (rc == HFTP_ABORTED) {
    r_->status("");
    r_->show(t.downloadAborted);
    return;
  }
  if (!whole) {
    failed();
    return;
  }

  // Close is disabled while applying. An installDir of "/opt/app/" is passed as "/opt/app". The
  // callback may set delayedPatch_ during applyPatch, so it is checked afterwards.
  r_->closeEnabled(false);
  std::string dir = s_.installDir.substr(0, s_.installDir.size() - 1);
  r_->applyPatch(dir, patchPath);
  r_->closeEnabled(true);
  if (delayedPatch_) r_->show(t.delayedPatch);
}

void upUpdater::file() {
  const upTexts& t = s_.texts;
  abortRequested_ = false;
  delayedPatch_ = false;
  bool named = upVersionValid(s_.major) && upVersionValid(s_.minor);
  // Without valid version parts, the dialog proposes no name.
  std::string proposed = named ? upPatchName(s_.major, s_.minor, ".rtp") : "";
  std::string chosen;
  if (r_->pickFile(t.locatePatchFile, proposed, &chosen)) {
    if (!enoughSpace()) {
      r_->show(t.sizeReq);
    } else {
      std::string target = s_.installDir + "patch.rtp";
      // Picking the installation's own patch.rtp applies it where it is, and keeps it.
      bool inPlace = hostFsSameFile(chosen.c_str(), target.c_str());
      std::vector<uint8_t> bytes;
      // The picked file is read and written over the installation's patch.rtp; a failed read or
      // write shows the unknown-file box.
      if (!inPlace && (!hostFsReadAll(chosen.c_str(), DP_MAX_PATCH, &bytes) ||
                       !hostFsReplace(target.c_str(), bytes.data(), bytes.size()))) {
        r_->showError(t.patchFileUnknown);
      } else {
        // Frees the copy's memory before the patch is applied.
        bytes.clear();
        bytes.shrink_to_fit();
        // Notes are looked for beside the picked file; with no slash in the path, the notes name
        // stays relative.
        size_t slash = chosen.rfind('/');
        std::string beside = slash == std::string::npos ? "" : chosen.substr(0, slash + 1);
        hostFsInfo info;
        std::string notes = beside + upPatchName(s_.major, s_.minor, ".txt");
        if (named && hostFsStat(notes.c_str(), &info) && info.kind == HFS_FILE) addNotes(notes);
        r_->closeEnabled(false);
        r_->applyPatch(s_.installDir.substr(0, s_.installDir.size() - 1), target);
        r_->closeEnabled(true);
        // Only the copy is removed; a patch.rtp applied in place is kept.
        if (!inPlace) hostFsUnlink(target.c_str());
      }
    }
  }
  // This also runs after a cancelled dialog, but then the flag is still false from the reset
  // above.
  if (delayedPatch_) r_->show(t.delayedPatch);
}
