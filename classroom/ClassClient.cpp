/*
 * Keeps a device's copy of a class's files and sends games and high scores to the class server,
 * holding in a folder whatever cannot be sent yet. Each waiting item is a file of its own whose
 * prefix tells its kind, so the folder itself is the queue and outlives the program. Games and
 * their missed sentences go out in order of play; waiting scores are ranked into a freshly read
 * table, which is then saved under a version check. The entry points that touch the folder or the
 * server take mutex_, and the helpers they call rely on it being held.
 */
#include "classroom/ClassClient.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "classroom/ClassCode.h"
#include "classroom/ClassFiles.h"
#include "console/NumberForm.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "shell/PlayFolder.h"

namespace rs {

namespace {

const char kTable[] = "HIGH.DAT";
const char kNameFile[] = "CLASS.TXT";
const char kWaitingGame[] = "GAME-";
const char kWaitingScore[] = "SCORE-";
const char kWaitingMissed[] = "MISSED-";
// Put in front of a file's whole name, this makes it stop matching the waiting prefixes, so the
// file stays in the folder but is neither counted nor sent.
const char kRefused[] = "REFUSED-";
// Saves that find the table changed by another device read it again; so
// many in a row mean something is wrong, and the score waits.
constexpr int kRankAttempts = 50;

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Any 5xx counts as not reached, like status 0: the server may recover, so the file goes on
// waiting instead of being set aside.
bool Reachable(const HttpAnswer& a) { return a.status != 0 && a.status != 503 && a.status < 500; }

// A waiting file's game: "<milliseconds>-<id>" of GAME-<milliseconds>-<id>.CSV
// and MISSED-<milliseconds>-<id>.CSV.
std::string GameKey(const std::string& file, const std::string& prefix) {
  const std::string rest = file.substr(prefix.size());
  return rest.substr(0, rest.find('.'));
}

// Cuts at the last '-', so an id must not hold one: "001700000000000-ABC" gives "ABC".
std::string GameIdOf(const std::string& key) { return key.substr(key.rfind('-') + 1); }

}  // namespace

ClassClient::ClassClient(Transport& transport, std::string code, std::string folder)
    : transport_(transport), code_(std::move(code)), folder_(std::move(folder)) {
  ::mkdir(folder_.c_str(), 0700);
  // The class name kept by an earlier JoinClass is there at once, without asking the server.
  if (auto name = Load(kNameFile)) name_ = *name;
}

std::string ClassClient::NewId() {
  std::random_device device;
  std::string id;
  // Each character carries 5 random bits, 130 in all, so devices can make ids without agreeing on
  // them. The alphabet must have at least 32 characters.
  for (int i = 0; i < 26; ++i) id += kClassCodeAlphabet[device() % 32];
  return id;
}

std::string ClassClient::Api(const std::string& rest) const { return "/api/class/" + code_ + rest; }

// Sets problem_ from the latest answer: a success clears it, and an error keeps at most 200 bytes
// of the body's first line. Callers copy problem_ into `why` right after a request, before another
// one replaces it.
void ClassClient::Note(const HttpAnswer& a) {
  if (a.status == 0) {
    problem_ = a.error.empty() ? "the class server cannot be reached" : a.error;
  } else if (a.status >= 400) {
    std::string line = a.body.substr(0, a.body.find('\n'));
    if (line.size() > 200) line.resize(200);
    problem_ = "the class server says: " + line;
  } else {
    problem_.clear();
  }
}

void ClassClient::Changed() {
  if (changed) changed();
}

HttpAnswer ClassClient::Get(const std::string& rest) {
  HttpAnswer a = transport_.Send("GET", Api(rest), {}, "");
  Note(a);
  return a;
}

// Writes a temporary file and renames it over the target, so a program that ends midway leaves the
// old file or the whole new one. The temporary name starts with a dot, which also keeps it out of
// WaitingFiles.
bool ClassClient::Store(const std::string& name, const std::string& bytes) {
  const std::string target = folder_ + "/" + name;
  const std::string temporary = folder_ + "/." + name + ".new";
  const int fd = OpenNoFollow(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  int error = WriteAll(fd, bytes);
  // EINVAL and ENOSYS mean that the file system has no fsync for this file, which is no reason to
  // give up the save.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOSYS) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ClassClient::Load(const std::string& name) const {
  // O_NONBLOCK keeps the open from hanging on a named pipe; the check below then turns away
  // whatever is not a regular file.
  const int fd = OpenNoFollow(folder_ + "/" + name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxDataFileBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void ClassClient::Remove(const std::string& name) { ::unlink((folder_ + "/" + name).c_str()); }

std::vector<std::string> ClassClient::WaitingFiles(const std::string& prefix) const {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (StartsWith(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  // readdir gives no order. The milliseconds in the names are padded to a fixed width, so sorting
  // as text is sorting by time.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ClassClient::Name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::string ClassClient::LastProblem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

// Lists the missed sentences whose game line is no longer waiting, so that the counts below take
// each game once: two games waiting, one of them with missed sentences, plus one such lone file
// make three.
std::vector<std::string> ClassClient::MissedWithoutGame() const {
  std::vector<std::string> alone;
  for (const std::string& file : WaitingFiles(kWaitingMissed))
    if (!Load(kWaitingGame + GameKey(file, kWaitingMissed) + ".CSV")) alone.push_back(file);
  return alone;
}

int ClassClient::Waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(WaitingFiles(kWaitingGame).size() + WaitingFiles(kWaitingScore).size() +
                          MissedWithoutGame().size());
}

int ClassClient::WaitingGames() const {
  std::lock_guard lock(mutex_);
  // A game whose line went but whose missed sentences wait still waits.
  return static_cast<int>(WaitingFiles(kWaitingGame).size() + MissedWithoutGame().size());
}

ClassClient::Join ClassClient::JoinClass(std::string& why) {
  std::lock_guard lock(mutex_);
  const HttpAnswer a = Get("");
  why = problem_;
  // The order of these tests sorts the failures: no answer or a server error may pass, 404 means
  // that no class has this code, and any other status is a refusal.
  if (a.status == 0 || a.status >= 500) return Join::kUnreachable;
  if (a.status == 404) return Join::kWrongCode;
  if (a.status != 200) return Join::kRefused;
  // {"name":"4B","code":"..."}: the name is the only string the game needs;
  // read without a JSON library, which the web build does not carry.
  const std::string key = "\"name\":\"";
  const std::size_t at = a.body.find(key);
  std::string name;
  if (at != std::string::npos) {
    for (std::size_t i = at + key.size(); i < a.body.size() && a.body[i] != '"'; ++i) {
      char c = a.body[i];
      // A backslash is dropped and the character after it taken as it is, so an escaped quote does
      // not end the name.
      if (c == '\\' && i + 1 < a.body.size()) c = a.body[++i];
      if (static_cast<unsigned char>(c) >= 0x20 && name.size() < 64) name += c;
    }
  }
  name_ = name;
  Store(kNameFile, name_);
  Changed();
  return Join::kJoined;
}

bool ClassClient::FetchAll(std::string& why) {
  std::lock_guard lock(mutex_);
  for (const std::string& name : ClassFileNames()) {
    const HttpAnswer a = Get("/file/" + name);
    // The settings are the one file a class may lack. The copy on the device goes too, or old
    // settings would stay in force.
    if (a.status == 404 && name == kClassSettingsFile) {
      Remove(name);
      continue;
    }
    // Files stored before the failure stay, so the folder can hold a mix of newer and older copies
    // until a later call succeeds.
    if (a.status != 200) {
      why = problem_;
      return false;
    }
    Store(name, a.body);
  }
  Changed();
  return true;
}

bool ClassClient::HasEveryFile() const {
  std::lock_guard lock(mutex_);
  for (const std::string& name : PlayFolderFiles())
    if (!Load(name)) return false;
  return true;
}

std::optional<std::string> ClassClient::ReadFile(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!IsClassFileName(name)) return std::nullopt;  // only the fixed names
  const auto now = std::chrono::steady_clock::now();
  // For 15 seconds after a request that got no answer, the copy on the device is used without
  // asking, so that a lost connection does not delay each read. A file with no copy is still asked
  // for.
  if (now < askAgain_)
    if (std::optional<std::string> copy = Load(name)) return copy;
  const HttpAnswer a = Get("/file/" + name);
  if (a.status == 0) askAgain_ = now + std::chrono::seconds(15);
  if (a.status == 200) {
    // Stores and reports only a real difference; a missing copy also compares as different.
    if (Load(name) != a.body) {
      Store(name, a.body);
      Changed();
    }
    return a.body;
  }
  if (a.status == 404) {
    // The class has no such file (a class without settings).
    Remove(name);
    return std::nullopt;
  }
  return Load(name);  // the copy read last
}

// Reads back what KeepScore wrote, in the same order: grade, name, score. The two must change
// together.
std::vector<ClassClient::WaitingScore> ClassClient::WaitingScores() const {
  std::vector<WaitingScore> scores;
  for (const std::string& file : WaitingFiles(kWaitingScore)) {
    const std::optional<std::string> bytes = Load(file);
    if (!bytes) continue;
    DataFiles reader(folder_);
    reader.ReadFrom(file, *bytes);
    try {
      WaitingScore w;
      w.file = file;
      w.grade = reader.ReadInteger();
      w.name = reader.ReadText();
      w.score = reader.ReadReal();
      if (w.grade >= 1 && w.grade <= kGrades) scores.push_back(w);
    } catch (const FileError&) {
      // Not a score of the game's: passed over.
    }
  }
  return scores;
}

// Puts the score in a file of its own until ChangeTableLocked ranks it. The lines end in CR LF and
// the file in 0x1A, the DOS end-of-file mark.
void ClassClient::KeepScore(int grade, const Text& name, float score) {
  std::lock_guard lock(mutex_);
  const std::string bytes = std::to_string(grade) + "\r\n" + name + "\r\n" + StandardForm(score) + "\r\n\x1A";
  Store(kWaitingScore + NewId() + ".DAT", bytes);
  Changed();
}

ClassFolder::Save ClassClient::ChangeTable(const std::function<bool(HighScoreTable&)>& change,
                                           HighScoreTable& table) {
  std::lock_guard lock(mutex_);
  // Games that waited go first, so that the log keeps the order of play
  // as far as it can.
  SendWaitingGames();
  return ChangeTableLocked(change, table);
}

// Needs mutex_ held. Reads the table, applies the waiting scores and `change`, and saves it on
// condition that the server's version is still the one read. `change` runs again on a fresh table
// at each attempt, so it must bear being repeated. `table` is set only for kSaved and kUnchanged;
// with kWaiting the score files stay for a later call.
ClassFolder::Save ClassClient::ChangeTableLocked(const std::function<bool(HighScoreTable&)>& change,
                                                 HighScoreTable& table) {
  const std::vector<WaitingScore> waiting = WaitingScores();
  for (int attempt = 0; attempt < kRankAttempts; ++attempt) {
    const HttpAnswer read = Get("/file/" + std::string(kTable));
    if (read.status != 200) return Save::kWaiting;
    HighScoreTable fresh;
    // A true result means that the bytes could not be read.
    if (ReadHighScoreBytes(read.body, fresh)) {
      problem_ = "the class server's HIGH.DAT cannot be read";
      return Save::kWaiting;
    }
    Store(kTable, read.body);
    bool changedTable = false;
    for (const WaitingScore& w : waiting)
      if (!HoldsEntry(fresh, w.grade, w.name, w.score))
        changedTable = PlaceEntry(fresh, w.grade, w.name, w.score) != nullptr || changedTable;
    changedTable = change(fresh) || changedTable;
    if (!changedTable) {
      // Nothing to save means that each waiting score is in the table already or won no place in
      // it, so the files are done with.
      for (const WaitingScore& w : waiting) Remove(w.file);
      if (!waiting.empty()) Changed();
      table = fresh;
      return Save::kUnchanged;
    }
    // One save id for this table, kept by the retry of a save whose answer
    // was lost: the server stores it once.
    const std::string saveId = NewId();
    const std::string bytes = HighScoreBytes(fresh);
    const HttpHeaders headers = {{"X-Version", read.version}, {"X-Save-Id", saveId}};
    HttpAnswer put = transport_.Send("PUT", Api("/file/" + std::string(kTable)), headers, bytes);
    if (put.status == 0) put = transport_.Send("PUT", Api("/file/" + std::string(kTable)), headers, bytes);
    Note(put);
    if (put.status == 409) continue;  // another device saved first: read again, rank again
    if (put.status != 200) return Save::kWaiting;
    Store(kTable, bytes);
    for (const WaitingScore& w : waiting) Remove(w.file);
    Changed();
    table = fresh;
    return Save::kSaved;
  }
  problem_ = "other devices kept saving the table first";
  return Save::kWaiting;
}

// True means that the file no longer holds up the queue: sent, gone or set aside. False leaves it
// in place for another try.
bool ClassClient::SendWaitingGame(const std::string& file) {
  const std::optional<std::string> line = Load(file);
  if (!line) return true;
  // The id comes from the file's name, so a line sent again after a lost answer carries the same
  // one.
  HttpAnswer a = transport_.Send("POST", Api("/log"), {{"X-Game-Id", GameIdOf(GameKey(file, kWaitingGame))}}, *line);
  Note(a);
  if (a.status == 200 || a.status == 201) {
    Remove(file);
    Changed();
    return true;
  }
  // 404 and 429 are left out because they can pass: the class may be found later, and too many
  // requests is a matter of waiting.
  if (Reachable(a) && a.status >= 400 && a.status != 404 && a.status != 429) {
    // Refused for good (the line is not a game's): kept aside, never lost,
    // and no longer sent.
    ::rename((folder_ + "/" + file).c_str(), (folder_ + "/" + kRefused + file).c_str());
    Changed();
    return true;
  }
  return false;
}

bool ClassClient::SendWaitingMissed(const std::string& file, bool& reachable) {
  reachable = true;
  const std::optional<std::string> lines = Load(file);
  if (!lines) return true;
  HttpAnswer a =
      transport_.Send("POST", Api("/missed"), {{"X-Game-Id", GameIdOf(GameKey(file, kWaitingMissed))}}, *lines);
  Note(a);
  if (a.status == 200 || a.status == 201) {
    Remove(file);
    Changed();
    return true;
  }
  // Narrower than for a game's line: only a faulty or oversized body is final. A 404 can come from
  // a server that does not take missed sentences yet, so the file waits.
  if (a.status == 400 || a.status == 413) {
    // Refused for good: kept aside, never lost, and no longer sent.
    ::rename((folder_ + "/" + file).c_str(), (folder_ + "/" + kRefused + file).c_str());
    Changed();
    return true;
  }
  reachable = Reachable(a);
  return false;
}

// Goes through the games by key, oldest first, each line before its missed sentences. Files
// GAME-A, GAME-B, MISSED-A and MISSED-C give the keys A, B and C, with A's two files sent
// together. A game's line that fails stops the run, so later games do not overtake it. True does
// not mean an empty folder: missed sentences may still wait.
bool ClassClient::SendWaitingGames() {
  std::vector<std::string> keys;
  for (const std::string& file : WaitingFiles(kWaitingGame)) keys.push_back(GameKey(file, kWaitingGame));
  for (const std::string& file : WaitingFiles(kWaitingMissed)) keys.push_back(GameKey(file, kWaitingMissed));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (const std::string& key : keys) {
    const std::string game = kWaitingGame + key + ".CSV";
    if (Load(game) && !SendWaitingGame(game)) return false;
    const std::string missed = kWaitingMissed + key + ".CSV";
    bool reachable = true;
    if (!Load(missed) || SendWaitingMissed(missed, reachable)) continue;
    // A server that cannot be reached holds up the rest; one that only
    // does not take missed sentences now (an older server) does not.
    if (!reachable) return false;
  }
  return true;
}

bool ClassClient::SendLogLine(const std::string& line) { return SendGame(line, ""); }

bool ClassClient::SendGame(const std::string& line, const std::string& missedLines) {
  std::lock_guard lock(mutex_);
  // Kept on the device before they are sent: a program that ends (or a
  // computer switched off) in the middle loses nothing.
  // Named in the order of play: GAME-<milliseconds>-<id>.CSV, and its
  // missed sentences MISSED-<milliseconds>-<id>.CSV.
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  char stamp[32];
  // Fifteen digits with leading zeros: today's 13-digit times get two zeros, which keeps the text
  // order of the names equal to the order of time.
  std::snprintf(stamp, sizeof stamp, "%015lld-", ms);
  const std::string id = NewId();
  const std::string file = kWaitingGame + std::string(stamp) + id + ".CSV";
  const std::string missedFile = kWaitingMissed + std::string(stamp) + id + ".CSV";
  if (!Store(file, line)) {
    // The device's folder cannot be written: sent now or not at all.
    const HttpAnswer a = transport_.Send("POST", Api("/log"), {{"X-Game-Id", id}}, line);
    Note(a);
    const bool sent = a.status == 200 || a.status == 201;
    if (sent && !missedLines.empty()) {
      const HttpAnswer m = transport_.Send("POST", Api("/missed"), {{"X-Game-Id", id}}, missedLines);
      Note(m);
    }
    return sent;
  }
  if (!missedLines.empty() && !Store(missedFile, missedLines)) {
    // Kept only while the game's line is: sent with it or not at all.
    HttpAnswer a = transport_.Send("POST", Api("/log"), {{"X-Game-Id", id}}, line);
    Note(a);
    if (a.status == 200 || a.status == 201) {
      Remove(file);
      Note(transport_.Send("POST", Api("/missed"), {{"X-Game-Id", id}}, missedLines));
    }
  }
  Changed();
  // Older games go first, so one that cannot be sent also keeps this one waiting, and the result
  // is then false.
  SendWaitingGames();
  return !Load(file).has_value() && !Load(missedFile).has_value();
}

int ClassClient::SendWaiting() {
  std::lock_guard lock(mutex_);
  // Scores are not tried while the games are held up, since they need the same server.
  if (!SendWaitingGames()) return Waiting();
  if (!WaitingFiles(kWaitingScore).empty()) {
    HighScoreTable table;
    (void)ChangeTableLocked([](HighScoreTable&) { return false; }, table);
  }
  // Waiting locks mutex_ again while this method holds it, so the mutex has to be one that the
  // same thread may lock twice.
  return Waiting();
}

}  // namespace rs
