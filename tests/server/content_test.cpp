// A class's table, content, settings and a child's data on the teachers'
// pages: the changes to a table, uploads of phrase banks (real zips, made
// here byte by byte), the check before a bank goes live, and the limits
// of the server's request bodies.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/checker/ContentChecker.h"
#include "highscores/HighScoreFile.h"
#include "server/dashboard/ClassSettings.h"
#include "server/dashboard/ContentUpload.h"
#include "server/dashboard/RemoveChild.h"
#include "server/dashboard/TablePage.h"
#include "server/store/ClassStore.h"
#include "tests/server/ServerHarness.h"

namespace fs = std::filesystem;
using namespace rs::servertest;

namespace {

const std::string kCode = "K7M2Q90D";

// ---- zips, written as the format lays them out

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

struct ZipEntry {
  std::string name;
  std::string data;          // as stored in the zip
  std::uint32_t crc = 0;
  std::uint32_t size = 0;    // unpacked
  std::uint16_t method = 0;  // 0 stored, 8 deflated
};

ZipEntry Stored(const std::string& name, const std::string& bytes) {
  ZipEntry e;
  e.name = name;
  e.data = bytes;
  e.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  e.size = static_cast<std::uint32_t>(bytes.size());
  return e;
}

std::string Zip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, e.method);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, e.crc);
    Put32(out, static_cast<std::uint32_t>(e.data.size()));
    Put32(out, e.size);
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name + e.data;
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, e.method);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, e.crc);
    Put32(central, static_cast<std::uint32_t>(e.data.size()));
    Put32(central, e.size);
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += e.name;
  }
  const std::uint32_t at = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

// An entry of `mebibytes` MiB of zeros, deflated as a stream: each MiB is
// compressed after a full flush, so its bytes are the same every time and
// are written again rather than compressed again (1 GiB costs about 1 MB).
ZipEntry ZeroBomb(const std::string& name, std::uint32_t mebibytes) {
  const std::string zeros(1u << 20, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  auto run = [&](const std::string& in, int flush) {
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  const std::string first = run(zeros, Z_FULL_FLUSH);
  const std::string again = run(zeros, Z_FULL_FLUSH);
  const std::string end = run("", Z_FINISH);
  deflateEnd(&z);
  ZipEntry e;
  e.name = name;
  e.method = 8;
  e.data = first;
  for (std::uint32_t i = 1; i < mebibytes; ++i) e.data += again;
  e.data += end;
  const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  uLong crc = one;
  for (std::uint32_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, one, static_cast<z_off_t>(zeros.size()));
  e.crc = static_cast<std::uint32_t>(crc);
  e.size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(mebibytes) << 20);
  return e;
}

std::string Shipped(const std::string& name) { return ReadAll(fs::path(RS_SOURCE_DIR) / "data" / name); }

// GRADE3.DAT with one phrase changed, and one cut off in the middle.
std::string GoodGrade3() {
  std::string bank = Shipped("GRADE3.DAT");
  bank.replace(bank.find("MY GRANDMA"), 10, "MY GRANDPA");
  return bank;
}
std::string BrokenGrade3() {
  const std::string bank = Shipped("GRADE3.DAT");
  return bank.substr(0, bank.size() / 3);
}

rs::HighScoreTable ReadTable(const std::string& bytes) {
  rs::HighScoreTable t = rs::HighScoreTable();
  EXPECT_FALSE(rs::ReadHighScoreBytes(bytes, t).has_value());
  return t;
}

// The grade's entries, best first: "name score|name score|...".
std::string Entries(const rs::HighScoreTable& t, int grade) {
  std::string out;
  for (const rs::TableEntry& e : rs::GradeEntries(t, grade))
    out += (out.empty() ? "" : "|") + e.name + " " + rs::ScoreShown(e.score);
  return out;
}

void SetGrade(rs::HighScoreTable& t, int grade, const std::vector<std::pair<std::string, float>>& bestFirst) {
  for (int place = 1; place <= rs::kHighSlots; ++place) {
    t.HighName[grade][rs::kHighSlots - place] = bestFirst[static_cast<std::size_t>(place - 1)].first;
    t.HighScore[grade][rs::kHighSlots - place] = bestFirst[static_cast<std::size_t>(place - 1)].second;
  }
}

}  // namespace

