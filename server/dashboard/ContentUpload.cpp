/*
 * Turns a teacher's upload into a list of content files, checks them as part of the bank the class
 * would play, and writes the HTML for the findings and the content page. UnpackUpload feeds the
 * uploaded files to one Unpacker, which keeps a single count and size total over plain files and
 * zip entries and stops at the first refusal. CheckBank lays such a list over the shipped and the
 * class's own files in a temporary folder and runs the checker there; CheckReportHtml renders what
 * it found. Nothing is stored here: putting the files live is left to the caller.
 */
#include "server/dashboard/ContentUpload.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>

#include "results/ProgressHtml.h"

namespace rs {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes from 0x80 up have where char is signed.
std::string Capitals(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name quoted in a message: printable, cut short (escaped when shown).
std::string Quoted(const std::string& name) {
  std::string shown;
  // Control characters become '?', so a name cannot break a message into lines. A name of 61 bytes
  // or more gives its first 60 and "...".
  for (unsigned char c : name) {
    if (shown.size() >= 60) {
      shown += "...";
      break;
    }
    shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return "\"" + shown + "\"";
}

// A zip entry's name that leaves the zip's top level.
bool ClimbsOut(const std::string& name) {
  // A folder's entry in a zip ends in '/', so a zip with folders is refused here too, even when
  // the files inside are named correctly.
  return name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         name.find("..") != std::string::npos || name.find(':') != std::string::npos;
}

// zip_discard closes the archive without writing changes back, which suits one that is only read
// from memory.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Gathers one upload's files under shared limits: entries_, total_ and seen_ run on over all
// calls, so splitting a bank over several zips does not raise them. Once a method has returned
// false the caller must stop and call Take, since a later Add would put files next to a refusal
// that is already set.
class Unpacker {
 public:
  // Adds one content file; false (with the refusal set) when it is refused.
  bool Add(const std::string& shownName, const std::string& name, std::string bytes) {
    // Stored and compared in capitals, so "grade1.dat" and "GRADE1.DAT" are the same file and the
    // second one is refused as a duplicate.
    const std::string fixed = Capitals(name);
    if (!IsContentFileName(fixed))
      return Refuse(shownName + " is not a content file: the names are GRADE1.DAT to GRADE6.DAT, MAST1.DAT to "
                                "MAST6.DAT, KEY1.DAT to KEY8.DAT and RULE1.DAT to RULE6.DAT, or a .zip of them.");
    if (!Count(shownName)) return false;
    if (bytes.size() > kLargestContentFile) return TooLarge(shownName);
    // The file is added before the comparison, and the limit itself is allowed: four files of 256
    // KiB make exactly 1 MiB and pass, and any further byte is refused.
    total_ += bytes.size();
    if (total_ > kLargestUploadedBank) return TooMuch();
    if (seen_.count(fixed)) return Refuse(fixed + " is given twice in this upload.");
    seen_[fixed] = true;
    out_.files.emplace_back(fixed, std::move(bytes));
    return true;
  }

  // Opens the bytes as a zip in memory and hands each unpacked entry to Add. One bad entry refuses
  // the whole upload, not just that entry.
  bool AddZip(const std::string& zipName, const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from `bytes`, which must
    // therefore outlive `zip`.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
      zip_error_fini(&error);
      return Refuse(zipName + " is not a zip file.");
    }
    // When opening succeeds, the archive owns the source and frees it with itself. When it fails,
    // the source still belongs to this method, so it is freed by hand on that path only.
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!zip) {
      zip_source_free(source);
      return Refuse(zipName + " is not a zip file.");
    }
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    if (entries < 0) return Refuse(zipName + " is not a zip file.");
    // Refuses an overfull zip before unpacking any of it; Count then applies the same limit over
    // the whole upload.
    if (static_cast<std::size_t>(entries) > kMostUploadEntries)
      return Refuse(zipName + " holds more than " + std::to_string(kMostUploadEntries) + " files.", true);
    for (zip_int64_t i = 0; i < entries; ++i) {
      const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (raw == nullptr) return Refuse(zipName + " is not a zip file.");
      const std::string name = raw;
      const std::string shown = Quoted(name) + " in " + zipName;
      if (ClimbsOut(name))
        return Refuse(shown + " climbs out of the zip's top level: only files straight in the zip are taken.");
      // Add tests the name again, but only once the content is unpacked; testing it here avoids
      // inflating a file that would be refused anyway.
      if (!IsContentFileName(Capitals(name)))
        return Refuse(shown + " is not a content file: the names are GRADE1.DAT to GRADE6.DAT, MAST1.DAT to "
                              "MAST6.DAT, KEY1.DAT to KEY8.DAT and RULE1.DAT to RULE6.DAT.");
      std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
      if (!file) return Refuse(shown + " cannot be unpacked (the zip is broken or uses a method this server lacks).");
      // Measured while inflating: the zip's own sizes are not trusted.
      std::string content;
      char buffer[16384];
      for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) return Refuse(shown + " cannot be unpacked (the zip is broken).");
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > kLargestContentFile) return TooLarge(shown);
        // total_ does not hold this entry until Add takes it, so the two are summed here. With 900
        // KiB already taken, an entry is stopped once it passes 124 KiB. Testing after each read
        // keeps the overshoot in memory to one buffer at most.
        if (total_ + content.size() > kLargestUploadedBank) return TooMuch();
      }
      if (!Add(shown, name, std::move(content))) return false;
    }
    return true;
  }

  // Add counts each file and UnpackUpload counts each zip as well, so a zip with three files uses
  // four of the 40 places.
  bool Count(const std::string& shownName) {
    if (++entries_ > kMostUploadEntries)
      return Refuse("More than " + std::to_string(kMostUploadEntries) + " files in one upload (at " + shownName + ").",
                    true);
    return true;
  }
  bool TooLarge(const std::string& shownName) {
    return Refuse(shownName + " is larger than " + std::to_string(kLargestContentFile >> 10) +
                  " KiB unpacked: a content file is at most that.",
                  true);
  }
  bool TooMuch() {
    return Refuse("The files of this upload are larger than " + std::to_string(kLargestUploadedBank >> 20) +
                  " MiB together, unpacked.",
                  true);
  }
  // Drops the files gathered so far, so a refused upload never yields part of a bank. It returns
  // false to let callers refuse and leave in one statement.
  bool Refuse(const std::string& why, bool tooLarge = false) {
    out_.refusal = why;
    out_.tooLarge = tooLarge;
    out_.files.clear();
    return false;
  }
  // Moves the result out, so it is the last call on an Unpacker.
  Unpacked Take() { return std::move(out_); }

 private:
  Unpacked out_;
  std::map<std::string, bool> seen_;
  std::size_t entries_ = 0;
  std::size_t total_ = 0;
};

