// A class's table, content, settings and a child's data on the teachers'
// pages: the changes to a table, uploads of phrase banks (real zips, made
// here byte by byte), the check before a bank goes live, and the limits
// of the server's request bodies.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/NativeTransport.h"
#include "content/checker/ContentChecker.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/ProgressLog.h"
#include "server/dashboard/ClassSettings.h"
#include "server/dashboard/ContentUpload.h"
#include "server/dashboard/Passwords.h"
#include "results/MissedLog.h"
#include "server/dashboard/RemoveChild.h"
#include "server/dashboard/TablePage.h"
#include "server/store/ClassStore.h"
#include "tests/server/ServerHarness.h"
#include "tests/server/TestStores.h"

namespace fs = std::filesystem;
using namespace rs::servertest;

namespace {

// AddClass asks a callback for the class's code. The tests hand it this fixed one, so they can
// write a class's addresses, such as "/teacher/class/" + kCode, before the class exists.
const std::string kCode = "K7M2Q90D";

// ---- zips, written as the format lays them out

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, then the high half. 0x04034b50 gives Put16 0x4b50 and then 0x0403, so the bytes
// are 50 4b 03 04, the "PK\x03\x04" that a local header begins with.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// crc and size describe the unpacked bytes, data holds the packed ones. For a stored entry the two
// are the same bytes. For a deflated one data.size() is the packed size, and Zip writes both sizes
// into its headers.
struct ZipEntry {
  std::string name;
  std::string data;          // as stored in the zip
  std::uint32_t crc = 0;
  std::uint32_t size = 0;    // unpacked
  std::uint16_t method = 0;  // 0 stored, 8 deflated
};

// Method stays 0, so data is the content itself and size equals data.size(). The name is taken as
// it is, which lets the tests build entries such as "../GRADE1.DAT" that ordinary zip tools tend
// not to write.
ZipEntry Stored(const std::string& name, const std::string& bytes) {
  ZipEntry e;
  e.name = name;
  e.data = bytes;
  e.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  e.size = static_cast<std::uint32_t>(bytes.size());
  return e;
}

// Builds two strings side by side: out gets a local header, the name and the data of each entry,
// and central collects the matching directory records. The directory is appended after the last
// entry, followed by the end record that says where it starts. Names are neither checked nor made
// unique, so bad zips can be built as easily as good ones.
std::string Zip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    // Taken before the local header is appended, because the directory record has to point at that
    // header's first byte. The first entry gets 0.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, e.method);
    Put16(out, 0);
    // The date field packs the year since 1980, the month and the day. 0x21 is 1 << 5 | 1, the
    // first day of the first month of 1980. A fixed date keeps a zip's bytes the same on each run,
    // and a plain 0 would name month 0.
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
    // The zeros from here are the lengths of the extra field and the comment, the disk number and
    // the internal attributes, 16 bits each, and then the 32 bits of external attributes. Their
    // widths matter: a reader finds the offset and the name by position.
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += e.name;
  }
  // Read before the directory is appended, since the end record needs the place where the
  // directory begins and not where it ends.
  const std::uint32_t at = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count is written twice, once for this disk and once for the whole archive. They are equal
  // because the zip is in one piece.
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
  // Negative window bits ask zlib for a raw deflate stream without its own header and checksum.
  // That is what method 8 means in a zip, where the CRC stands in the entry's headers instead.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  auto run = [&](const std::string& in, int flush) {
    // The bound plus some room for the flush marker lets a single deflate call take the whole
    // input. The check on avail_in below confirms that nothing was left over, and the resize then
    // cuts the buffer to what was really written.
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
  // A full flush ends on a byte boundary and makes the compressor forget its window. This chunk
  // therefore refers to nothing before it and can be repeated in the stream as often as wanted.
  const std::string again = run(zeros, Z_FULL_FLUSH);
  // No input is left, so this writes just the closing block. Without it the stream would have no
  // end and would not be a complete deflate stream.
  const std::string end = run("", Z_FINISH);
  deflateEnd(&z);
  ZipEntry e;
  e.name = name;
  e.method = 8;
  e.data = first;
  // Starts at 1 because first is already in. For 1024 MiB the data is first, 1023 copies of again,
  // and end.
  for (std::uint32_t i = 1; i < mebibytes; ++i) e.data += again;
  e.data += end;
  const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  uLong crc = one;
  // crc32_combine gives the checksum of two joined pieces from their two checksums and the second
  // one's length. The CRC of 1 GiB is so found in 1023 short steps, without holding or walking
  // through the zeros.
  for (std::uint32_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, one, static_cast<z_off_t>(zeros.size()));
  e.crc = static_cast<std::uint32_t>(crc);
  // Shifted in 64 bits and then narrowed: 1024 << 20 is 1073741824, which fits. The size field has
  // 32 bits, so mebibytes has to stay between 1 and 4095.
  e.size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(mebibytes) << 20);
  return e;
}

// Read from the source tree when a test runs, so the expectations follow the shipped files when
// those are edited and need no copy here.
std::string Shipped(const std::string& name) { return ReadAll(fs::path(RS_SOURCE_DIR) / "data" / name); }

// GRADE3.DAT with one phrase changed, and one cut off in the middle.
std::string GoodGrade3() {
  std::string bank = Shipped("GRADE3.DAT");
  // Both phrases have 10 characters, so the file's length and line lengths stay as shipped. The
  // shipped bank has to contain "MY GRANDMA": if find came back with npos, replace would throw
  // std::out_of_range.
  bank.replace(bank.find("MY GRANDMA"), 10, "MY GRANDPA");
  return bank;
}
std::string BrokenGrade3() {
  const std::string bank = Shipped("GRADE3.DAT");
  // Keeps the first third of the bytes wherever that falls. The bank checker must report errors
  // for the result, which the tests below rely on.
  return bank.substr(0, bank.size() / 3);
}

