// The portable decimal reader against the standard library's own
// correctly rounded conversion (std::from_chars, which this native build
// has and the browser build lacks): both must give the same bits.
#include "content/files/DecimalReal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "content/files/DataFiles.h"
#include "TestSupport.h"

namespace rs {
namespace {

// What from_chars gives for digits times ten to `exponent`, with its
// range rules as the reader applies them: infinity above the range, zero
// below it.
template <typename Real>
Real Reference(const std::string& digits, long exponent) {
  const std::string text = digits + "e" + std::to_string(exponent);
  Real value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    const std::size_t first = digits.find_first_not_of('0');
    const long magnitude = static_cast<long>(digits.size() - first) - 1 + exponent;
    return magnitude < 0 ? Real{0} : std::numeric_limits<Real>::infinity();
  }
  return value;
}

template <typename Real>
std::string Bits(Real v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

void ExpectSame(const std::string& digits, long exponent) {
  EXPECT_EQ(Bits(DecimalToFloat(digits, exponent)), Bits(Reference<float>(digits, exponent)))
      << digits << "e" << exponent << " as float";
  EXPECT_EQ(Bits(DecimalToDouble(digits, exponent)), Bits(Reference<double>(digits, exponent)))
      << digits << "e" << exponent << " as double";
}

TEST(DecimalRealTest, EveryNumberFormOfTheFilesAsTheStandardLibraryReadsIt) {
  // Speeds, scores, percentages and times as the files hold them; halves
  // and ties of float and double; the edges of both ranges.
  const struct {
    const char* digits;
    long exponent;
  } cases[] = {
      {"0", 0},          {"000", 5},          {"1", 0},           {"600", 0},          {"866", -1},
      {"25", -2},        {"5", -1},           {"1234567", 0},     {"1", 7},            {"25", 8},
      {"1", -8},         {"333333343", -9},   {"32767", 0},       {"32768", 0},        {"1000", 0},
      {"0001", -3},      {"100", -2},         {"16777217", 0},    {"16777219", 0},     {"9007199254740993", 0},
      {"33554431", 0},   {"1", 23},           {"8388609", -1},    {"7038531", -26},    {"2", -1000},
      {"1", -40},        {"1", -45},          {"1", -46},         {"14", -46},         {"7", -46},
      {"34028234", 31},  {"34028235", 31},    {"340282357", 30},  {"3402823669", 29},  {"1", 39},
      {"4940656458412", -336}, {"247", -326}, {"1", -330},        {"17976931348623157", 292},
      {"17976931348623159", 292}, {"1", 309}, {"1", 1000000},     {"12345678901234567890123456789", -20},
      {"100000000000000000000000000000000000000000000000000000001", -56},
  };
  for (const auto& c : cases) ExpectSame(c.digits, c.exponent);
}

TEST(DecimalRealTest, RandomDecimalsAsTheStandardLibraryReadsThem) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(1, 20), digit(0, 9), power(-60, 45);
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    const int n = length(random);
    for (int d = 0; d < n; ++d) digits += static_cast<char>('0' + digit(random));
    ExpectSame(digits, power(random));
    if (HasFailure()) break;
  }
}

TEST(DecimalRealTest, ALocaleWithADecimalCommaChangesNothing) {
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  bool set = false;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) {
      set = true;
      break;
    }
  const float f = DecimalToFloat("866", -1);
  const double d = DecimalToDouble("25", -2);
  std::setlocale(LC_NUMERIC, old.c_str());
  if (!set) GTEST_SKIP() << "no locale with a decimal comma";
  EXPECT_EQ(f, 86.6f);
  EXPECT_EQ(d, 0.25);
}

// The data files' real items in every form they take, read as today.
TEST(DecimalRealTest, DataFilesReadEveryRealFormAsBefore) {
  test::TempFolder folder;
  DataFiles files{folder.str()};
  const struct {
    const char* item;
    float value;
  } cases[] = {
      {"600", 600.0f},   {"86.6", 86.6f},     {"-.25", -0.25f},   {".5", 0.5f},       {"+3.", 3.0f},
      {"1E+07", 1e7f},   {"2.5E+09", 2.5e9f}, {"1E-08", 1e-8f},   {"1D3", 1000.0f},   {"-2.5D-1", -0.25f},
      {"0.333333343", 1.0f / 3.0f},           {"1E-46", 0.0f},    {"1E-40", 1e-40f},  {"00012.50", 12.5f},  {"2e3", 2.0f},  // the exponent letter is a capital
  };
  std::string bytes;
  for (const auto& c : cases) bytes += std::string(c.item) + "\r\n";
  folder.Write("R.DAT", bytes);
  files.OpenInput("R.DAT");
  for (const auto& c : cases) EXPECT_EQ(Bits(files.ReadReal()), Bits(c.value)) << c.item;
  files.CloseFile();
  folder.Write("BIG.DAT", "3.4028236E+38\r\n");
  files.OpenInput("BIG.DAT");
  EXPECT_THROW(files.ReadReal(), FileError);
  files.CloseFile();
}

}  // namespace
}  // namespace rs