TEST(ClassTable, ARemovedEntryMakesRoomAndTheLastPlaceIsFilledAsTheShippedTableIs) {
  const rs::HighScoreTable shipped = ReadTable(ShippedTable());
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, float>> before;
    int place;
    std::string after;
  };
  const Case cases[] = {
      {"the second of children over the shipped",
       {{"ANN", 5000}, {"BOB", 4000}, {"CY", 3000}, {"BEST", 1000}, {"SECOND", 900}}, 2,
       "ANN 5000|CY 3000|BEST 1000|SECOND 900|THIRD 800"},
      {"a shipped entry removed comes back below",
       {{"ANN", 5000}, {"BOB", 4000}, {"CY", 3000}, {"BEST", 1000}, {"SECOND", 900}}, 5,
       "ANN 5000|BOB 4000|CY 3000|BEST 1000|SECOND 900"},
      {"the best of the shipped table: no shipped entry fits below",
       {{"BEST", 1000}, {"SECOND", 900}, {"THIRD", 800}, {"FOURTH", 700}, {"WORST", 600}}, 1,
       "SECOND 900|THIRD 800|FOURTH 700|WORST 600| 0"},
      {"children only, low scores: a blank entry",
       {{"ANN", 500}, {"BOB", 400}, {"CY", 300}, {"DOT", 200}, {"ED", 100}}, 3, "ANN 500|BOB 400|DOT 200|ED 100| 0"},
      {"the best shipped entry that keeps the order",
       {{"ANN", 5000}, {"BOB", 4000}, {"CY", 950}, {"DOT", 850}, {"ED", 750}}, 1,
       "BOB 4000|CY 950|DOT 850|ED 750|FOURTH 700"},
  };
  for (const Case& c : cases) {
    rs::HighScoreTable t = shipped;
    SetGrade(t, 4, c.before);
    rs::RemoveTableEntry(t, shipped, 4, c.place);
    EXPECT_EQ(Entries(t, 4), c.after) << c.what;
    // The other grades stay; the new table reads back whole by the game's reader.
    EXPECT_EQ(Entries(t, 3), Entries(shipped, 3)) << c.what;
    const rs::HighScoreTable back = ReadTable(rs::HighScoreBytes(t));
    EXPECT_EQ(Entries(back, 4), c.after) << c.what;
  }
}

TEST(ClassTable, AStaleFormIsRefusedAndAResetPutsTheShippedGradeBack) {
  const rs::HighScoreTable shipped = ReadTable(ShippedTable());
  rs::HighScoreTable t = shipped;
  SetGrade(t, 2, {{"J\x81RGEN", 2500.5f}, {"BOB", 2000}, {"BEST", 1000}, {"SECOND", 900}, {"THIRD", 800}});
  const rs::HighScoreTable before = t;
  struct Case {
    const char* what;
    int place;
    std::string name, score;
    bool done;
  };
  const Case cases[] = {
      {"another name at the place", 1, "BOB", "2000", false},
      {"another score at the place", 1, "J\xC3\xBCRGEN", "2500", false},
      {"the code page 437 name as the page shows it", 1, "J\xC3\xBCRGEN", "2500.5", true},
  };
  for (const Case& c : cases) {
    t = before;
    rs::TableChange change;
    change.grade = 2;
    change.place = c.place;
    change.name = c.name;
    change.score = c.score;
    const std::string refusal = change.Apply(t, shipped);
    if (c.done) {
      EXPECT_EQ(refusal, "") << c.what;
      EXPECT_EQ(Entries(t, 2), "BOB 2000|BEST 1000|SECOND 900|THIRD 800|FOURTH 700") << c.what;
    } else {
      EXPECT_NE(refusal.find("The table changed since the page was shown"), std::string::npos) << c.what;
      EXPECT_EQ(Entries(t, 2), Entries(before, 2)) << c.what;
    }
  }
  rs::TableChange reset;
  reset.kind = rs::TableChange::Kind::kReset;
  reset.grade = 2;
  t = before;
  EXPECT_EQ(reset.Apply(t, shipped), "");
  EXPECT_EQ(Entries(t, 2), Entries(shipped, 2));
  for (int bad : {0, 7}) {
    reset.grade = bad;
    EXPECT_NE(reset.Apply(t, shipped), "");
  }
}