rs::HighScoreTable ReadTable(const std::string& bytes) {
  rs::HighScoreTable t = rs::HighScoreTable();
  // ReadHighScoreBytes returns a value when it has something to complain of. The expectation does
  // not stop the test, so after a failure the caller still gets whatever the reader left in t.
  EXPECT_FALSE(rs::ReadHighScoreBytes(bytes, t).has_value());
  return t;
}

// The grade's entries, best first: "name score|name score|...".
std::string Entries(const rs::HighScoreTable& t, int grade) {
  std::string out;
  // A blank entry has an empty name and score 0 and so comes out as " 0". That is why some
  // expected strings below end in "| 0".
  for (const rs::TableEntry& e : rs::GradeEntries(t, grade))
    out += (out.empty() ? "" : "|") + e.name + " " + rs::ScoreShown(e.score);
  return out;
}

// The table keeps a grade's entries worst first, so place 1 goes to index kHighSlots - 1 and the
// last place to index 0. bestFirst needs at least kHighSlots pairs, because it is indexed without
// a check.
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
  // Entries below the removed one move up, and the last place takes the highest shipped entry that
  // still fits under the one above it. In the last case ED 750 is left at the bottom: BEST 1000,
  // SECOND 900 and THIRD 800 would break the order, so FOURTH 700 goes in. In the third case
  // nothing shipped lies below WORST 600, so the place stays blank.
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
    // A fresh copy for each case, so that one removal cannot hide or help the next. Grade 4 alone
    // is overwritten, which lets the check on grade 3 compare with the shipped table.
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

// A change carries the name and score its page showed, and Apply compares them with what stands at
// the place now. A difference gives back a reason and leaves the table alone; an empty string
// means the change was made.
TEST(ClassTable, AStaleFormIsRefusedAndAResetPutsTheShippedGradeBack) {
  const rs::HighScoreTable shipped = ReadTable(ShippedTable());
  rs::HighScoreTable t = shipped;
  // The table holds names in code page 437, where \x81 is the letter the form sends as the two
  // UTF-8 bytes C3 BC. Apply has to match the two spellings. The half point in 2500.5 makes a form
  // that says "2500" count as another score.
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
    // kind is not set here, so these cases also pin down that removing is what a TableChange does
    // by default. The reset further down has to name its kind.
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
  // The numbers just outside grades 1 to 6. They must be refused with a reason before they are
  // used as an index into the table.
  for (int bad : {0, 7}) {
    reset.grade = bad;
    EXPECT_NE(reset.Apply(t, shipped), "");
  }
}

TEST(ClassTable, TheBlockShowsNamesAsTheGameDoesAndNeverAsMarkup) {
  rs::HighScoreTable t = ReadTable(ShippedTable());
  // Three kinds of difficult name: one that looks like a tag, one with both quotes and an
  // ampersand, and one with a letter and a control byte from code page 437. Byte 01 has a glyph
  // there, a smiling face, and has to be shown as that.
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
  // Strips the tags and cuts the rest into screen rows, starting after the block's opening tag.
  // This works because a "<" in a name arrives as "&lt;" and so cannot be taken for a tag.
  // Entities are not turned back, so widths can be compared just in rows whose names need no
  // escaping, such as BEST's.
  for (char c : block.substr(block.find('>') + 1)) {
    if (c == '<') tag = true;
    if (!tag && c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (!tag) {
      row += c;
    }
    // Cleared after the character was looked at, so the ">" itself still counts as part of the tag
    // and does not get into the row.
    if (c == '>') tag = false;
  }
  ASSERT_EQ(rows.size(), 11u);
  const std::string side = "\xE2\x95\x91";
  // Index 7 is screen row 20, so index 0 is row 13. The widths add up: 10 + 4 + 7 + 6 + 11 is 38,
  // the same as the blank row below, and the two sides make 40 columns.
  EXPECT_EQ(rows[7], side + std::string(10, ' ') + "BEST" + std::string(7, ' ') + " 1000 " + std::string(11, ' ') + side);
  EXPECT_EQ(rows[0], side + std::string(38, ' ') + side);
  const std::string body = rs::TablePageBody(t, 7, "<input type=\"hidden\" name=\"token\" value=\"T\">",
                                             "/teacher/class/" + kCode, "");
  EXPECT_EQ(body.find("<script>"), std::string::npos);
  // The name also stands in a hidden field of the remove form, as the value the stale check
  // compares. It has to be escaped there too, or a quote in a name could end the attribute.
  EXPECT_NE(body.find("value=\"&lt;script&gt;\""), std::string::npos);
  EXPECT_NE(body.find("version 7"), std::string::npos);
}

TEST(ClassContent, UploadsAreUnpackedWithinTheLimitsOrRefusedWithOneReason) {
  const std::string grade3 = GoodGrade3();
  std::vector<ZipEntry> many;
  // 41 entries, one over the limit, and tiny, so that size cannot be the reason for the refusal.
  // The six names repeat from the seventh entry on, yet the expected reason is the count, so the
  // count has to be judged before duplicates are.
  for (int i = 0; i < 41; ++i) many.push_back(Stored("GRADE" + std::to_string(i % 6 + 1) + ".DAT", "X\r\n"));
  std::vector<ZipEntry> sixLarge;
  // Six times 200 KiB is 1200 KiB: each file is under the limit of 256 KiB, and together they are
  // over 1 MiB.
  for (int g = 1; g <= 6; ++g) sixLarge.push_back(Stored("GRADE" + std::to_string(g) + ".DAT", std::string(200u << 10, 'A')));
  // An empty refusal marks a case that should be taken, and then files is compared. Otherwise
  // refusal is a part of the expected reason, and tooLarge tells refusals for size or number from
  // those for a wrong name or a broken zip.
  struct Case {
    const char* what;
    std::vector<rs::UploadedFile> uploads;
    std::string files;    // the names taken, when taken
    std::string refusal;  // a part of the reason, when refused
    bool tooLarge = false;
  };
  // Some cases also fix the order of the checks. In the last one both files are over 256 KiB, but
  // the reason must be the total of 2 MiB and one byte. In the zip of grade 1 and evil.exe the
  // good file must not be taken either, since a refusal leaves files empty.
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
      // The reason has to stay on one line.
      EXPECT_EQ(u.refusal.find('\n'), std::string::npos) << c.what;
    }
  }
  // The zip's contents are the files' bytes.
  const rs::Unpacked u = rs::UnpackUpload({{"bank.zip", Zip({Stored("GRADE3.DAT", grade3)})}});
  ASSERT_EQ(u.files.size(), 1u);
  EXPECT_EQ(u.files[0].second, grade3);
}

