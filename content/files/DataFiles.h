#pragma once
// The text data files: items and lines of code page 437 text with CR LF
// line ends, the 0x1A end byte, and the standard number form. One file is
// open at a time. Errors end the program through FileError.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Values.h"

namespace rs {

// The cause of a failed open, read or write, as the game reports it:
// "File not found", "Permission denied", "Not a file", "Disk full",
// "Read-only file system", ...
std::string FileErrorCause(int error);

// The longest item or line the readers take; the rest of a longer one is
// read as the next item or line.
inline constexpr std::size_t kMaxItem = 255;

// The name a new file for `target` is written under before it takes the
// target's place: beside it, told apart by process, chance and computer
// (.HIGH.DAT.new-PID-TAG-HOST); and what all such names begin with.
std::string TemporaryNameFor(const std::string& target);
std::string TemporaryPrefixFor(const std::string& target);
// Makes the renames done in `folder` last, where the folder can be synced.
void SyncFolder(const std::string& folder);
class DataFiles;
// Called by a file's reader after each item it takes, with the item (a
// text, or a number item as written) and the reader still on that item
// (its line, whether it was cut, how a number read).
using ItemSeen = std::function<void(const DataFiles& reader, const Text& item)>;

// Where the files are read from instead of the folder (a class server's
// folder): the bytes of the file `name`, or nullopt when there is none.
using FileSource = std::function<std::optional<std::string>(const std::string& name)>;

class DataFiles {
 public:
  // Files are plain names inside `folder` (the current directory in play).
  explicit DataFiles(std::string folder = ".");

  void OpenInput(const Text& name);
  // From now on files are read from `source`, not from the folder (which
  // still takes what is written).
  void ReadThrough(FileSource source) { source_ = std::move(source); }
  bool ReadsThrough() const { return static_cast<bool>(source_); }
  // Whether there is a file `name` to read (a link that leads nowhere counts).
  bool Exists(const Text& name) const;
  // Reads `bytes` as the file `name` held them.
  void ReadFrom(const Text& name, std::string_view bytes);
  void OpenOutput(const Text& name);
  Text ReadText();       // one text item
  Int16 ReadInteger();   // one integer item
  float ReadReal();      // one real item
  Text ReadTextLine();
  bool AtEnd() const;
  void WriteTextLine(const Text& text);
  void WriteNumberLine(Int16 value);
  void WriteNumberLine(float value);
  void CloseFile();

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  const std::string& Folder() const { return folder_; }
  std::string PathOf(const Text& name) const;
  // Where a save of `name` puts the file: through symbolic links to the
  // file they point at; and the folder that file stands in.
  std::string TargetOf(const Text& name) const;
  std::string FolderOf(const Text& name) const;
  // The line on which the last item read began (counted from 1).
  int ItemLine() const;
  // The line on which reading goes on.
  int NextLine() const;
  // The last text item was longer than 255 characters and was cut.
  bool LastItemCut() const { return lastItemCut_; }
  // The last number item held a number and nothing else.
  bool LastItemWasNumber() const { return lastNumberShape_ == NumberShape::kNumber; }
  // How the last number item read: a number and nothing else, a number
  // with more after it (the reader takes the number and drops the rest),
  // or no number at all (read as 0).
  enum class NumberShape { kNumber, kTrailing, kNone };
  NumberShape LastNumberShape() const { return lastNumberShape_; }
  // The text of the last number item as the reader took it.
  const Text& LastNumberItem() const { return lastNumberItem_; }
  // The last text item opened with a double quote that never closed.
  bool LastItemUnclosed() const { return lastItemUnclosed_; }
  // The line of the first line feed without its carriage return, or 0.
  int BareLineFeedLine() const;
  // The name of the file open now ("" when none).
  const Text& OpenName() const { return name_; }

 private:
  enum class Mode { kClosed, kReading, kWriting };

  // Reading: skips the blanks before an item; at the end of the data the
  // read is past the end.
  void StartItem();
  int LineAt(std::size_t at) const;
  // A reading error: the file is closed and the error names it and the
  // line where reading stopped.
  [[noreturn]] void FailReading(const std::string& error, int line);
  // Notes how the number item just read (`item`) went: `number` when it
  // starts with a number of `numberLength` characters.
  void NoteNumber(const Text& item, bool number, std::size_t numberLength);
  // Consumes one comma, or a CR with the LF right after it, if one is next.
  void EndOfItem();
  // The text of a number item, its separator consumed.
  Text NumberItem();
  // Writing: the finished file replaces `name` in one step.
  void PutOnDisk(const Text& name, const std::string& bytes) const;

  std::string folder_;
  Mode mode_ = Mode::kClosed;
  Text name_;
  std::vector<unsigned char> data_;  // reading: bytes up to the end byte
  std::size_t pos_ = 0;
  std::size_t itemStart_ = 0;
  bool lastItemCut_ = false;
  bool lastItemUnclosed_ = false;
  NumberShape lastNumberShape_ = NumberShape::kNone;
  Text lastNumberItem_;
  std::string out_;                  // writing: bytes written so far
  FileSource source_;
};

}  // namespace rs