TEST(ClassTable, TheBlockShowsNamesAsTheGameDoesAndNeverAsMarkup) {
  rs::HighScoreTable t = ReadTable(ShippedTable());
  SetGrade(t, 5, {{"<script>", 3000}, {"\"Q'&", 2000}, {"J\x81RGEN\x01", 1500}, {"BEST", 1000}, {"SECOND", 900}});
  const std::string block = rs::TableScreenHtml(t, 5);
  EXPECT_EQ(block.find("<script>"), std::string::npos);
  EXPECT_NE(block.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(block.find("&quot;Q&#39;&amp;"), std::string::npos) << block;
  EXPECT_NE(block.find("J\xC3\xBCRGEN\xE2\x98\xBA"), std::string::npos) << "code page 437 glyphs: \xC3\xBC and \xE2\x98\xBA";
  // Row 20 of the game's screen (the fourth place): the frame's sides, the
  // name at column 12 and the score as the game writes it at column 23.
  std::vector<std::string> rows;
  std::string row;
  bool tag = false;
  for (char c : block.substr(block.find('>') + 1)) {
    if (c == '<') tag = true;
    if (!tag && c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (!tag) {
      row += c;
    }
    if (c == '>') tag = false;
  }
  ASSERT_EQ(rows.size(), 11u);
  const std::string side = "\xE2\x95\x91";
  EXPECT_EQ(rows[7], side + std::string(10, ' ') + "BEST" + std::string(7, ' ') + " 1000 " + std::string(11, ' ') + side);
  EXPECT_EQ(rows[0], side + std::string(38, ' ') + side);
  const std::string body = rs::TablePageBody(t, 7, "<input type=\"hidden\" name=\"token\" value=\"T\">",
                                             "/teacher/class/" + kCode, "");
  EXPECT_EQ(body.find("<script>"), std::string::npos);
  EXPECT_NE(body.find("value=\"&lt;script&gt;\""), std::string::npos);
  EXPECT_NE(body.find("version 7"), std::string::npos);
}

TEST(ClassContent, UploadsAreUnpackedWithinTheLimitsOrRefusedWithOneReason) {
  const std::string grade3 = GoodGrade3();
  std::vector<ZipEntry> many;
  for (int i = 0; i < 41; ++i) many.push_back(Stored("GRADE" + std::to_string(i % 6 + 1) + ".DAT", "X\r\n"));
  std::vector<ZipEntry> sixLarge;
  for (int g = 1; g <= 6; ++g) sixLarge.push_back(Stored("GRADE" + std::to_string(g) + ".DAT", std::string(200u << 10, 'A')));
  struct Case {
    const char* what;
    std::vector<rs::UploadedFile> uploads;
    std::string files;    // the names taken, when taken
    std::string refusal;  // a part of the reason, when refused
    bool tooLarge = false;
  };
  const Case cases[] = {
      {"a grade file", {{"GRADE3.DAT", grade3}}, "GRADE3.DAT", ""},
      {"a name in small letters", {{"mast3.dat", "1\r\n"}}, "MAST3.DAT", ""},
      {"a zip and a file", {{"bank.zip", Zip({Stored("GRADE3.DAT", grade3), Stored("KEY1.DAT", "K\r\n")})}, {"RULE2.DAT", "R"}},
       "GRADE3.DAT KEY1.DAT RULE2.DAT", ""},
      {"the form's empty file field and a file", {{"", ""}, {"GRADE1.DAT", "G"}}, "GRADE1.DAT", ""},
      {"no file", {{"", ""}}, "", "Choose one or more files"},
      {"another name", {{"NOTES.TXT", "x"}}, "", "\"NOTES.TXT\" is not a content file"},
      {"the table", {{"HIGH.DAT", ShippedTable()}}, "", "\"HIGH.DAT\" is not a content file"},
      {"a path", {{"../GRADE1.DAT", "x"}}, "", "not a path"},
      {"a file twice", {{"GRADE3.DAT", grade3}, {"grade3.dat", grade3}}, "", "GRADE3.DAT is given twice"},
      {"a zip climbing up", {{"b.zip", Zip({Stored("../GRADE1.DAT", "x")})}}, "", "\"../GRADE1.DAT\" in \"b.zip\" climbs out"},
      {"a zip with an absolute path", {{"b.zip", Zip({Stored("/etc/x", "x")})}}, "", "\"/etc/x\" in \"b.zip\" climbs out"},
      {"a zip with a folder", {{"b.zip", Zip({Stored("sub/GRADE1.DAT", "x")})}}, "", "climbs out"},
      {"a zip with a backslash", {{"b.zip", Zip({Stored("..\\GRADE1.DAT", "x")})}}, "", "climbs out"},
      {"a zip of another file", {{"b.zip", Zip({Stored("GRADE1.DAT", "x"), Stored("evil.exe", "x")})}}, "",
       "\"evil.exe\" in \"b.zip\" is not a content file"},
      {"no zip at all", {{"b.zip", "PK\x03\x04 this is not a zip"}}, "", "\"b.zip\" is not a zip file"},
      {"a file too large", {{"GRADE1.DAT", std::string((256u << 10) + 1, 'A')}}, "", "larger than 256 KiB", true},
      {"a zip of more than 40 files", {{"m.zip", Zip(many)}}, "", "more than 40 files", true},
      {"a zip over 1 MiB together", {{"big.zip", Zip(sixLarge)}}, "", "larger than 1 MiB together", true},
      {"a 1 GiB zip bomb", {{"bomb.zip", Zip({ZeroBomb("GRADE1.DAT", 1024)})}}, "", "\"GRADE1.DAT\" in \"bomb.zip\" is larger than 256 KiB", true},
      {"an upload over 2 MiB", {{"GRADE1.DAT", std::string(1u << 20, 'A')}, {"GRADE2.DAT", std::string((1u << 20) + 1, 'A')}}, "",
       "larger than 2 MiB", true},
  };
  for (const Case& c : cases) {
    const rs::Unpacked u = rs::UnpackUpload(c.uploads);
    std::string names;
    for (const auto& f : u.files) names += (names.empty() ? "" : " ") + f.first;
    if (c.refusal.empty()) {
      EXPECT_EQ(u.refusal, "") << c.what;
      EXPECT_EQ(names, c.files) << c.what;
    } else {
      EXPECT_NE(u.refusal.find(c.refusal), std::string::npos) << c.what << ": " << u.refusal;
      EXPECT_TRUE(u.files.empty()) << c.what;
      EXPECT_EQ(u.tooLarge, c.tooLarge) << c.what;
      EXPECT_EQ(u.refusal.find('\n'), std::string::npos) << c.what;
    }
  }
  // The zip's contents are the files' bytes.
  const rs::Unpacked u = rs::UnpackUpload({{"bank.zip", Zip({Stored("GRADE3.DAT", grade3)})}});
  ASSERT_EQ(u.files.size(), 1u);
  EXPECT_EQ(u.files[0].second, grade3);
}

TEST(ClassContent, TheBankIsCheckedWithTheShippedAndTheClassesOwnFiles) {
  const std::string content = fs::path(RS_SOURCE_DIR) / "data";
  const rs::CheckReport good = rs::CheckBank(content, {}, {{"GRADE3.DAT", GoodGrade3()}});
  EXPECT_EQ(good.Errors(), 0);
  const rs::CheckReport broken = rs::CheckBank(content, {}, {{"GRADE3.DAT", BrokenGrade3()}});
  ASSERT_GT(broken.Errors(), 0);
  for (const rs::CheckFinding& f : broken.findings) {
    if (f.level == rs::CheckFinding::Level::kError) {
      EXPECT_EQ(f.file, "GRADE3.DAT") << f.message;
    }
  }
  // The class's own broken file counts as much as an uploaded one; an
  // upload that replaces it mends the bank.
  EXPECT_GT(rs::CheckBank(content, {{"GRADE3.DAT", BrokenGrade3()}}, {{"MAST1.DAT", Shipped("MAST1.DAT")}}).Errors(), 0);
  EXPECT_EQ(rs::CheckBank(content, {{"GRADE3.DAT", BrokenGrade3()}}, {{"GRADE3.DAT", GoodGrade3()}}).Errors(), 0);
  // The report shown: grouped by file, escaped.
  rs::CheckReport report;
  report.findings.push_back({rs::CheckFinding::Level::kError, "GRADE3.DAT", 4, "A <b>phrase</b> & more", 1});
  report.findings.push_back({rs::CheckFinding::Level::kWarning, "MAST3.DAT", 0, "Quote \"this\"", 2});
  const std::string html = rs::CheckReportHtml(report, {{"GRADE3.DAT", ""}});
  EXPECT_NE(html.find("<h3>GRADE3.DAT (uploaded now)</h3>"), std::string::npos) << html;
  EXPECT_NE(html.find("Error, line 4: A &lt;b&gt;phrase&lt;/b&gt; &amp; more"), std::string::npos) << html;
  EXPECT_NE(html.find("<h3>MAST3.DAT</h3>"), std::string::npos) << html;
  EXPECT_NE(html.find("Warning: Quote &quot;this&quot;"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(ClassSettings, TheReadingCheckIsTheSettingsFileTheGameReads) {
  Scratch scratch;
  for (const std::string& name : rs::ContentFileNames()) {
    std::ofstream(scratch.path() / name, std::ios::binary) << Shipped(name);
  }
  std::ofstream(scratch.path() / "HIGH.DAT", std::ios::binary) << ShippedTable();
  for (bool on : {true, false}) {
    const std::string bytes = rs::SettingsBytes(on);
    EXPECT_EQ(bytes, on ? "READING CHECK,ON\r\n" : "READING CHECK,OFF\r\n");
    EXPECT_EQ(rs::ReadingCheckOn(bytes), on);
    std::ofstream(scratch.path() / "SETTINGS.DAT", std::ios::binary) << bytes;
    const rs::CheckReport report = rs::CheckFolder(scratch.path().string());
    for (const rs::CheckFinding& f : report.findings) EXPECT_NE(f.file, "SETTINGS.DAT") << f.message;
  }
  EXPECT_FALSE(rs::ReadingCheckOn(std::nullopt));
  EXPECT_TRUE(rs::ReadingCheckOn(std::string("reading check , on\r\n\x1a")));
}

TEST(ClassStore, TheTeachersChangesAreWholeAndMoveTheTablesVersion) {
  Scratch scratch;
  rs::ClassStore store((scratch.path() / "readsprint.sqlite").string());
  const auto cls = store.AddClass("4B", ShippedTable(), [] { return kCode; });
  ASSERT_TRUE(cls);
  // The table: a change moves the version up by one; no change keeps it.
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string&) { return std::nullopt; }), std::nullopt);
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string& b) { return b; }), std::nullopt);
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string& b) { return "X" + b; }), 2);
  EXPECT_EQ(store.ReadFile(cls->id, "HIGH.DAT")->version, 2);
  EXPECT_EQ(store.ReadFile(cls->id, "HIGH.DAT")->bytes, "X" + ShippedTable());
  // Files of its own: stored together, replaced, removed.
  store.StoreFiles(cls->id, {{"GRADE3.DAT", "a"}, {"MAST3.DAT", "b"}});
  store.StoreFiles(cls->id, {{"GRADE3.DAT", "c"}, {"SETTINGS.DAT", "READING CHECK,ON\r\n"}});
  std::string own;
  for (const auto& [name, file] : store.OwnFiles(cls->id)) own += name + "=" + file.bytes + " ";
  EXPECT_EQ(own, "GRADE3.DAT=c MAST3.DAT=b SETTINGS.DAT=READING CHECK,ON\r\n ");
  EXPECT_THROW(store.StoreFiles(cls->id, {{"HIGH.DAT", "x"}}), rs::StoreError);
  EXPECT_EQ(store.RemoveFiles(cls->id, rs::ContentFileNames()), 2);
  EXPECT_EQ(store.OwnFiles(cls->id).size(), 1u);
  EXPECT_TRUE(store.ReadFile(cls->id, "HIGH.DAT"));
  // A child's games and table entries go in one change.
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000001", GameLine("Anna", 3, 1200)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000002", GameLine("Ben", 3, 900)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000003", GameLine("Anna", 4, 700)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000004", GameLine("Anna", 3, 1300)));
  const rs::ClassStore::Removed removed = store.RemoveGames(
      cls->id, [](const std::string& line) { return rs::IsGameOf(line, "Anna", 3); },
      [](const std::string& b) { return b.substr(1); });
  EXPECT_EQ(removed.lines, 2);
  EXPECT_EQ(removed.tableVersion, 3);
  EXPECT_EQ(store.GameLines(cls->id), (std::vector<std::string>{GameLine("Ben", 3, 900), GameLine("Anna", 4, 700)}));
  EXPECT_EQ(store.ReadFile(cls->id, "HIGH.DAT")->bytes, ShippedTable());
}