// CheckBank lays three layers over each other: the shipped folder, the class's own files and the
// files uploaded now. A later layer replaces a file of the same name in an earlier one, and the
// result is checked as one bank.
TEST(ClassContent, TheBankIsCheckedWithTheShippedAndTheClassesOwnFiles) {
  const std::string content = fs::path(RS_SOURCE_DIR) / "data";
  const rs::CheckReport good = rs::CheckBank(content, {}, {{"GRADE3.DAT", GoodGrade3()}});
  EXPECT_EQ(good.Errors(), 0);
  const rs::CheckReport broken = rs::CheckBank(content, {}, {{"GRADE3.DAT", BrokenGrade3()}});
  ASSERT_GT(broken.Errors(), 0);
  for (const rs::CheckFinding& f : broken.findings) {
    // Just the errors are held to the broken file. Warnings may name other files without failing
    // the test.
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
  // The second argument says which files came with this upload. Its bytes are left empty because
  // the report needs just the names, to put "(uploaded now)" behind GRADE3.DAT and not behind
  // MAST3.DAT.
  const std::string html = rs::CheckReportHtml(report, {{"GRADE3.DAT", ""}});
  EXPECT_NE(html.find("<h3>GRADE3.DAT (uploaded now)</h3>"), std::string::npos) << html;
  EXPECT_NE(html.find("Error, line 4: A &lt;b&gt;phrase&lt;/b&gt; &amp; more"), std::string::npos) << html;
  EXPECT_NE(html.find("<h3>MAST3.DAT</h3>"), std::string::npos) << html;
  EXPECT_NE(html.find("Warning: Quote &quot;this&quot;"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(ClassSettings, TheReadingCheckIsTheSettingsFileTheGameReads) {
  Scratch scratch;
  // CheckFolder looks at a whole folder, so the full shipped content and the table are put there
  // first. SETTINGS.DAT is then the one file that changes from round to round.
  for (const std::string& name : rs::ContentFileNames()) {
    std::ofstream(scratch.path() / name, std::ios::binary) << Shipped(name);
  }
  std::ofstream(scratch.path() / "HIGH.DAT", std::ios::binary) << ShippedTable();
  for (bool on : {true, false}) {
    const std::string bytes = rs::SettingsBytes(on);
    EXPECT_EQ(bytes, on ? "READING CHECK,ON\r\n" : "READING CHECK,OFF\r\n");
    EXPECT_EQ(rs::ReadingCheckOn(bytes), on);
    // The stream is a temporary and closes at the end of this statement. The file is therefore
    // complete on disk before CheckFolder reads it.
    std::ofstream(scratch.path() / "SETTINGS.DAT", std::ios::binary) << bytes;
    const rs::CheckReport report = rs::CheckFolder(scratch.path().string());
    for (const rs::CheckFinding& f : report.findings) EXPECT_NE(f.file, "SETTINGS.DAT") << f.message;
  }
  // A class without a settings file has the reading check off. The line below shows how forgiving
  // the reader is: small letters, spaces around the comma and a DOS end-of-file byte after the
  // last line still count as on.
  EXPECT_FALSE(rs::ReadingCheckOn(std::nullopt));
  EXPECT_TRUE(rs::ReadingCheckOn(std::string("reading check , on\r\n\x1a")));
}

using ClassStoreChanges = StoreTest;

// Runs once for each kind of store, as set up at the end of the file, so these rules hold for
// every database the suite is given.
TEST_P(ClassStoreChanges, TheTeachersChangesAreWholeAndMoveTheTablesVersion) {
  rs::ClassStore store(store_.location());
  const auto cls = store.AddClass("4B", ShippedTable(), [] { return kCode; });
  ASSERT_TRUE(cls);
  // The table: a change moves the version up by one; no change keeps it.
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string&) { return std::nullopt; }), std::nullopt);
  // Giving back the same bytes counts as no change, just like std::nullopt above. Otherwise the
  // version would move, and a device that had ranked against the current table would be turned
  // away for nothing.
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string& b) { return b; }), std::nullopt);
  // The 2 shows that a new class's table starts at version 1. The "X" makes the change easy to
  // see; the store takes the bytes as they are and does not read them as a table.
  EXPECT_EQ(store.ChangeTable(cls->id, [](const std::string& b) { return "X" + b; }), 2);
  EXPECT_EQ(store.ReadFile(cls->id, "HIGH.DAT")->version, 2);
  EXPECT_EQ(store.ReadFile(cls->id, "HIGH.DAT")->bytes, "X" + ShippedTable());
  // Files of its own: stored together, replaced, removed.
  store.StoreFiles(cls->id, {{"GRADE3.DAT", "a"}, {"MAST3.DAT", "b"}});
  // Files are merged by name: GRADE3.DAT gets its new bytes, MAST3.DAT stays though it is not in
  // this call, and SETTINGS.DAT is added.
  store.StoreFiles(cls->id, {{"GRADE3.DAT", "c"}, {"SETTINGS.DAT", "READING CHECK,ON\r\n"}});
  std::string own;
  for (const auto& [name, file] : store.OwnFiles(cls->id)) own += name + "=" + file.bytes + " ";
  EXPECT_EQ(own, "GRADE3.DAT=c MAST3.DAT=b SETTINGS.DAT=READING CHECK,ON\r\n ");
  // The table goes through ChangeTable, which counts its version. StoreFiles therefore throws for
  // HIGH.DAT, and OwnFiles above does not list it.
  EXPECT_THROW(store.StoreFiles(cls->id, {{"HIGH.DAT", "x"}}), rs::StoreError);
  // The 2 are GRADE3.DAT and MAST3.DAT. SETTINGS.DAT is no content file, so the class keeps its
  // setting when its phrase bank goes.
  EXPECT_EQ(store.RemoveFiles(cls->id, rs::ContentFileNames()), 2);
  EXPECT_EQ(store.OwnFiles(cls->id).size(), 1u);
  EXPECT_TRUE(store.ReadFile(cls->id, "HIGH.DAT"));
  // A child's games and table entries go in one change.
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000001", GameLine("Anna", 3, 1200)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000002", GameLine("Ben", 3, 900)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000003", GameLine("Anna", 4, 700)));
  ASSERT_TRUE(store.AddGame(cls->id, "GAME00000004", GameLine("Anna", 3, 1300)));
  // The first callback picks the lines to remove, here the first and fourth game, and the second
  // rewrites the table. Taking off the "X" from above brings back the shipped bytes and moves the
  // version from 2 to 3. The lines that stay keep their order.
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
  // The 2 are the first and the last line. "anna", "Anna " with a space and Anna of grade 2 are
  // other children: neither letter case nor spaces are evened out.
  EXPECT_EQ(rs::CountGamesOf(lines, "Anna", 3), 2);
  EXPECT_EQ(rs::CountGamesOf(lines, "J\xC3\xBCrgen", 3), 1);
  EXPECT_FALSE(rs::IsGameOf("not a line\r\n", "Anna", 3));
  rs::HighScoreTable t = ReadTable(ShippedTable());
  // Copied before the grade is overwritten, because RemoveNamedEntries fills the freed places from
  // it.
  const rs::HighScoreTable shipped = t;
  SetGrade(t, 3, {{"J\x81RGEN", 3000}, {"ANNA", 2000}, {"J\x81RGEN", 1500}, {"BEST", 1000}, {"SECOND", 900}});
  EXPECT_EQ(rs::CountNamedEntries(t, 3, "J\xC3\xBCRGEN"), 2);
  // Both entries of the name go, not just the better one. ANNA, BEST and SECOND move up, and the
  // two freed places are filled with THIRD 800 and FOURTH 700.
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
    // The inner block closes this store before the server process opens the same database file.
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
    // The server refuses a body larger than the connection's buffers before
    // it is all sent, and closes: the client may see the refusal or only the
    // closed connection.
    if (!r && c.tooLarge && c.size > (1u << 20)) continue;
    ASSERT_TRUE(r) << c.what;
    if (c.tooLarge) {
      EXPECT_EQ(r->status, 413) << c.what;
      EXPECT_EQ(r->body, "The request is too large.\n") << c.what;
    } else {
      // Without a login the upload cannot succeed, so any other status will do. What counts is
      // that 1 MiB is not refused for its size.
      EXPECT_NE(r->status, 413) << c.what;
    }
  }
  // A chunked body (no length told) to a device's address.
  auto r = http.Post("/api/class/" + kCode + "/log", {{"X-Game-Id", "GAME00000001"}},
                     [](std::size_t offset, httplib::DataSink& sink) {
                       // offset is the number of bytes sent so far, so two parts of 100 bytes go
                       // out and then the end. With 200 bytes the body is far below 8192: it is
                       // the missing length that gets it refused, not its size.
                       if (offset < 200) {
                         const std::string part(100, 'x');
                         sink.write(part.data(), part.size());
                       } else {
                         sink.done();
                       }
                       return true;
                     },
                     "application/octet-stream");
  // Refused once its headers are read, while the client may still be
  // sending: the client sees the refusal, or only the closed connection.
  if (r) {
    EXPECT_EQ(r->status, 413);
  }
  // Either way nothing of it is stored, and the server goes on answering.
  httplib::Client again("127.0.0.1", server.port());
  const auto answer = again.Get("/api/class/" + kCode);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  rs::ClassStore store((data / "readsprint.sqlite").string());
  EXPECT_TRUE(store.GameLines(store.FindClass(kCode)->id).empty());
}