// A temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  // mkdtemp replaces the six X's in `pattern` itself, so the path is copied only afterwards. If it
  // throws, the destructor does not run and there is nothing to remove.
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/readsprint-bank-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder to check the upload: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // The error_code form keeps remove_all from throwing for file system errors, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, while the other object may still be using
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

  // Replaces an earlier file of the same name; CheckBank builds its layers on this.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name + " to check the upload");
  }

 private:
  std::string path_;
};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[16384];
  // The last read usually comes up short and sets the stream's fail state, so gcount decides
  // whether there are still bytes to append.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > (4u << 20)) break;
  }
  return bytes;
}

// 1234567890 gives "2009-02-13 23:31 UTC".
std::string UtcTime(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

}  // namespace

bool IsContentUploadPath(const std::string& path) {
  // regex_match must cover the whole path and the code is a single segment:
  // "/teacher/class/AB12/content" matches, "/teacher/class/AB12/content/shipped" does not.
  static const std::regex upload("/teacher/class/[^/]+/content");
  return std::regex_match(path, upload);
}

const std::vector<std::string>& ContentFileNames() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. It holds 6 + 6 + 8 + 6 = 26 names.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int g = 1; g <= 6; ++g) n.push_back("GRADE" + std::to_string(g) + ".DAT");
    for (int g = 1; g <= 6; ++g) n.push_back("MAST" + std::to_string(g) + ".DAT");
    for (int k = 1; k <= 8; ++k) n.push_back("KEY" + std::to_string(k) + ".DAT");
    for (int r = 1; r <= 6; ++r) n.push_back("RULE" + std::to_string(r) + ".DAT");
    return n;
  }();
  return names;
}