TEST(ClassChild, AChildsGamesAreFoundByTheExactNameAndGrade) {
  const std::vector<std::string> lines = {GameLine("Anna", 3, 1200), GameLine("anna", 3, 1), GameLine("Anna ", 3, 1),
                                          GameLine("Anna", 2, 1), GameLine("J\xC3\xBCrgen", 3, 1), GameLine("Anna", 3, 5)};
  EXPECT_EQ(rs::CountGamesOf(lines, "Anna", 3), 2);
  EXPECT_EQ(rs::CountGamesOf(lines, "J\xC3\xBCrgen", 3), 1);
  EXPECT_FALSE(rs::IsGameOf("not a line\r\n", "Anna", 3));
  rs::HighScoreTable t = ReadTable(ShippedTable());
  const rs::HighScoreTable shipped = t;
  SetGrade(t, 3, {{"J\x81RGEN", 3000}, {"ANNA", 2000}, {"J\x81RGEN", 1500}, {"BEST", 1000}, {"SECOND", 900}});
  EXPECT_EQ(rs::CountNamedEntries(t, 3, "J\xC3\xBCRGEN"), 2);
  EXPECT_EQ(rs::RemoveNamedEntries(t, shipped, 3, "J\xC3\xBCRGEN"), 2);
  EXPECT_EQ(Entries(t, 3), "ANNA 2000|BEST 1000|SECOND 900|THIRD 800|FOURTH 700");
}