// ---- the pages over HTTP: a teacher logged in to the real server

namespace {

const char kTeacher[] = "Ms Rivera";
const char kPassword[] = "correct horse battery";

// Runs the real server over a store that already holds a teacher with class 4B and a second
// teacher with class 5C. SetUp fills the store, starts the server and logs in; the cookie and form
// token kept from that go into the later requests. Teacher requests go through Get, Post and
// Upload, while the Device helpers speak as a game would, with the class's code and no session.
class TeachersClass : public ::testing::Test {
 protected:
  // store_ is built from scratch_.path(), so scratch_ has to stay declared before it: members are
  // initialised in the order of their declaration, not of this list.
  explicit TeachersClass(const std::string& kind) : store_(kind, scratch_.path() / "data") {}
  void SetUp() override {
    site_ = scratch_.path() / "site";
    fs::create_directories(site_);
    std::ofstream(site_ / "index.html") << "<!doctype html><title>Read Sprint</title>\n";
    ASSERT_FALSE(store_.location().empty());
    // Comes before the server starts. The ClassStore used there is local and closed again by the
    // time the server opens the database.
    MakeTeacherAndClass();
    server_ = std::make_unique<ServerProcess>(store_.Args(), site_, scratch_.path() / "server.err");
    ASSERT_NE(server_->port(), 0) << server_->first_line();
    Login();
  }

