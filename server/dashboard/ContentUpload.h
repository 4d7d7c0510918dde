#pragma once
// A class's own phrase bank, uploaded by its teacher: content files by
// their fixed names, or zips holding them at their top level. An upload is
// unpacked within firm limits, checked together with the rest of the bank
// the class would play (the content checker, on a temporary folder), and
// goes live only without errors.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "content/checker/ContentChecker.h"
#include "server/store/ClassStore.h"

namespace rs {

// The whole upload (the request's body) at most, and a little for the form.
inline constexpr std::size_t kLargestUpload = 2u << 20;
inline constexpr std::size_t kLargestUploadRequest = kLargestUpload + (16u << 10);
// Each file, as unpacked, and all of them together.
inline constexpr std::size_t kLargestContentFile = 256u << 10;
inline constexpr std::size_t kLargestUploadedBank = 1u << 20;
// Files and zip entries in one upload.
inline constexpr std::size_t kMostUploadEntries = 40;
// The largest request body of every other address.
inline constexpr std::size_t kLargestOtherRequest = 8192;

// Whether `path` is the address an upload is posted to
// (/teacher/class/CODE/content).
bool IsContentUploadPath(const std::string& path);

// The names of the content files a class may have of its own: GRADE1.DAT
// to GRADE6.DAT, MAST1.DAT to MAST6.DAT, KEY1.DAT to KEY8.DAT, RULE1.DAT to
// RULE6.DAT.
const std::vector<std::string>& ContentFileNames();
bool IsContentFileName(const std::string& name);

struct UploadedFile {
  std::string filename;  // as the browser sent it
  std::string bytes;
};
using NamedFiles = std::vector<std::pair<std::string, std::string>>;  // fixed name, bytes

// The content files of an upload, zips unpacked; `refusal` says why the
// upload is refused (one sentence naming the file), "" when it is not.
struct Unpacked {
  NamedFiles files;
  std::string refusal;
  bool tooLarge = false;  // refused for a size or a count over the limits
};
Unpacked UnpackUpload(const std::vector<UploadedFile>& uploads);

// The bank the class would play with the upload: the shipped content of
// `contentFolder`, the class's own files `own` over it and the uploaded
// `files` over those, checked by the content checker in a temporary folder
// (removed after). Throws std::runtime_error when the folder cannot be made.
CheckReport CheckBank(const std::string& contentFolder, const NamedFiles& own, const NamedFiles& files);

// The checker's findings as HTML, grouped by file, each text escaped.
std::string CheckReportHtml(const CheckReport& report, const NamedFiles& uploaded);

// The content page's body: what the class plays (shipped, or its own files
// and when they were stored), the upload form and the button back to the
// shipped content. `note`: HTML shown at the top ("" for none).
std::string ContentPageBody(const std::vector<std::pair<std::string, ClassStore::File>>& own,
                            const std::string& tokenField, const std::string& base, const std::string& note);

}  // namespace rs