// The server's limits on request bodies: a phrase bank's upload may be up
// to 2 MiB and a little; every other request at most 8192 bytes, refused
// before its body is read, and chunked bodies likewise.
TEST(ClassRequests, OnlyTheUploadTakesALargeBody) {
  Scratch scratch;
  const fs::path data = scratch.path() / "data";
  fs::create_directories(data);
  {
    rs::ClassStore store((data / "readsprint.sqlite").string());
    ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
  }
  ServerProcess server(data, scratch.path() / "site", scratch.path() / "server.err");
  ASSERT_NE(server.port(), 0) << server.first_line();
  httplib::Client http("127.0.0.1", server.port());
  http.set_connection_timeout(2, 0);
  http.set_read_timeout(5, 0);
  const std::string upload = "/teacher/class/" + kCode + "/content";
  struct Case {
    const char* what;
    std::string path;
    std::size_t size;
    bool tooLarge;
  };
  const Case cases[] = {
      {"a device's line over 8192 bytes", "/api/class/" + kCode + "/log", 8193, true},
      {"a teacher's form over 8192 bytes", "/teacher/class/" + kCode + "/table/remove", 9000, true},
      {"a login over 8192 bytes", "/teacher/login", 9000, true},
      {"an upload of 1 MiB", upload, 1u << 20, false},
      {"an upload over 2 MiB and a little", upload, (2u << 20) + (64u << 10), true},
  };
  for (const Case& c : cases) {
    auto r = http.Post(c.path, std::string(c.size, 'x'), "application/octet-stream");
    ASSERT_TRUE(r) << c.what;
    if (c.tooLarge) {
      EXPECT_EQ(r->status, 413) << c.what;
      EXPECT_EQ(r->body, "The request is too large.\n") << c.what;
    } else {
      EXPECT_NE(r->status, 413) << c.what;
    }
  }
  // A chunked body (no length told) to a device's address.
  auto r = http.Post("/api/class/" + kCode + "/log", {{"X-Game-Id", "GAME00000001"}},
                     [](std::size_t offset, httplib::DataSink& sink) {
                       if (offset < 200) {
                         const std::string part(100, 'x');
                         sink.write(part.data(), part.size());
                       } else {
                         sink.done();
                       }
                       return true;
                     },
                     "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
}