  void MakeTeacherAndClass() {
    rs::ClassStore store(store_.location());
    const auto teacher = store.AddTeacher(kTeacher, rs::HashPassword(kPassword));
    ASSERT_TRUE(teacher);
    const auto cls = store.AddClass("4B", ShippedTable(), [] { return kCode; });
    ASSERT_TRUE(cls);
    ASSERT_TRUE(store.GiveClass(cls->id, teacher->id));
    // Another teacher's class.
    const auto other = store.AddTeacher("Mr Other", rs::HashPassword(kPassword));
    // This class belongs to the other teacher, so the session tests can ask for a class that
    // exists but is not the logged-in teacher's.
    const auto theirs = store.AddClass("5C", ShippedTable(), [] { return std::string("ABCDEFGH"); });
    ASSERT_TRUE(other && theirs);
    ASSERT_TRUE(store.GiveClass(theirs->id, other->id));
  }

  // A new client and so a new connection for each request. No cookie is carried over, which means
  // that a request made without Session() really is anonymous.
  httplib::Client Http() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    return c;
  }
  void Login() {
    httplib::Params form = {{"name", kTeacher}, {"password", kPassword}};
    auto r = Http().Post("/teacher/login", form);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 303) << r->body;
    const std::string set = r->get_header_value("Set-Cookie");
    ASSERT_EQ(set.rfind("rs_session=", 0), 0u) << set;
    // Keeps just "rs_session=..." up to the first semicolon. The attributes after it are meant for
    // the browser and are not sent back in a Cookie header.
    cookie_ = set.substr(0, set.find(';'));
    auto page = Get(Base() + "/table");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    std::smatch m;
    // The token is read out of a page's hidden field, as a browser's form would send it. One
    // token, taken from the table page, then serves the changes on the other pages too.
    static const std::regex token(R"re(name="token" value="([^"]+)")re");
    ASSERT_TRUE(std::regex_search(page->body, m, token)) << page->body;
    token_ = m[1];
  }
  std::string Base() const { return "/teacher/class/" + kCode; }
  httplib::Headers Session() const { return {{"Cookie", cookie_}}; }
  httplib::Result Get(const std::string& path) { return Http().Get(path, Session()); }
  // The form is taken by value, so adding the token does not alter the caller's copy. withToken =
  // false is for showing that a session alone is not enough for a change.
  httplib::Result Post(const std::string& path, httplib::Params form, bool withToken = true) {
    if (withToken) form.emplace("token", token_);
    return Http().Post(path, Session(), form);
  }
  httplib::Result Upload(const std::vector<std::pair<std::string, std::string>>& files) {
    // The token is a plain part without a file name. The files follow as parts that share the name
    // "files", the way a file field with several choices sends them.
    httplib::MultipartFormDataItems items = {{"token", token_, "", ""}};
    for (const auto& [name, bytes] : files) items.push_back({"files", bytes, name, "application/octet-stream"});
    return Http().Post(Base() + "/content", Session(), items);
  }

  // The device's side.
  std::pair<long long, std::string> DeviceTable() {
    auto r = Http().Get("/api/class/" + kCode + "/file/HIGH.DAT");
    EXPECT_TRUE(r && r->status == 200);
    if (!r) return {0, ""};
    return {std::stoll(r->get_header_value("X-Version")), r->body};
  }
  httplib::Result DevicePut(long long version, const std::string& saveId, const std::string& bytes) {
    return Http().Put("/api/class/" + kCode + "/file/HIGH.DAT",
                      {{"X-Version", std::to_string(version)}, {"X-Save-Id", saveId}}, bytes,
                      "application/octet-stream");
  }
  // Any status but 200 comes back as text, such as "(404)", so a missing file can be compared in
  // the same way as a file's content.
  std::string DeviceFile(const std::string& name) {
    auto r = Http().Get("/api/class/" + kCode + "/file/" + name);
    if (!r) return "(no answer)";
    return r->status == 200 ? r->body : "(" + std::to_string(r->status) + ")";
  }
  // Puts grade `grade` of the table as a device saves it.
  void DeviceTableGrade(int grade, const std::vector<std::pair<std::string, float>>& bestFirst) {
    // Reads the current version first and saves against it, as a device must, or the server would
    // answer 409. The counter gives each save its own id, such as "SAVE1XXXXXXXX", so that a
    // second save is not mistaken for the first one sent again.
    const auto [version, bytes] = DeviceTable();
    rs::HighScoreTable t = ReadTable(bytes);
    SetGrade(t, grade, bestFirst);
    auto r = DevicePut(version, "SAVE" + std::to_string(++saves_) + "XXXXXXXX", rs::HighScoreBytes(t));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
  // Besides the status, a page must be HTML in UTF-8 and must not be kept by caches, since it
  // shows children's names and scores.
  void ExpectPage(const httplib::Result& r, int status, const std::string& what) {
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, status) << what << ": " << r->body.substr(0, 2000);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8") << what;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << what;
  }

  // The order matters at the end as well: members are destroyed in reverse, so server_ goes before
  // the store and the folder it works on.
  Scratch scratch_;
  TestStore store_;
  fs::path site_;
  std::unique_ptr<ServerProcess> server_;
  std::string cookie_, token_;
  int saves_ = 0;
};

using ClassPages = OnEachStore<TeachersClass>;
// What is no matter of the database.
using ClassPagesOnSqlite = OnSqlite<TeachersClass>;

}  // namespace

