#include "results/ProgressReport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <utility>

#include "content/DataFiles.h"
#include "content/FileWrite.h"
#include "highscores/FolderLock.h"
#include "results/ProgressHtml.h"

namespace rs {

std::string ChildProgress::FirstDay() const {
  std::string day = games.front().Day();
  for (const auto& g : games) day = std::min(day, g.Day());
  return day;
}

std::string ChildProgress::LastDay() const {
  std::string day = games.front().Day();
  for (const auto& g : games) day = std::max(day, g.Day());
  return day;
}

int ChildProgress::BestSpeed() const {
  int best = 0;
  for (const auto& g : games) best = std::max(best, g.averageWpm);
  return best;
}

std::vector<int> ChildProgress::LastComprehension(std::size_t count) const {
  std::vector<int> out;
  const std::size_t from = games.size() > count ? games.size() - count : 0;
  for (std::size_t i = from; i < games.size(); ++i) out.push_back(games[i].comprehensionTenths);
  return out;
}

namespace {

std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  std::size_t start = 0, end = out.size();
  while (start < end && out[start] == ' ') ++start;
  while (end > start && out[end - 1] == ' ') --end;
  return out.substr(start, end - start);
}

}  // namespace

std::vector<ChildProgress> GroupByChild(const std::vector<GameRecord>& games, const std::string& onlyName) {
  std::map<std::pair<std::string, int>, ChildProgress> children;
  const std::string wanted = Folded(onlyName);
  for (const auto& g : games) {
    if (!onlyName.empty() && Folded(g.name) != wanted) continue;
    ChildProgress& child = children[{g.name, g.grade}];
    child.name = g.name;
    child.grade = g.grade;
    child.games.push_back(g);
  }
  std::vector<ChildProgress> out;
  out.reserve(children.size());
  for (auto& [key, child] : children) out.push_back(std::move(child));
  return out;
}

namespace {

// The eighths of a cell, from empty to full.
const char* const kBlocks[9] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr int kChartRows = 4;
constexpr int kLabelWidth = 6;  // "  1000"
const char kAxis[] = " \u2502";  // " │"

std::string RightAligned(const std::string& text, int width) {
  const int pad = width - static_cast<int>(text.size());
  return pad > 0 ? std::string(static_cast<std::size_t>(pad), ' ') + text : text;
}

// One value per column: each game, or the mean of a run of games when
// there are more games than columns.
std::vector<double> Columns(const std::vector<double>& values, int columns) {
  const std::size_t n = values.size();
  if (n <= static_cast<std::size_t>(columns)) return values;
  std::vector<double> out;
  for (int c = 0; c < columns; ++c) {
    const std::size_t from = n * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
    const std::size_t to = n * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns);
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += values[i];
    out.push_back(to > from ? sum / static_cast<double>(to - from) : 0.0);
  }
  return out;
}