bool IsContentFileName(const std::string& name) {
  const std::vector<std::string>& names = ContentFileNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

Unpacked UnpackUpload(const std::vector<UploadedFile>& uploads) {
  Unpacker unpacker;
  std::size_t whole = 0;
  // The sizes as sent, zips still packed; the limits on unpacked sizes are applied by the
  // Unpacker.
  for (const UploadedFile& u : uploads) whole += u.bytes.size();
  if (whole > kLargestUpload) {
    unpacker.Refuse("This upload is larger than " + std::to_string(kLargestUpload >> 20) + " MiB.", true);
    return unpacker.Take();
  }
  std::size_t given = 0;
  for (const UploadedFile& u : uploads) {
    if (u.filename.empty() && u.bytes.empty()) continue;  // the form's empty file field
    ++given;
    const std::string shown = Quoted(u.filename);
    if (u.filename.find('/') != std::string::npos || u.filename.find('\\') != std::string::npos) {
      unpacker.Refuse(shown + " is not a content file: give the file itself, not a path.");
      return unpacker.Take();
    }
    // A zip is counted before it is opened, so the limit also covers zips that hold nothing.
    const bool ok = EndsWith(Capitals(u.filename), ".ZIP") ? unpacker.Count(shown) && unpacker.AddZip(shown, u.bytes)
                                                           : unpacker.Add(shown, u.filename, u.bytes);
    if (!ok) return unpacker.Take();
  }
  // A form sent with no file chosen gets here with nothing given and is told so, instead of
  // passing as an empty upload.
  if (given == 0) unpacker.Refuse("Choose one or more files to upload.");
  return unpacker.Take();
}

// The order of the loops decides which file wins. If GRADE3.DAT is shipped, is among the class's
// own files and is uploaded now, the uploaded one is written last and gets checked.
CheckReport CheckBank(const std::string& contentFolder, const NamedFiles& own, const NamedFiles& files) {
  TemporaryFolder folder;
  for (const std::string& name : ContentFileNames()) {
    const std::string path = contentFolder + "/" + name;
    if (std::filesystem::is_regular_file(path)) folder.Put(name, ReadSmallFile(path));
  }
  // HIGH.DAT is not among ContentFileNames, so the loop above does not copy it and a class's own
  // file cannot replace it here.
  if (std::filesystem::is_regular_file(contentFolder + "/HIGH.DAT"))
    folder.Put("HIGH.DAT", ReadSmallFile(contentFolder + "/HIGH.DAT"));
  for (const auto& [name, bytes] : own)
    if (IsContentFileName(name)) folder.Put(name, bytes);
  for (const auto& [name, bytes] : files) folder.Put(name, bytes);
  CheckReport report = CheckFolder(folder.path());
  // The folder is removed when this function returns, so its path would mean nothing to the
  // caller.
  report.folder.clear();
  return report;
}

std::string CheckReportHtml(const CheckReport& report, const NamedFiles& uploaded) {
  std::string html;
  html += "<p class=\"summary\">The check found " + std::to_string(report.Errors()) +
          (report.Errors() == 1 ? " error" : " errors") + " and " + std::to_string(report.Warnings()) +
          (report.Warnings() == 1 ? " warning" : " warnings") + ".</p>\n";
  // The map would sort the files by name; `order` keeps them as the checker first mentioned them.
  // The pointers lead into `report`, which outlives both.
  std::map<std::string, std::vector<const CheckFinding*>> byFile;
  std::vector<std::string> order;
  for (const CheckFinding& f : report.findings) {
    if (!byFile.count(f.file)) order.push_back(f.file);
    byFile[f.file].push_back(&f);
  }
  for (const std::string& file : order) {
    const bool mine = std::any_of(uploaded.begin(), uploaded.end(), [&](const auto& u) { return u.first == file; });
    html += "<h3>" + HtmlEscape(file) + (mine ? " (uploaded now)" : "") + "</h3>\n<ul class=\"findings\">\n";
    std::map<int, int> shownOfCheck;
    std::map<int, int> moreOfCheck;
    for (const CheckFinding* f : byFile[file]) {
      // The cap holds for each check within each file. With a cap of 5, eight findings of one
      // check would give five items and "3 more".
      if (shownOfCheck[f->check] >= kShownPerCheck) {
        ++moreOfCheck[f->check];
        continue;
      }
      ++shownOfCheck[f->check];
      const bool error = f->level == CheckFinding::Level::kError;
      html += std::string("<li class=\"") + (error ? "error" : "warning") + "\">" + (error ? "Error" : "Warning") +
              (f->line > 0 ? ", line " + std::to_string(f->line) : std::string()) + ": " + HtmlEscape(f->message) +
              "</li>\n";
    }
    for (const auto& [check, more] : moreOfCheck)
      html += "<li>... and " + std::to_string(more) + " more like the one before.</li>\n";
    html += "</ul>\n";
  }
  for (const auto& [file, lines] : report.unchecked)
    html += "<p>" + HtmlEscape(file) + ": " + std::to_string(lines) + " lines after a limit were not checked.</p>\n";
  return html;
}

// `note` and `tokenField` go in as they are and must already be HTML; `base` is escaped here.
std::string ContentPageBody(const std::vector<std::pair<std::string, ClassStore::File>>& own,
                            const std::string& tokenField, const std::string& base, const std::string& note) {
  std::string html;
  if (!note.empty()) html += "<div class=\"note\">" + note + "</div>\n";
  std::vector<const std::pair<std::string, ClassStore::File>*> content;
  // `own` may hold files that are not content. They are left out, so a class with only such files
  // is shown as playing the shipped content.
  for (const auto& f : own)
    if (IsContentFileName(f.first)) content.push_back(&f);
  if (content.empty()) {
    html += "<p>This class plays the <strong>shipped content</strong>.</p>\n";
  } else {
    html += "<p>This class plays <strong>its own files</strong> (the shipped content for every other file):</p>\n"
            "<table class=\"own\"><tr><th>File</th><th>Size</th><th>Uploaded</th></tr>\n";
    for (const auto* f : content)
      html += "<tr><td>" + HtmlEscape(f->first) + "</td><td>" + std::to_string(f->second.bytes.size()) +
              " bytes</td><td>" + HtmlEscape(UtcTime(f->second.version)) + "</td></tr>\n";
    html += "</table>\n";
  }
  // The names and the 2 MiB are plain text here and must be changed together with ContentFileNames
  // and kLargestUpload.
  html += "<h2>Upload a phrase bank</h2>\n"
          "<p>Files named GRADE1.DAT to GRADE6.DAT and MAST1.DAT to MAST6.DAT (and, if you like, the help pages "
          "KEY1.DAT to KEY8.DAT and RULE1.DAT to RULE6.DAT), or .zip files holding them. The files are checked "
          "together with the rest of the class's content; they are used only when the check finds no errors. "
          "At most 2 MiB in one upload.</p>\n";
  // Browsers send a file's bytes only with the multipart encoding. `accept` merely filters the
  // file chooser; the names are tested in UnpackUpload.
  html += "<form method=\"post\" action=\"" + HtmlEscape(base) + "/content\" enctype=\"multipart/form-data\">" +
          tokenField +
          "<input type=\"file\" name=\"files\" multiple accept=\".dat,.DAT,.zip,.ZIP\"> "
          "<button type=\"submit\">Upload and check</button></form>\n";
  if (!content.empty())
    html += "<h2>Back to the shipped content</h2>\n<form method=\"post\" action=\"" + HtmlEscape(base) +
            "/content/shipped\">" + tokenField +
            "<button type=\"submit\">Back to the shipped content</button></form>\n";
  return html;
}

}  // namespace rs
