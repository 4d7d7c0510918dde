#pragma once
// The bytes and items of the content files: line ends, control bytes,
// text from other character sets, and number items that are no plain
// number.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/files/DataFiles.h"
#include "content/checker/Findings.h"

namespace rs::checker {

// What lies past the bytes read of a file over the limit the game reads.
struct BytesBeyond {
  bool tooLarge = false;  // the file holds more than kMaxDataFileBytes
  long lines = 0;         // the lines after the line of the last byte read
};

// The file as far as the game reads it (its first kMaxDataFileBytes bytes),
// or nothing when it is missing or no plain file. The rest of a longer file
// is only counted, in lines, into `beyond`, in room that does not grow.
std::optional<std::string> ReadBytes(const std::string& folder, const std::string& name,
                                     BytesBeyond* beyond = nullptr);

// The line an editor shows each byte on: a line ends after an LF, and
// after a CR that no LF follows.
std::vector<int> EditorLines(std::string_view bytes);

// The line of the file's last byte of data (before an end byte 0x1A):
// where a reader that runs out of items stands.
int LastDataLine(std::string_view bytes);

// Line ends, control bytes, UTF-8 text and characters outside plain ASCII.
// `worst` is the level of the gravest finding: a warning for a file whose
// reader takes such bytes as they are.
void CheckBytes(const std::string& file, const std::string& bytes, Findings& out,
                CheckFinding::Level worst = CheckFinding::Level::kError);

// Reports a number item that is no plain number, as the reader `f` has
// just taken it (`item`).
void CheckNumberItem(const std::string& file, const DataFiles& f, const Text& item, const std::string& what,
                     Findings& out);

// A file that ends before `what`: `cause` is the reader's words.
std::string PastEnd(const std::string& what, const std::string& cause = "Input past end");

}  // namespace rs::checker
