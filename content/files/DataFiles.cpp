// The text data files. A file open for reading is taken into memory whole,
// up to its first 0x1A byte and without its 0x00 bytes, so that every
// reader works on plain bytes. A file open for writing is built in memory
// and put on disk at CloseFile: into a temporary file in the same folder,
// flushed to the disk, then renamed over the old file, so that a failed
// or interrupted save never leaves a half-written file behind.
#include "content/files/DataFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "console/NumberForm.h"
#include "content/files/DecimalReal.h"
#include "content/files/FileError.h"
#include "content/files/FileWrite.h"

namespace rs {

namespace {

constexpr unsigned char kEndByte = 0x1A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// The parts of a decimal number at the start of a number item.
struct NumberText {
  bool negative = false;
  std::string whole;     // digits before the point
  std::string fraction;  // digits after it
  long exponent = 0;     // saturated far beyond any representable value
  std::string shown;     // the number as written, for error reports
  bool IsNumber() const { return !whole.empty() || !fraction.empty(); }
};

NumberText ScanNumber(std::string_view item) {
  NumberText n;
  std::size_t i = 0;
  auto digit = [&](std::size_t at) { return at < item.size() && item[at] >= '0' && item[at] <= '9'; };
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) n.negative = item[i++] == '-';
  while (digit(i)) n.whole += item[i++];
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (digit(i)) n.fraction += item[i++];
  }
  if (!n.IsNumber()) return NumberText{};
  if (i < item.size() && (item[i] == 'E' || item[i] == 'D')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < item.size() && (item[j] == '+' || item[j] == '-')) negativeExponent = item[j++] == '-';
    if (digit(j)) {
      long e = 0;
      while (digit(j)) {
        if (e < 1'000'000) e = e * 10 + (item[j] - '0');
        ++j;
      }
      n.exponent = negativeExponent ? -e : e;
      i = j;
    }
  }
  n.shown = std::string(item.substr(0, i));
  return n;
}

// The power of ten of the number's first significant digit (the number
// must not be zero).
long LeadingPower(const NumberText& n) {
  std::size_t z = n.whole.find_first_not_of('0');
  if (z != std::string::npos) return static_cast<long>(n.whole.size() - z) - 1 + n.exponent;
  z = n.fraction.find_first_not_of('0');
  return -static_cast<long>(z) - 1 + n.exponent;
}

bool IsZero(const NumberText& n) {
  return n.whole.find_first_not_of('0') == std::string::npos &&
         n.fraction.find_first_not_of('0') == std::string::npos;
}

// Converts with correct rounding, independent of the locale and the
// platform. Sets `tooLarge` when the magnitude is beyond the type's range;
// values too small for it become zero.
template <typename Real>
Real Convert(const NumberText& n, bool& tooLarge) {
  tooLarge = false;
  if (!n.IsNumber() || IsZero(n)) return Real{0};
  const std::string digits = n.whole + n.fraction;
  const long exponent = n.exponent - static_cast<long>(n.fraction.size());
  Real value{};
  if constexpr (std::is_same_v<Real, float>)
    value = DecimalToFloat(digits, exponent);
  else
    value = DecimalToDouble(digits, exponent);
  if (!std::isfinite(value)) {
    if (LeadingPower(n) < 0) return Real{0};
    tooLarge = true;
    return Real{0};
  }
  return n.negative ? -value : value;
}

const std::string kTemporaryMark = ".new-";
const std::string kTooLarge = "File too large (over 1 MB)";

}  // namespace

std::string FileErrorCause(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
      return "Permission denied";
    case EISDIR:
      return "Not a file";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EROFS:
      return "Read-only file system";
    case EIO:
      return "Device I/O error";
    default:
      return std::strerror(error);
  }
}

namespace {

}  // namespace

DataFiles::DataFiles(std::string folder) : folder_(std::move(folder)) {}

std::string DataFiles::PathOf(const Text& name) const { return folder_ + "/" + name; }

bool DataFiles::Exists(const Text& name) const {
  if (source_) return source_(name).has_value();
  struct stat info {};
  return ::lstat(PathOf(name).c_str(), &info) == 0 || errno != ENOENT;
}

