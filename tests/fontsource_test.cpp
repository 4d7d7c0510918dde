// The build step that makes the game's font from a PSF1 console font: the
// glyphs land at their code page 437 codes whatever the font's own order,
// and a font that lacks a glyph, is not PSF1, or has no Unicode table stops
// the build with a message naming the problem.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "console/CodePage437.h"

namespace rs {
namespace {

// A glyph that tells its code apart: its rows hold the code and its
// complement.
std::vector<std::uint8_t> MarkedGlyph(int code) {
  std::vector<std::uint8_t> rows(16);
  for (int y = 0; y < 16; ++y) rows[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y % 2 ? code : ~code);
  rows[15] = static_cast<std::uint8_t>(code * 7 + 3);
  return rows;
}

struct FontTraits {
  bool psf1 = true;
  bool unicodeTable = true;
  int skipCode = -1;  // a code page 437 code whose character the table lacks
};

// A PSF1 font of 256 glyphs in reverse code page 437 order (glyph g shows
// code 255 - g), with a Unicode table naming each glyph's character; the
// blank (codes 0, 32 and 255 all show it) is listed once more in a sequence.
std::string MakeFont(const test::TempFolder& folder, const FontTraits& traits) {
  std::string bytes;
  bytes += static_cast<char>(traits.psf1 ? 0x36 : 0x72);
  bytes += static_cast<char>(0x04);
  bytes += static_cast<char>(traits.unicodeTable ? 0x02 : 0x00);
  bytes += static_cast<char>(16);
  for (int g = 0; g < 256; ++g)
    for (std::uint8_t row : MarkedGlyph(255 - g)) bytes += static_cast<char>(row);
  auto put16 = [&](unsigned v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  if (traits.unicodeTable) {
    for (int g = 0; g < 256; ++g) {
      const int code = 255 - g;
      const char32_t ch = kCodePage437[static_cast<std::size_t>(code)];
      // Codes 0 and 255 show the blank: their own glyphs name nothing.
      if (code != traits.skipCode && code != 0 && code != 255) put16(static_cast<unsigned>(ch));
      if (code == 'A') {
        put16(0xFFFE);  // a sequence: A with a combining ring, not a character of its own
        put16('A');
        put16(0x030A);
      }
      put16(0xFFFF);
    }
  }
  const std::string path = folder.str() + "/font.psf.gz";
  gzFile out = gzopen(path.c_str(), "wb");
  gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(out);
  return path;
}

struct Converted {
  int status = -1;
  std::string err;
  std::string source;
};

Converted Convert(const test::TempFolder& folder, const std::string& font) {
  const std::string out = folder.str() + "/Font8x16.cpp", err = folder.str() + "/err";
  const std::string command = std::string("'") + RS_FONT_TOOL + "' '" + font + "' '" + out + "' 2>'" + err + "'";
  Converted run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = folder.Read("err");
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  run.source = ss.str();
  return run;
}

// The rows the generated source gives each code.
std::map<int, std::vector<int>> GlyphsIn(const std::string& source) {
  std::map<int, std::vector<int>> glyphs;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    const auto open = line.find("{{0x"), comment = line.find("// ");
    if (open == std::string::npos || comment == std::string::npos) continue;
    std::vector<int> rows;
    for (auto at = line.find("0x", open); at != std::string::npos && at < comment; at = line.find("0x", at + 2))
      rows.push_back(std::stoi(line.substr(at + 2, 2), nullptr, 16));
    glyphs[std::stoi(line.substr(comment + 3))] = rows;
  }
  return glyphs;
}

TEST(FontSource, GlyphsComeOutInCodePageOrderWhateverTheFontsOrder) {
  test::TempFolder folder;
  Converted run = Convert(folder, MakeFont(folder, {}));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto glyphs = GlyphsIn(run.source);
  ASSERT_EQ(glyphs.size(), 256u);
  for (int code = 1; code < 255; ++code) {
    const auto want = MarkedGlyph(code);
    ASSERT_EQ(glyphs.at(code), std::vector<int>(want.begin(), want.end())) << "code " << code;
  }
  // Codes 0 and 255 show the blank's glyph.
  const auto blank = MarkedGlyph(' ');
  EXPECT_EQ(glyphs.at(0), std::vector<int>(blank.begin(), blank.end()));
  EXPECT_EQ(glyphs.at(255), std::vector<int>(blank.begin(), blank.end()));
}

TEST(FontSource, BrokenFontsStopTheBuildWithTheReason) {
  struct Case {
    const char* what;
    FontTraits traits;
    std::string message;
  };
  const Case cases[] = {
      {"a glyph missing", {true, true, 176}, "lacks the glyphs of codes 176 (U+2591)"},
      {"a box-drawing glyph missing", {true, true, 201}, "lacks the glyphs of codes 201 (U+2554)"},
      {"not PSF1", {false, true, -1}, "is not a PSF1 font"},
      {"no Unicode table", {true, false, -1}, "has no Unicode table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    Converted run = Convert(folder, MakeFont(folder, c.traits));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  test::TempFolder folder;
  Converted missing = Convert(folder, folder.str() + "/no-such-font.psf.gz");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace rs
