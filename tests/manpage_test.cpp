// The manual page and --help cannot drift apart: every option --help lists
// is in the manual page's OPTIONS section, and every option there is in
// --help.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The options named in `text`: "--name" and "-h", not the dash inside a
// word ("look-alike") or a folder.
std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex option("(^|[^A-Za-z0-9_/.-])(--?[a-z][a-z0-9-]*)");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[2]);
  return found;
}

// The option lines of --help: from the first line that starts with "  -"
// to the blank line after them.
std::string HelpOptionLines(const std::string& help) {
  std::istringstream in(help);
  std::string lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line.rfind("  -", 0) == 0) inside = true;
    if (inside && line.empty()) break;
    if (inside) lines += line + "\n";
  }
  return lines;
}

// The OPTIONS section of a manual page's source, its escaped dashes and
// font changes made plain.
std::string ManOptionsSection(const std::string& page) {
  const std::size_t start = page.find("\n.SH OPTIONS\n");
  if (start == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
  section = std::regex_replace(section, std::regex(R"(\\f[BIRP])"), "");
  section = std::regex_replace(section, std::regex(R"(\\-)"), "-");
  // Requests (.TP, .BR ...) are not text; their arguments are.
  section = std::regex_replace(section, std::regex(R"((^|\n)\.[A-Z]+)"), "$1");
  return section;
}

std::string HelpText() {
  std::string out;
  FILE* pipe = ::popen(RS_BINARY " --help", "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(ManualPage, OptionsTheSameAsHelp) {
  std::ifstream in(RS_SOURCE_DIR "/packaging/readsprint.6");
  std::stringstream page;
  page << in.rdbuf();
  const std::set<std::string> man = OptionsIn(ManOptionsSection(page.str()));
  const std::set<std::string> help = OptionsIn(HelpOptionLines(HelpText()));
  // Both sides are read at all: the options every version has.
  for (const char* option : {"--window", "--terminal", "--check", "--list", "--progress", "--name", "--html", "-h",
                             "--help", "--version"}) {
    EXPECT_EQ(help.count(option), 1u) << option << " not in --help";
    EXPECT_EQ(man.count(option), 1u) << option << " not in the manual page's OPTIONS";
  }
  for (const std::string& option : help) EXPECT_EQ(man.count(option), 1u) << option << " is in --help only";
  for (const std::string& option : man) EXPECT_EQ(help.count(option), 1u) << option << " is in the manual page only";
}

TEST(ManualPage, TheReadersOfBothSidesFindWhatTheyShould) {
  EXPECT_EQ(OptionsIn("  --check [FOLDER]  the look-alike -h, x--y /a-b --html FILE"),
            (std::set<std::string>{"--check", "-h", "--html"}));
  EXPECT_EQ(HelpOptionLines("Usage: x\n--not\n\n  --window   a\n             --name more\n\nThe -z folder\n"),
            "  --window   a\n             --name more\n");
  EXPECT_EQ(ManOptionsSection(".SH NAME\n\\-\\-no\n.SH OPTIONS\n.TP\n.BR \\-\\-check \" [\\fIf\\fR]\"\nlook\\-alike\n"
                              ".SH KEYS\n\\-\\-none\n"),
            "\n OPTIONS\n\n --check \" [f]\"\nlook-alike");
}

}  // namespace
