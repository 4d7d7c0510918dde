// How long readsprint --progress takes on a large game log: a made-up log
// of many games (100,000 lines unless told otherwise) is written to a
// temporary folder, then the terminal report and the web page are made
// from it, each timed on the real clock.
//
//   progress_report [LINES]        time the report on a log of LINES games
//   progress_report --class FOLDER write a made-up class of five children
//                                  with twenty games each to FOLDER/PROGRESS.CSV
//   progress_report --school FOLDER [LINES]
//                                  write the large log to FOLDER/PROGRESS.CSV,
//                                  to time the command itself
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "console/CodePage437.h"
#include "results/ProgressLog.h"
#include "results/ProgressReport.h"

namespace {

namespace fs = std::filesystem;
using rs::GameRecord;

struct Pupil {
  const char* name;  // code page 437
  int grade;
  double speed;      // words per minute at the first game
  double gain;       // per game
  double skill;      // share of right answers
};

// A game of the pupil on day `day` (counted from 2026-09-07, a Monday).
GameRecord MadeUpGame(const Pupil& p, int game, int day, int minute, std::mt19937& random) {
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  GameRecord r;
  // The calendar of the school year from a Monday; weeks of five school days.
  const int week = day / 5, weekday = day % 5;
  int month = 9, dayOfMonth = 7 + week * 7 + weekday;
  const int monthDays[] = {30, 31, 30, 31, 31, 28, 31, 30, 31, 30, 31, 31};  // September onwards
  int year = 2026;
  for (int m = 0; dayOfMonth > monthDays[m % 12]; ++m) {
    dayOfMonth -= monthDays[m % 12];
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  rs::CalendarTime when{year, month, dayOfMonth, 9 + minute / 60 % 6, minute % 60, (game * 7) % 60, 60};
  r.when = rs::IsoDateTime(when);
  r.name = rs::Cp437ToUtf8(p.name);
  r.grade = p.grade;
  r.sentences = 15;
  const double share = std::clamp(p.skill + 0.01 * game + 0.12 * noise(random), 0.0, 1.0);
  r.correct = static_cast<int>(share * 15.0 + 0.5);
  r.comprehensionTenths = 1000 * r.correct / 15;
  const double speed = std::clamp(p.speed + p.gain * game + 8.0 * noise(random), 10.0, 1000.0);
  r.averageWpm = static_cast<int>(speed);
  r.startWpm = 60;
  r.endWpm = std::clamp(static_cast<int>(speed * (1.1 + 0.2 * noise(random))), 10, 1000);
  r.score = 15.0 * speed * 0.4 * share + 14.0 * r.correct;
  r.score = static_cast<double>(static_cast<long>(r.score));
  return r;
}

void WriteLog(const fs::path& file, const std::string& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string head = std::string("\xEF\xBB\xBF") + rs::kProgressLogHeader + "\r\n";
  out << head << lines;
}

void WriteClass(const fs::path& folder) {
  const Pupil pupils[] = {{"ANN", 2, 48, 2.2, 0.70},
                          {"BEN", 3, 62, 3.1, 0.80},
                          {"JOS\x90", 3, 55, 1.2, 0.55},
                          {"MIA", 4, 80, 4.0, 0.85},
                          {"TOM", 5, 95, 1.8, 0.75}};
  std::mt19937 random(2026);
  std::string lines;
  // Twenty school days with a game for each child, most days.
  for (int game = 0; game < 20; ++game)
    for (int k = 0; k < 5; ++k) lines += rs::ProgressLogLine(MadeUpGame(pupils[k], game, game * 2 + (k % 2), 7 * k, random));
  fs::create_directories(folder);
  WriteLog(folder / rs::kProgressLogName, lines);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--class") {
    WriteClass(argv[2]);
    std::printf("wrote %s\n", (fs::path(argv[2]) / rs::kProgressLogName).c_str());
    return 0;
  }
  const bool schoolOnly = argc >= 3 && std::string(argv[1]) == "--school";
  const char* count = schoolOnly ? (argc > 3 ? argv[3] : "100000") : (argc > 1 ? argv[1] : "100000");
  const long lines = std::strtol(count, nullptr, 10);
  if (lines <= 0) {
    std::fputs("Usage: progress_report [LINES] | --class FOLDER | --school FOLDER [LINES]\n", stderr);
    return 2;
  }
  const fs::path folder =
      schoolOnly ? fs::path(argv[2])
                 : fs::temp_directory_path() / ("readsprint-progress-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  // A school's worth of children: 1000 of them, a game each school day.
  std::mt19937 random(7);
  std::string text;
  static char names[1000][12];
  for (int i = 0; i < 1000; ++i) std::snprintf(names[i], sizeof names[i], "CHILD %03d", i);
  for (long i = 0; i < lines; ++i) {
    const int child = static_cast<int>(i % 1000);
    const int game = static_cast<int>(i / 1000);
    const Pupil p{names[child], 1 + child % 6, 40.0 + child % 50, 1.5, 0.6 + (child % 30) / 100.0};
    text += rs::ProgressLogLine(MadeUpGame(p, game, game, child % 300, random));
  }
  WriteLog(folder / rs::kProgressLogName, text);
  const auto size = fs::file_size(folder / rs::kProgressLogName);
  if (schoolOnly) {
    std::printf("wrote %s: %ld games, %.1f MB\n", (folder / rs::kProgressLogName).c_str(), lines,
                static_cast<double>(size) / 1e6);
    return 0;
  }

  const std::string html = (folder / "report.html").string();
  auto time = [&](std::vector<std::string> args) {
    const auto start = std::chrono::steady_clock::now();
    const rs::ProgressRun run = rs::RunProgressCommand(args, 100);
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    if (run.status != 0) std::fprintf(stderr, "status %d: %s", run.status, run.err.c_str());
    return std::make_pair(s, run.out.size());
  };
  const auto textRun = time({folder.string()});
  const auto oneRun = time({folder.string(), "--name", "child 007"});
  const auto htmlRun = time({folder.string(), "--html", html});
  std::printf("log: %ld games, %.1f MB\n", lines, static_cast<double>(size) / 1e6);
  std::printf("terminal report, 1000 children: %.3f s (%zu bytes of text)\n", textRun.first, textRun.second);
  std::printf("terminal report, --name:        %.3f s\n", oneRun.first);
  std::printf("web page, 1000 children:        %.3f s (%.1f MB)\n", htmlRun.first,
              static_cast<double>(fs::file_size(html)) / 1e6);
  fs::remove_all(folder);
  return 0;
}