TEST_P(ClassPages, ARemovedEntryMovesTheRestUpAndADeviceRanksAgainstTheNewVersion) {
  DeviceTableGrade(3, {{"ANN", 5000}, {"BOB", 4000}, {"CY", 3000}, {"BEST", 1000}, {"SECOND", 900}});
  const auto [version, before] = DeviceTable();
  auto page = Get(Base() + "/table");
  ExpectPage(page, 200, "the table page");
  EXPECT_NE(page->body.find("name=\"name\" value=\"BOB\""), std::string::npos);

  // A stale form (the place holds another entry now) changes nothing.
  auto stale = Post(Base() + "/table/remove", {{"grade", "3"}, {"place", "2"}, {"name", "CY"}, {"score", "3000"}});
  ExpectPage(stale, 409, "a stale remove");
  EXPECT_NE(stale->body.find("The table changed since the page was shown"), std::string::npos);
  EXPECT_EQ(DeviceTable(), std::make_pair(version, before));

  auto removed = Post(Base() + "/table/remove", {{"grade", "3"}, {"place", "2"}, {"name", "BOB"}, {"score", "4000"}});
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 303);
  // A redirect with 303 makes the browser fetch the table page anew, so reloading it does not send
  // the removal again. The fragment leads back to the grade that was changed.
  EXPECT_EQ(removed->get_header_value("Location"), Base() + "/table#grade3");
  const auto [after, bytes] = DeviceTable();
  EXPECT_EQ(after, version + 1);
  EXPECT_EQ(Entries(ReadTable(bytes), 3), "ANN 5000|CY 3000|BEST 1000|SECOND 900|THIRD 800");
  EXPECT_EQ(Entries(ReadTable(bytes), 2), Entries(ReadTable(before), 2));

  // A device that ranked against the old version is told to read again,
  // and the game's own client then ranks its score in.
  rs::HighScoreTable old = ReadTable(before);
  // The old copy still has BOB in it. If the server took this save, his entry would come back,
  // which is why a save against an old version gets 409.
  rs::PlaceEntry(old, 3, "DOT", 3500);
  auto late = DevicePut(version, "SAVELATE0001", rs::HighScoreBytes(old));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 409) << late->body;
  rs::ClassAddress address;
  address.host = "127.0.0.1";
  address.port = server_->port();
  address.code = kCode;
  rs::NativeTransport transport(address);
  Scratch folder;
  rs::ClassClient client(transport, kCode, folder.path().string());
  rs::HighScoreTable now = rs::HighScoreTable();
  // The change is given as a function and not as finished bytes, so the client can apply it to the
  // table as the server has it now. Any result but kWaiting will do here, and the lines below look
  // at the server's table itself.
  EXPECT_NE(client.ChangeTable([](rs::HighScoreTable& t) { return rs::PlaceEntry(t, 3, "DOT", 3500) != nullptr; }, now),
            rs::ClassFolder::Save::kWaiting);
  // DOT 3500 comes in between ANN and CY, and THIRD 800, which had filled the last place after the
  // removal, drops out again.
  EXPECT_EQ(Entries(ReadTable(DeviceTable().second), 3), "ANN 5000|DOT 3500|CY 3000|BEST 1000|SECOND 900");
  // One step for the removal and one for the client's save. The stale form and the refused save
  // did not count.
  EXPECT_EQ(DeviceTable().first, version + 2);
}

