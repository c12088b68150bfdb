/*
 * Produces the updater's English texts as INI-style text. Two constant tables of key/value pairs
 * are each turned by section into a bracketed header, one key=value line per pair and a closing
 * blank line, all ending in CRLF. sdUpdaterTexts writes the progress table before the patch table
 * into one string, so the lines keep the order of the vectors.
 */
#include "tools/sampleupdate.h"

#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<const char*, const char*>>;

// The patch messages gain a full stop when shown; these end without one.
const Keys kProgress = {
    {"Caption", "DREL Update"},
    {"bCloseCaption", "Close"},
    {"strAbort", "Abort"},
    {"langDownloading", "Downloading"},
    {"langLocatePatchFile", "Locate the patch file"},
    {"langFTPError", "No update site could be reached. Please try again later."},
    {"langDownloadAborted", "The download was aborted."},
    {"langSizeReq", "The update needs at least 8 MB of free disk space."},
    {"langUpToDate", "Your installation is up to date."},
    {"langConnecting", "Connecting..."},
    {"langErrorConnecting", "Error connecting."},
    {"langDelayedPatch", "Some files are replaced when the computer restarts."},
    {"langBetaConfirm", "Beta updates are not fully tested. Install one anyway?"},
    {"MethodWeb", "Internet"},
    {"MethodFile", "File"},
    {"MethodBeta", "Internet (beta)"},
    {"langDownload", "Download"},
    {"langSystemUpdated", "The installation was updated."},
    {"langPatchingFailed", "The update failed."},
    {"langDoneDownloading", "Download complete."},
    {"langPatchFileUnknown", "The patch file cannot be read."},
    {"langAuthenticationFailed", "The site refused the login."},
    {"langFTPFailure", "The transfer failed."},
    {"langInvalidHost", "The site's address is not valid."},
    {"NoDesc", "No description."},
};

// The patch's messages, likewise without a closing full stop: ept0001 to ept0017 are error texts
// keyed by code, note001 and note002 are progress words, and result1 to result3 are the outcomes.
const Keys kPatch = {
    {"ept0001", "The updater passed the patch a bad command line"},
    {"ept0002", "The patch file cannot be read"},
    {"ept0003", "The patch is not signed by the maker"},
    {"ept0004", "The file is not a patch"},
    {"ept0005", "The patch names a file it may not touch"},
    {"ept0006", "The installation directory cannot be read"},
    {"ept0007", "The patch is for another version"},
    {"ept0008", "A file the patch changes is missing"},
    {"ept0009", "A file the patch changes is not the one it expects"},
    {"ept0010", "A file the patch adds is there already"},
    {"ept0011", "A new file cannot be written"},
    {"ept0012", "A new file does not match the patch"},
    {"ept0013", "A file cannot be replaced; the update was undone"},
    {"ept0014", "The update journal cannot be written"},
    {"ept0015", "An interrupted update was undone"},
    {"ept0016", "An interrupted update could not be undone"},
    {"ept0017", "A link or special file is in the way"},
    {"note001", "Patching"},
    {"note002", "files done"},
    {"result1", "The installation was updated"},
    {"result2", "The patch was refused; nothing was changed"},
    {"result3", "The patch does not fit this installation; nothing was changed"},
};

// Appends rather than returns, so several sections build up one string; values go in unchanged,
// without quoting. For example the section ProgressEnglish starts with [ProgressEnglish], CRLF,
// Caption=DREL Update, CRLF.
void section(std::string* out, const char* name, const Keys& keys) {
  *out += std::string("[") + name + "]\r\n";
  // The key is wrapped in std::string first, since two const char* pointers cannot be joined with
  // +.
  for (const auto& [key, value] : keys) *out += std::string(key) + "=" + value + "\r\n";
  *out += "\r\n";
}

}  // namespace

std::string sdUpdaterTexts() {
  std::string text;
  // The call order fixes the section order in the result.
  section(&text, "ProgressEnglish", kProgress);
  section(&text, "PatchEnglish", kPatch);
  return text;
}