void DataFiles::OpenInput(const Text& name) {
  CloseFile();
  if (source_) {
    const std::optional<std::string> bytes = source_(name);
    if (!bytes) throw FileError{FileErrorCause(ENOENT), name};
    if (bytes->size() > static_cast<std::size_t>(kMaxDataFileBytes)) throw FileError{kTooLarge, name};
    ReadFrom(name, *bytes);
    return;
  }
  // Not blocking: a pipe or a device in the file's place must not hang the
  // game; only plain files are read.
  int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw FileError{FileErrorCause(errno), name};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw FileError{"Not a file", name};
  }
  // Refused by its size before a byte is read, however sparse it is.
  if (info.st_size > kMaxDataFileBytes) {
    ::close(fd);
    throw FileError{kTooLarge, name};
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileError{FileErrorCause(error), name};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is cut at the limit.
    if (bytes.size() > static_cast<std::size_t>(kMaxDataFileBytes)) {
      ::close(fd);
      throw FileError{kTooLarge, name};
    }
    if (bytes.find(static_cast<char>(kEndByte), bytes.size() - static_cast<std::size_t>(n)) != std::string::npos)
      break;
  }
  ::close(fd);
  ReadFrom(name, bytes);
}

void DataFiles::ReadFrom(const Text& name, std::string_view bytes) {
  CloseFile();
  data_.clear();
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == kEndByte) break;
    if (b != 0x00) data_.push_back(b);
  }
  pos_ = 0;
  name_ = name;
  mode_ = Mode::kReading;
}

int DataFiles::BareLineFeedLine() const {
  for (std::size_t i = 0; i < data_.size(); ++i)
    if (data_[i] == kLf && (i == 0 || data_[i - 1] != kCr)) return LineAt(i);
  return 0;
}

void DataFiles::OpenOutput(const Text& name) {
  CloseFile();
  out_.clear();
  name_ = name;
  mode_ = Mode::kWriting;
}

void DataFiles::StartItem() {
  if (mode_ != Mode::kReading) throw FileError{"Bad file mode", name_};
  while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
  itemStart_ = pos_;
  lastItemCut_ = false;
  lastItemUnclosed_ = false;
  lastNumberShape_ = NumberShape::kNone;
  lastNumberItem_.clear();
  if (pos_ >= data_.size()) FailReading("Input past end", ItemLine());
}

int DataFiles::ItemLine() const { return LineAt(itemStart_); }
int DataFiles::NextLine() const { return LineAt(pos_); }

int DataFiles::LineAt(std::size_t at) const {
  int line = 1;
  for (std::size_t i = 0; i < at && i < data_.size(); ++i)
    if (data_[i] == kCr && i + 1 < data_.size() && data_[i + 1] == kLf) ++line;
  return line;
}

void DataFiles::FailReading(const std::string& error, int line) {
  const Text name = name_;
  CloseFile();
  throw FileError{error, name, line};
}

void DataFiles::EndOfItem() {
  if (pos_ >= data_.size()) return;
  if (data_[pos_] == ',') {
    ++pos_;
  } else if (data_[pos_] == kCr) {
    ++pos_;
    if (pos_ < data_.size() && data_[pos_] == kLf) ++pos_;
  }
}

Text DataFiles::ReadText() {
  StartItem();
  Text item;
  if (data_[pos_] == '"') {
    ++pos_;
    while (pos_ < data_.size() && item.size() < kMaxItem) {
      unsigned char b = data_[pos_++];
      if (b == '"') {
        while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
        EndOfItem();
        return item;
      }
      item += static_cast<char>(b);
    }
    lastItemCut_ = pos_ < data_.size();
    lastItemUnclosed_ = !lastItemCut_;
    return item;  // cut at 255 characters, or ended with the data
  }
  bool separated = false;
  while (pos_ < data_.size() && item.size() < kMaxItem) {
    unsigned char b = data_[pos_];
    if (b == ',' || b == kCr) {
      EndOfItem();
      separated = true;
      break;
    }
    ++pos_;
    if (b != kLf) item += static_cast<char>(b);
  }
  // Stopped at 255 characters: what follows, even a bare line end, is read
  // as the next item.
  lastItemCut_ = !separated && pos_ < data_.size();
  std::size_t last = item.find_last_not_of(' ');
  item.erase(last == Text::npos ? 0 : last + 1);
  return item;
}

Text DataFiles::NumberItem() {
  StartItem();
  Text item;
  while (pos_ < data_.size() && item.size() < kMaxItem) {
    unsigned char b = data_[pos_];
    if (b == ',' || b == kCr) {
      EndOfItem();
      return item;
    }
    if (b == ' ') {
      while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
      EndOfItem();
      return item;
    }
    item += static_cast<char>(b);
    ++pos_;
  }
  return item;
}

void DataFiles::NoteNumber(const Text& item, bool number, std::size_t numberLength) {
  // Whole when the number is all of the item and the item ended at a
  // comma, a line end or the end of the data.
  const bool whole = number && numberLength == item.size() &&
                     (pos_ >= data_.size() || data_[pos_ - 1] == ',' || data_[pos_ - 1] == kLf ||
                      data_[pos_ - 1] == kCr);
  lastNumberItem_ = item;
  lastNumberShape_ = whole ? NumberShape::kNumber : number ? NumberShape::kTrailing : NumberShape::kNone;
}

