// Class codes and class addresses as a teacher writes them and a child or
// an IT person types them.
#include <gtest/gtest.h>

#include <set>

#include "classroom/ClassAddress.h"
#include "classroom/ClassCode.h"

namespace rs {
namespace {

TEST(ClassCode, TypedCodesAreReadLeniently) {
  struct Case {
    const char* typed;
    const char* read;  // nullptr: not a code
  } cases[] = {
      {"K7M2Q9XD", "K7M2Q9XD"},  {"k7m2q9xd", "K7M2Q9XD"},  {"K7M2-Q9XD", "K7M2Q9XD"},
      {" K7M2 Q9XD ", "K7M2Q9XD"}, {"OOIILL00", "00111100"}, {"K7M2Q9X", nullptr},
      {"K7M2Q9XDA", nullptr},    {"K7M2Q9XU", nullptr},    {"K7M2Q9X!", nullptr},
      {"", nullptr},             {"K7M2/../", nullptr},    {"K7M2Q9X\xC3\x96", nullptr},
  };
  for (const Case& c : cases) {
    const auto read = ReadClassCode(c.typed);
    if (c.read == nullptr)
      EXPECT_FALSE(read) << c.typed;
    else
      EXPECT_EQ(read.value_or("(none)"), c.read) << c.typed;
  }
  // The length is given because a plain C string would end at the null byte and only K7M2 would be
  // tested.
  EXPECT_FALSE(ReadClassCode(std::string_view("K7M2\0Q9XD", 9)));
}

TEST(ClassCode, NewCodesUseEveryBitAndReadBack) {
  std::set<std::string> seen;
  // Byte 0 is i itself, so no two rounds give the same input and 256 different codes must come
  // out.
  for (int i = 0; i < 256; ++i) {
    const unsigned char random[5] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i * 7),
                                     static_cast<unsigned char>(255 - i), 0, static_cast<unsigned char>(i ^ 0x5A)};
    const std::string code = MakeClassCode(random);
    EXPECT_EQ(ReadClassCode(code).value_or(""), code);
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 256u);
  // Five bytes are 40 bits, or eight symbols of 5 bits each, so all zeros and all ones reach the
  // first and the last symbol.
  const unsigned char low[5] = {0, 0, 0, 0, 0}, high[5] = {255, 255, 255, 255, 255};
  EXPECT_EQ(MakeClassCode(low), "00000000");
  EXPECT_EQ(MakeClassCode(high), "ZZZZZZZZ");
}

TEST(ClassAddress, AddressesAreReadOrRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* server;  // nullptr: refused
    const char* code;
  } cases[] = {
      {"http://school.example:8080/c/K7M2Q9XD", "http://school.example:8080", "K7M2Q9XD"},
      {"http://10.0.0.5:8080/c/k7m2-q9xd/", "http://10.0.0.5:8080", "K7M2Q9XD"},
      {"https://school.example/c/K7M2Q9XD", "https://school.example", "K7M2Q9XD"},
      {"http://[::1]:8080/c/K7M2Q9XD", "http://[::1]:8080", "K7M2Q9XD"},
      {"http://127.0.0.1:80/c/K7M2Q9XD", "http://127.0.0.1", "K7M2Q9XD"},
      {"ftp://school.example/c/K7M2Q9XD", nullptr, nullptr},
      {"school.example:8080/c/K7M2Q9XD", nullptr, nullptr},
      {"http://school.example:8080/", nullptr, nullptr},
      {"http://school.example:99999/c/K7M2Q9XD", nullptr, nullptr},
      {"http://school.example:/c/K7M2Q9XD", nullptr, nullptr},
      {"http://user@school.example/c/K7M2Q9XD", nullptr, nullptr},
      {"http://school.example/c/K7M2Q9X", nullptr, nullptr},
      {"http:///c/K7M2Q9XD", nullptr, nullptr},
      {"http://[::1/c/K7M2Q9XD", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a reason left by one row cannot satisfy the check of the next.
    std::string why;
    const auto address = ReadClassAddress(c.text, why);
    if (c.server == nullptr) {
      EXPECT_FALSE(address) << c.text;
      EXPECT_FALSE(why.empty()) << c.text;
      continue;
    }
    // The address is dereferenced below, so a refusal has to end the test here.
    ASSERT_TRUE(address) << c.text << ": " << why;
    EXPECT_EQ(address->Server(), c.server);
    EXPECT_EQ(address->code, c.code);
    // Text() gives the tidied form: k7m2-q9xd/ comes back as K7M2Q9XD without the slash, and port
    // 80 disappears from an http address.
    EXPECT_EQ(address->Text(), std::string(c.server) + "/c/" + c.code);
  }
}

}  // namespace
}  // namespace rs