TEST_P(ClassPages, AResetPutsTheShippedGradeBack) {
  DeviceTableGrade(5, {{"ANN", 5000}, {"BOB", 4000}, {"CY", 3000}, {"BEST", 1000}, {"SECOND", 900}});
  const long long version = DeviceTable().first;
  auto r = Post(Base() + "/table/reset", {{"grade", "5"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  const auto [after, bytes] = DeviceTable();
  EXPECT_EQ(after, version + 1);
  // Grade 5 was the one grade that differed, so after the reset the whole file is the shipped one
  // again, byte for byte.
  EXPECT_EQ(bytes, ShippedTable());
  // A grade that does not exist gets the same 409 as a stale form, and the version stays.
  auto bad = Post(Base() + "/table/reset", {{"grade", "9"}});
  ExpectPage(bad, 409, "a grade that is none");
  EXPECT_EQ(DeviceTable().first, after);
}

TEST_P(ClassPages, NamesOnTheTablePageAreTextNeverMarkup) {
  // The second name already looks like an entity. Its ampersand has to be escaped all the same,
  // giving "&amp;AMP;", or the page would show a different name from the one in the table.
  DeviceTableGrade(1, {{"<script>", 5000}, {"Q\"'&AMP;", 4000}, {"J\x81RGEN\x02", 3000}, {"BEST", 1000}, {"SECOND", 900}});
  auto page = Get(Base() + "/table");
  ExpectPage(page, 200, "the table page");
  // Looks for "<script" without the closing bracket, which also rules out a script tag with
  // attributes. It works as long as the table page has no script of its own.
  EXPECT_EQ(page->body.find("<script"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page->body.find("Q&quot;&#39;&amp;AMP;"), std::string::npos);
  EXPECT_NE(page->body.find("J\xC3\xBCRGEN\xE2\x98\xBB"), std::string::npos) << "code page 437: \xC3\xBC \xE2\x98\xBB";
  // Removing by the name as the page shows it.
  auto r = Post(Base() + "/table/remove",
                {{"grade", "1"}, {"place", "3"}, {"name", "J\xC3\xBCRGEN\xE2\x98\xBB"}, {"score", "3000"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303) << r->body;
}

TEST_P(ClassPages, AGoodBankGoesLiveABrokenOneShowsTheReportAndChangesNothing) {
  const std::string shipped3 = Shipped("GRADE3.DAT");
  // Refused before the check: one reason, nothing changed.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::string says;
  };
  // The statuses tell the reasons apart: 400 for a wrong name or path, 413 for size. Packed, the
  // bomb is about 1 MB and passes the limit on the request body, so it is the unpacking that has
  // to stop it. The last name checks that a refused file's name is escaped in the message.
  const Case refused[] = {
      {"a zip climbing up", {{"bank.zip", Zip({Stored("../GRADE1.DAT", "x")})}}, 400, "climbs out"},
      {"a zip with an absolute path", {{"bank.zip", Zip({Stored("/etc/x", "x")})}}, 400, "climbs out"},
      {"a zip with a folder", {{"bank.zip", Zip({Stored("sub/GRADE1.DAT", "x")})}}, 400, "climbs out"},
      {"a zip bomb", {{"bomb.zip", Zip({ZeroBomb("GRADE1.DAT", 1024)})}}, 413, "larger than 256 KiB"},
      {"another file", {{"<b>.txt", "x"}}, 400, "&quot;&lt;b&gt;.txt&quot; is not a content file"},
  };
  for (const Case& c : refused) {
    auto r = Upload(c.files);
    ExpectPage(r, c.status, c.what);
    EXPECT_NE(r->body.find(c.says), std::string::npos) << c.what << ": " << r->body;
    EXPECT_EQ(r->body.find("<b>"), std::string::npos) << c.what;
    EXPECT_EQ(DeviceFile("GRADE1.DAT"), Shipped("GRADE1.DAT")) << c.what;
  }
  // Larger than the upload may be: refused before it is read whole.
  auto huge = Upload({{"GRADE1.DAT", std::string((2u << 20) + (64u << 10), 'A')}});
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);

  // This upload is well formed and within the limits, so it gets as far as the bank check. Errors
  // found there give 422 and the report, and devices still get the shipped file.
  auto broken = Upload({{"GRADE3.DAT", BrokenGrade3()}});
  ExpectPage(broken, 422, "a broken bank");
  EXPECT_NE(broken->body.find("<h3>GRADE3.DAT (uploaded now)</h3>"), std::string::npos) << broken->body;
  EXPECT_NE(broken->body.find("class=\"error\">Error"), std::string::npos) << broken->body;
  EXPECT_EQ(DeviceFile("GRADE3.DAT"), shipped3);

  const std::string good = GoodGrade3();
  auto taken = Upload({{"bank.zip", Zip({Stored("GRADE3.DAT", good), Stored("MAST3.DAT", Shipped("MAST3.DAT"))})}});
  ExpectPage(taken, 200, "a good bank");
  EXPECT_NE(taken->body.find("Taken: GRADE3.DAT, MAST3.DAT"), std::string::npos) << taken->body;
  // Devices read the class's own file where there is one and the shipped one otherwise: GRADE3.DAT
  // is now the uploaded bank, while GRADE2.DAT is still as shipped.
  EXPECT_EQ(DeviceFile("GRADE3.DAT"), good);
  EXPECT_EQ(DeviceFile("GRADE2.DAT"), Shipped("GRADE2.DAT"));
  auto page = Get(Base() + "/content");
  ExpectPage(page, 200, "the content page");
  EXPECT_NE(page->body.find("its own files"), std::string::npos);
  EXPECT_NE(page->body.find("<td>GRADE3.DAT</td>"), std::string::npos);

  // A broken upload later leaves the class's own bank as it is.
  Upload({{"GRADE3.DAT", BrokenGrade3()}});
  EXPECT_EQ(DeviceFile("GRADE3.DAT"), good);

  auto back = Post(Base() + "/content/shipped", {});
  ExpectPage(back, 200, "back to the shipped content");
  EXPECT_EQ(DeviceFile("GRADE3.DAT"), shipped3);
  EXPECT_EQ(DeviceFile("MAST3.DAT"), Shipped("MAST3.DAT"));
  EXPECT_NE(Get(Base() + "/content")->body.find("the <strong>shipped content</strong>"), std::string::npos);
}

TEST_P(ClassPages, TheReadingCheckIsTheSettingsFileADeviceReads) {
  // A class starts without a settings file, and the page then shows the box unticked.
  EXPECT_EQ(DeviceFile("SETTINGS.DAT"), "(404)");
  auto page = Get(Base() + "/settings");
  ExpectPage(page, 200, "the settings page");
  EXPECT_EQ(page->body.find(" checked"), std::string::npos);
  ExpectPage(Post(Base() + "/settings", {{"reading_check", "on"}}), 200, "on");
  EXPECT_EQ(DeviceFile("SETTINGS.DAT"), "READING CHECK,ON\r\n");
  page = Get(Base() + "/settings");
  EXPECT_NE(page->body.find("value=\"on\" checked"), std::string::npos);
  // A browser leaves an unticked box out of the form altogether, so a form with no field but the
  // token means off. That is stored as a file saying OFF; the file is not removed.
  auto off = Post(Base() + "/settings", {});
  ExpectPage(off, 200, "off");
  EXPECT_NE(off->body.find("next game"), std::string::npos);
  EXPECT_EQ(DeviceFile("SETTINGS.DAT"), "READING CHECK,OFF\r\n");
}

TEST_P(ClassPages, RemovingAChildTakesItsGamesAndTableEntries) {
  const std::vector<std::string> lines = {GameLine("ANNA", 3, 1200), GameLine("BEN", 3, 900), GameLine("ANNA", 4, 700),
                                          GameLine("ANNA", 3, 1300), GameLine("ANNA", 3, 1100)};
  // The ids run from GAME00000000 to GAME00000004 in the order of lines. The missed sentences
  // below are tied to games by the same ids, and GAME00000009 has no line here.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto r = Http().Post("/api/class/" + kCode + "/log", {{"X-Game-Id", "GAME0000000" + std::to_string(i)}}, lines[i],
                         "text/csv");
    ASSERT_TRUE(r && r->status == 201);
  }
  // Missed sentences: of ANNA's first game, of BEN's, and of a game of
  // ANNA's whose log line never came.
  auto missed = [](const std::string& name, const std::string& sentence) {
    return "2026-03-02T09:15:00+01:00," + name + ",3,OFF,150," + sentence + "\r\n";
  };
  const std::vector<std::pair<std::string, std::string>> missedOf = {
      {"GAME00000000", missed("ANNA", "4,THE CAT SITS.,THE DOG SITS.")},
      {"GAME00000001", missed("BEN", ",,")},
      {"GAME00000009", missed("ANNA", "7,THE BIRD SINGS.,")}};
  for (const auto& [id, body] : missedOf) {
    auto r = Http().Post("/api/class/" + kCode + "/missed", {{"X-Game-Id", id}}, body, "text/csv");
    ASSERT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
  }
  DeviceTableGrade(3, {{"ANNA", 1300}, {"ANNA", 1200}, {"BEST", 1000}, {"BEN", 900}, {"SECOND", 900}});
  // ANNA of grade 4 has a game and an entry too, to show that the removal keeps to the one grade.
  DeviceTableGrade(4, {{"BEST", 1000}, {"SECOND", 900}, {"THIRD", 800}, {"ANNA", 700}, {"FOURTH", 700}});
  const long long version = DeviceTable().first;
  auto confirm = Get(Base() + "/remove?name=ANNA&grade=3");
  ExpectPage(confirm, 200, "the confirmation");
  EXPECT_NE(confirm->body.find("3 games"), std::string::npos) << confirm->body;
  EXPECT_NE(confirm->body.find("2 entries"), std::string::npos);
  EXPECT_NE(confirm->body.find("the missed sentences of 2 games"), std::string::npos) << confirm->body;
  EXPECT_EQ(DeviceTable().first, version);
  // Without confirm=yes nothing goes.
  ExpectPage(Post(Base() + "/remove", {{"name", "ANNA"}, {"grade", "3"}}), 200, "not confirmed");
  EXPECT_EQ(DeviceTable().first, version);

  auto done = Post(Base() + "/remove", {{"name", "ANNA"}, {"grade", "3"}, {"confirm", "yes"}});
  ExpectPage(done, 200, "removed");
  EXPECT_NE(done->body.find("3 games"), std::string::npos);
  const Ran log = store_.Run({"--log", kCode});
  // The export begins with the UTF-8 byte order mark and the header row. After that just BEN's
  // game and ANNA's game in grade 4 are left, in the order they came in.
  EXPECT_EQ(log.out, "\xEF\xBB\xBF" + std::string(rs::kProgressLogHeader) + "\r\n" + lines[1] + lines[2]);
  const Ran missedLog = store_.Run({"--missed", kCode});
  EXPECT_EQ(missedLog.out, "\xEF\xBB\xBF" + std::string(rs::kMissedLogHeader) + "\r\n" + missedOf[1].second);
  const auto [after, bytes] = DeviceTable();
  // Both entries go in one change of the table, so the version moves by one and not by two.
  EXPECT_EQ(after, version + 1);
  // BEST, BEN and SECOND move up in their old order, with BEN still ahead of SECOND at the same
  // 900, and the shipped THIRD and FOURTH fill the two freed places.
  EXPECT_EQ(Entries(ReadTable(bytes), 3), "BEST 1000|BEN 900|SECOND 900|THIRD 800|FOURTH 700");
  EXPECT_EQ(rs::CountNamedEntries(ReadTable(bytes), 4, "ANNA"), 1);

  ExpectPage(Get(Base() + "/remove?name=ANNA&grade=7"), 400, "a grade that is none");
  ExpectPage(Get(Base() + "/remove?grade=3"), 400, "no name");
}

TEST_F(ClassPagesOnSqlite, EveryPageWantsASessionAndEveryChangeItsToken) {
  const std::vector<std::string> pages = {"/table", "/content", "/settings", "/remove?name=ANNA&grade=3"};
  for (const std::string& p : pages) {
    auto r = Http().Get(Base() + p);
    ASSERT_TRUE(r) << p;
    EXPECT_EQ(r->status, 401) << p;
  }
  const std::vector<std::pair<std::string, httplib::Params>> changes = {
      {"/table/remove", {{"grade", "1"}, {"place", "1"}, {"name", "BEST"}, {"score", "1000"}}},
      {"/table/reset", {{"grade", "1"}}},
      {"/content/shipped", {}},
      {"/settings", {{"reading_check", "on"}}},
      {"/remove", {{"name", "BEST"}, {"grade", "1"}, {"confirm", "yes"}}},
  };
  // Version and bytes before the attempts, compared again after them: a refusal must also leave
  // the data as it was.
  const auto table = DeviceTable();
  for (const auto& [p, form] : changes) {
    // No cookie gives 401, while a session without the form's token, as tried next, gives 403.
    auto anonymous = Http().Post(Base() + p, form);
    ASSERT_TRUE(anonymous) << p;
    EXPECT_EQ(anonymous->status, 401) << p;
    auto tokenless = Post(Base() + p, form, false);
    ASSERT_TRUE(tokenless) << p;
    EXPECT_EQ(tokenless->status, 403) << p;
  }
  httplib::MultipartFormDataItems items = {{"files", "x", "GRADE1.DAT", "application/octet-stream"}};
  auto upload = Http().Post(Base() + "/content", Session(), items);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 403);
  EXPECT_EQ(DeviceTable(), table);
  EXPECT_EQ(DeviceFile("SETTINGS.DAT"), "(404)");
  // Another teacher's class, and no class.
  for (const auto& [code, status] : std::vector<std::pair<std::string, int>>{{"ABCDEFGH", 403}, {"ZZZZZZZZ", 404}}) {
    auto r = Get("/teacher/class/" + code + "/table");
    ASSERT_TRUE(r) << code;
    EXPECT_EQ(r->status, status) << code;
    // The session and token are both in order here, so the refusal is about the class itself: 403
    // for another teacher's, 404 for a code that no class has.
    auto change = Post("/teacher/class/" + code + "/table/reset", {{"grade", "1"}});
    ASSERT_TRUE(change) << code;
    EXPECT_EQ(change->status, status) << code;
  }
}

// A TEST_P suite runs just for the stores it is instantiated with, so these two lines are what
// makes its tests run. ClassPagesOnSqlite uses TEST_F and needs none.
INSTANTIATE_TEST_SUITE_P(Stores, ClassStoreChanges, EachStore(), StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, ClassPages, EachStore(), StoreName);