Int16 DataFiles::ReadInteger() {
  const Text item = NumberItem();
  NumberText n = ScanNumber(item);
  NoteNumber(item, n.IsNumber(), n.shown.size());
  bool tooLarge = false;
  double value = Convert<double>(n, tooLarge);
  if (tooLarge || value != std::floor(value) || value < -32768.0 || value > 32767.0)
    FailReading("Not a whole number from -32768 to 32767 (" + n.shown + ")", ItemLine());
  return static_cast<Int16>(value);
}

float DataFiles::ReadReal() {
  const Text item = NumberItem();
  NumberText n = ScanNumber(item);
  NoteNumber(item, n.IsNumber(), n.shown.size());
  bool tooLarge = false;
  float value = Convert<float>(n, tooLarge);
  if (tooLarge) FailReading("Number too large (" + n.shown + ")", ItemLine());
  return value;
}

Text DataFiles::ReadTextLine() {
  if (mode_ != Mode::kReading) throw FileError{"Bad file mode", name_};
  if (pos_ >= data_.size()) FailReading("Input past end", NextLine());
  Text line;
  while (pos_ < data_.size() && line.size() < kMaxItem && data_[pos_] != kCr)
    line += static_cast<char>(data_[pos_++]);
  if (pos_ < data_.size() && data_[pos_] == kCr) {
    ++pos_;
    if (pos_ < data_.size() && data_[pos_] == kLf) ++pos_;
  }
  return line;
}

bool DataFiles::AtEnd() const { return mode_ != Mode::kReading || pos_ >= data_.size(); }

void DataFiles::WriteTextLine(const Text& text) {
  if (mode_ != Mode::kWriting) throw FileError{"Bad file mode", name_};
  out_ += text;
  out_ += "\r\n";
}

void DataFiles::WriteNumberLine(Int16 value) {
  if (mode_ != Mode::kWriting) throw FileError{"Bad file mode", name_};
  out_ += StandardForm(value);
  out_ += "\r\n";
}

void DataFiles::WriteNumberLine(float value) {
  if (mode_ != Mode::kWriting) throw FileError{"Bad file mode", name_};
  out_ += StandardForm(value);
  out_ += "\r\n";
}

void DataFiles::CloseFile() {
  const Mode mode = mode_;
  mode_ = Mode::kClosed;
  data_.clear();
  pos_ = 0;
  if (mode != Mode::kWriting) return;
  std::string bytes = std::move(out_);
  out_.clear();
  bytes += static_cast<char>(kEndByte);
  PutOnDisk(name_, bytes);
}

std::string DataFiles::TargetOf(const Text& name) const {
  // A file that is a symbolic link (a table shared by several folders) is
  // replaced where the link points, so the link and the sharing stay; but
  // only through the player's own links.
  return ResolveForWriting(PathOf(name)).path;
}

std::string DataFiles::FolderOf(const Text& name) const { return FolderPart(TargetOf(name)); }

std::string TemporaryNameFor(const std::string& target) {
  return FolderPart(target) + "/" + TemporaryPrefixFor(target) + std::to_string(::getpid()) + "-" +
         std::to_string(RandomTag()) + "-" + HostName();
}

std::string TemporaryPrefixFor(const std::string& target) { return "." + NamePart(target) + kTemporaryMark; }

void DataFiles::PutOnDisk(const Text& name, const std::string& bytes) const {
  const WritePlace place = ResolveForWriting(PathOf(name));
  if (!place.refusal.empty()) throw FileError{place.refusal, name};
  const std::string& target = place.path;
  const std::string folder = FolderPart(target);
  const std::string temporary = TemporaryNameFor(target);
  int fd = OpenNoFollow(temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) throw FileError{FileErrorCause(errno), name};
  // The new file keeps the old one's permissions; a new one is shared with
  // the folder's group.
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)::fchmod(fd, old.st_mode & 07777);
  else
    ShareWithGroup(fd, folder);
  // What saves that died left here goes; saves running now, on this
  // computer or another, keep theirs.
  struct stat made {};
  if (::fstat(fd, &made) == 0) RemoveDeadLeftovers(folder, TemporaryPrefixFor(target), made.st_mtim);
  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw FileError{FileErrorCause(error), name};
  }
  // Make the rename itself last; a folder that cannot be synced still has
  // the complete new file.
  SyncFolder(folder);
}

void SyncFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

}  // namespace rs