// Bars of the values on a scale of 0 to top, each `barWidth` cells wide
// with `gap` blank cells after it; the top row's label is `top`.
std::string Bars(const std::vector<double>& values, double top, int barWidth, int gap) {
  std::string out;
  const int levels = kChartRows * 8;
  std::vector<int> heights;
  for (double v : values) {
    int h = static_cast<int>(std::lround(v / top * levels));
    if (v > 0.0 && h == 0) h = 1;  // a game is never invisible
    heights.push_back(std::clamp(h, 0, levels));
  }
  for (int row = kChartRows - 1; row >= 0; --row) {
    std::string label = row == kChartRows - 1 ? std::to_string(static_cast<int>(top)) : (row == 0 ? "0" : "");
    out += RightAligned(label, kLabelWidth) + kAxis;
    for (int h : heights) {
      const int fill = std::clamp(h - row * 8, 0, 8);
      for (int k = 0; k < barWidth; ++k) out += kBlocks[fill];
      out += std::string(static_cast<std::size_t>(gap), ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int SpeedScaleTop(double fastest) {
  static const int kSteps[] = {5, 10, 15, 20, 25, 30, 40, 50, 60, 75, 100, 125, 150, 200, 250};
  for (int step : kSteps)
    if (4 * step >= fastest) return 4 * step;
  return 1000;
}

std::string ProgressChart(const ChildProgress& child, int width) {
  const std::size_t n = child.games.size();
  const int first = kLabelWidth + 2;  // the bars start after the label and the axis
  const int room = width - first - 1;  // the last column stays free
  if (n == 0 || room < 10) return "";
  std::vector<double> speed, comprehension;
  for (const auto& g : child.games) {
    speed.push_back(g.averageWpm);
    comprehension.push_back(g.comprehensionTenths / 10.0);
  }
  int barWidth = 1, gap = 0;
  std::string span = n == 1 ? "game 1" : "games 1 to " + std::to_string(n);
  if (n <= static_cast<std::size_t>(room)) {
    const int per = std::min(3, room / static_cast<int>(n));
    barWidth = per == 1 ? 1 : per - 1;
    gap = per == 1 ? 0 : 1;
  } else {
    const std::size_t perColumn = (n + static_cast<std::size_t>(room) - 1) / static_cast<std::size_t>(room);
    span += ", about " + std::to_string(perColumn) + " a column";
    speed = Columns(speed, room);
    comprehension = Columns(comprehension, room);
  }
  const int columns = static_cast<int>(speed.size()) * (barWidth + gap) - gap;

  std::string out;
  out += "  Reading speed (words per minute), " + span + ":\n";
  out += Bars(speed, SpeedScaleTop(*std::max_element(speed.begin(), speed.end())), barWidth, gap);
  out += "  Comprehension (%):\n";
  out += Bars(comprehension, 100.0, barWidth, gap);
  // The first and the last day under the bars.
  const std::string firstDay = child.games.front().Day();
  const std::string lastDay = child.games.back().Day();
  std::string dates = std::string(static_cast<std::size_t>(first), ' ') + firstDay;
  const int lastStart = first + columns - static_cast<int>(lastDay.size());
  if (n > 1 && lastStart >= static_cast<int>(dates.size()) + 2)
    dates += std::string(static_cast<std::size_t>(lastStart) - dates.size(), ' ') + lastDay;
  else if (n > 1 && static_cast<int>(dates.size() + 4 + lastDay.size()) < width)
    dates += " to " + lastDay;
  out += dates + "\n";
  return out;
}

std::string ProgressText(const std::vector<ChildProgress>& children, int width) {
  std::string out;
  for (const auto& child : children) {
    out += "\n";
    out += (child.name.empty() ? std::string("(no name)") : child.name) + ", grade " + std::to_string(child.grade) +
           ": " + Plural(child.games.size(), "game", "games") + ", ";
    const std::string firstDay = child.FirstDay(), lastDay = child.LastDay();
    out += firstDay == lastDay ? "on " + firstDay : firstDay + " to " + lastDay;
    out += "\n";
    out += "  Reading speed (a game's average): last " + std::to_string(child.LastSpeed()) + ", best " +
           std::to_string(child.BestSpeed()) + " words per minute\n";
    const auto last = child.LastComprehension();
    out += last.size() == 1 ? "  Comprehension of the one game: "
                            : "  Comprehension of the last " + std::to_string(last.size()) + " games: ";
    for (std::size_t i = 0; i < last.size(); ++i) out += (i ? ", " : "") + TenthsText(last[i]) + " %";
    out += "\n";
    out += ProgressChart(child, width);
  }
  return out;
}

int TerminalWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long v = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && v > 0 && v <= 10000) return static_cast<int>(v);
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

namespace {

constexpr std::size_t kWarningsShown = 10;

bool MatchesNumbered(const std::string& name, const char* stem) {
  const std::string start = stem;
  if (name.size() <= start.size() + 4 || name.compare(0, start.size(), start) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".DAT") != 0) return false;
  for (std::size_t i = start.size(); i + 4 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The names of the files the game keeps in a play folder: its content
// files, table, log, kept scores, lock file and new files of saves. Letters
// are compared without regard to case, as a share may do.
bool IsPlayFolderFileName(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name == "HIGH.DAT" || name == kProgressLogName || name == kLockFileName) return true;
  for (const char* stem : {"GRADE", "MAST", "KEY", "RULE"})
    if (MatchesNumbered(name, stem)) return true;
  if (name.compare(0, 5, "HIGH-") == 0 && name.size() > 9 && name.compare(name.size() - 4, 4, ".DAT") == 0)
    return true;
  // .HIGH.DAT.new-..., .HIGH.DAT.claim-..., .PROGRESS.CSV.new-..., .KEY1.DAT.copy-...
  if (!name.empty() && name[0] == '.')
    for (const char* mark : {".NEW-", ".CLAIM-", ".COPY-"})
      if (name.find(mark, 1) != std::string::npos) return true;
  return false;
}

constexpr char kProgressUsage[] = "Usage: readsprint --progress [FOLDER] [--name NAME] [--html FILE]\n";

// The whole of a regular file; false and the errno when it cannot be read.
bool ReadWhole(const std::string& path, std::string& bytes, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = EISDIR;  // a folder, a pipe, a device: "Not a file"
    ::close(fd);
    return false;
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes a whole file, never through another user's link; 0 or the
// errno of the failure, or the refusal in `refusal`.
int WriteWhole(const std::string& path, const std::string& bytes, std::string& refusal) {
  const WritePlace place = ResolveForWriting(path);
  if (!place.refusal.empty()) {
    refusal = place.refusal;
    return EPERM;
  }
  const int fd = OpenNoFollow(place.path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return errno;
  const int error = WriteAll(fd, bytes);
  if (error != 0) {
    ::close(fd);
    return error;
  }
  return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace

ProgressRun RunProgressCommand(const std::vector<std::string>& args, int width,
                               const PlayFolderFinder& playFolder) {
  ProgressRun run;
  std::string folder, name, html;
  bool haveFolder = false, haveName = false, haveHtml = false;
  auto usage = [&](const std::string& problem) {
    run.status = 2;
    run.err = "readsprint --progress: " + problem + " (try --progress --help)\n";
    return run;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--name" || a == "--html") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      std::string& value = a == "--name" ? name : html;
      bool& have = a == "--name" ? haveName : haveHtml;
      if (have) return usage(a + " given twice");
      have = true;
      value = args[++i];
      if (value.empty()) return usage(a + " needs a value");
    } else if (a == "--help" || a == "-h") {
      run.out = std::string(kProgressUsage) +
                "Reads the game log PROGRESS.CSV of FOLDER (the play folder when none is given) and shows,\n"
                "for each child (name and grade), the games played, the first and the last day, the last and the\n"
                "best reading speed and the comprehension of the last five games, with a chart of speed and\n"
                "comprehension over the games.\n"
                "  --name NAME  only the child of that name\n"
                "  --html FILE  write the report as a web page to FILE instead\n"
                "Exits with status 0 after a report, 1 when there is nothing to report or a file cannot be\n"
                "read or written, 2 for a wrong command line.\n";
      return run;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + ShownPath(a) + "'");
    } else {
      if (haveFolder) return usage("more than one folder: " + ShownPath(folder) + " and " + ShownPath(a));
      haveFolder = true;
      folder = a;
    }
  }
  if (!haveFolder) {
    try {
      folder = playFolder();
    } catch (const std::exception& e) {
      run.status = 1;
      run.err = std::string(e.what()) + "\n";
      return run;
    }
  }
  std::error_code ec;
  // A play folder not made yet simply holds no log; a folder named on the
  // command line must be there.
  if (haveFolder && !std::filesystem::is_directory(folder, ec)) {
    run.status = 2;
    run.err = "readsprint --progress: " + ShownPath(folder) + " is not a folder\n";
    return run;
  }
  const std::string path = folder == "." ? std::string(kProgressLogName) : folder + "/" + kProgressLogName;
  // Paths and names are printed only without control bytes.
  const std::string shown = ShownPath(path);

  std::string bytes;
  int error = 0;
  if (!ReadWhole(path, bytes, error)) {
    run.status = 1;
    if (error == ENOENT)
      run.out = "There is no game log " + shown + " yet: the game writes it when a child finishes a game.\n";
    else
      run.err = "readsprint --progress: cannot read " + shown + " (" + FileErrorCause(error) + ")\n";
    return run;
  }

  const ProgressLogContents log = ParseProgressLog(bytes);
  for (std::size_t i = 0; i < log.skipped.size() && i < kWarningsShown; ++i)
    run.err += "readsprint --progress: " + shown + " line " + std::to_string(log.skipped[i].line) +
               " skipped: " + log.skipped[i].reason + "\n";
  if (log.skipped.size() > kWarningsShown)
    run.err += "readsprint --progress: " + shown + ": " + std::to_string(log.skipped.size() - kWarningsShown) +
               " more lines skipped\n";

  if (log.games.empty()) {
    run.status = 1;
    run.out = log.skipped.empty() ? "The game log " + shown + " holds no games yet.\n"
                                  : "The game log " + shown + " holds no games that can be read.\n";
    return run;
  }
  const std::vector<ChildProgress> children = GroupByChild(log.games, name);
  if (children.empty()) {
    run.status = 1;
    run.out = "The game log " + shown + " holds no games of " + ShownPath(name) + ".\n";
    return run;
  }
  std::size_t games = 0;
  for (const auto& c : children) games += c.games.size();
  const std::string counts =
      Plural(children.size(), "child", "children") + ", " + Plural(games, "game", "games");

  if (haveHtml) {
    if (std::filesystem::equivalent(html, path, ec)) {
      run.status = 2;
      run.err += "readsprint --progress: the web page would replace the game log " + shown + "\n";
      return run;
    }
    if (IsPlayFolderFileName(std::filesystem::path(html).filename().string())) {
      run.status = 2;
      run.err += "readsprint --progress: the web page would replace " + ShownPath(html) +
                 ", a name of the play folder's own files\n";
      return run;
    }
    std::string refusal;
    const int failed = WriteWhole(html, ProgressHtml(children, path), refusal);
    if (failed != 0) {
      run.status = 1;
      run.err += "readsprint --progress: cannot write " + ShownPath(html) + " (" +
                 (refusal.empty() ? FileErrorCause(failed) : refusal) + ")\n";
      return run;
    }
    run.out = "Wrote the progress report of " + counts + " to " + ShownPath(html) + ".\n";
    return run;
  }
  run.out = "Reading progress from " + shown + ": " + counts + "\n" + ProgressText(children, width);
  return run;
}

int ProgressMain(int argc, char** argv, const PlayFolderFinder& playFolder) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (!args.empty() && args.front() == "--progress") args.erase(args.begin());
  const ProgressRun run = RunProgressCommand(args, TerminalWidth(), playFolder);
  std::fputs(run.err.c_str(), stderr);
  std::fputs(run.out.c_str(), stdout);
  return run.status;
}

}  // namespace rs
