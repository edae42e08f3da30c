// Code page 932 against glibc's "CP932" converter, which the tables were generated from: every
// Unicode scalar value encoded and every text of one or two bytes decoded as the converter
// does it, through the public functions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/codepage.h"

namespace tovanel {
namespace {

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// One converter of the C library, reset before every text.
class Iconv {
 public:
  Iconv(const char* to, const char* from) {
    iconv_t handle = iconv_open(to, from);
    if (handle != reinterpret_cast<iconv_t>(-1)) handle_.reset(handle);
  }
  bool IsOpen() const { return handle_ != nullptr; }

  // Converts the text as far as it goes: what was written, and errno where it stopped (0 at the
  // end). Full output buffers are emptied and the conversion goes on.
  std::pair<std::string, int> Convert(std::string_view text, std::size_t& inLeft) {
    auto* handle = static_cast<iconv_t>(handle_.get());
    char* inPtr = const_cast<char*>(text.data() + (text.size() - inLeft));
    std::string out;
    char buffer[4096];
    while (true) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t rc = iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, sizeof buffer - outLeft);
      if (rc != static_cast<std::size_t>(-1)) return {out, 0};
      if (errno != E2BIG) return {out, errno};
    }
  }
  void Reset() { iconv(static_cast<iconv_t>(handle_.get()), nullptr, nullptr, nullptr, nullptr); }

 private:
  std::unique_ptr<void, IconvCloser> handle_;
};

std::string Utf8Of(std::uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// The converter's bytes for one character, "?" when it has none.
std::string IconvCp932(Iconv& converter, std::uint32_t codePoint) {
  const std::string text = Utf8Of(codePoint);
  std::size_t inLeft = text.size();
  converter.Reset();
  auto [out, error] = converter.Convert(text, inLeft);
  return error == 0 && inLeft == 0 ? out : "?";
}

// Code page 932 read as the program has always read it on Linux: glibc's UTF-8, and where the
// converter stops, U+FFFD for the byte it stopped at and a fresh start at the next one.
std::string IconvToUtf8(Iconv& converter, std::string_view sjis) {
  std::string out;
  std::size_t inLeft = sjis.size();
  converter.Reset();
  while (inLeft > 0) {
    auto [converted, error] = converter.Convert(sjis, inLeft);
    out += converted;
    if (error == 0) break;
    out += "\xEF\xBF\xBD";
    --inLeft;
    converter.Reset();
  }
  return out;
}

constexpr int kShownMismatches = 10;

TEST(CodePage932AgainstIconv, EncodesEveryScalarValueAsGlibc) {
  Iconv converter("CP932", "UTF-8");
  ASSERT_TRUE(converter.IsOpen());
  int mismatches = 0;
  std::size_t mapped = 0;
  for (std::uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    std::string expected = IconvCp932(converter, codePoint);
    if (codePoint >= 0x10000) {
      // glibc has no character beyond the BMP in code page 932 either; it drops the tag
      // characters U+E0000-U+E007F without a word, where the program has always written "?".
      if (expected != "?" && !(expected.empty() && codePoint >> 7 == 0xE0000 >> 7)) {
        ADD_FAILURE() << "glibc has U+" << std::hex << codePoint;
      }
      expected = "?";
    }
    if (expected != "?" || codePoint == '?') ++mapped;
    const std::string actual = FromUtf8(Utf8Of(codePoint));
    if (actual == expected) continue;
    if (++mismatches <= kShownMismatches) {
      ADD_FAILURE() << "U+" << std::hex << codePoint << ": " << ::testing::PrintToString(actual)
                    << ", glibc " << ::testing::PrintToString(expected);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(mapped, 9000u);  // the converter was really there
}

TEST(CodePage932AgainstIconv, DecodesEveryOneAndTwoByteTextAsGlibc) {
  Iconv converter("UTF-8", "CP932");
  ASSERT_TRUE(converter.IsOpen());
  int mismatches = 0;
  std::size_t pairs = 0;
  const auto check = [&](const std::string& sjis) {
    const std::string expected = IconvToUtf8(converter, sjis);
    const std::string actual = ToUtf8(sjis);
    if (sjis.size() == 2 && expected.find("\xEF\xBF\xBD") == std::string::npos &&
        static_cast<unsigned char>(sjis[0]) >= 0x80) {
      ++pairs;
    }
    if (actual == expected || ++mismatches > kShownMismatches) return;
    ADD_FAILURE() << ::testing::PrintToString(sjis) << ": " << ::testing::PrintToString(actual)
                  << ", glibc " << ::testing::PrintToString(expected);
  };
  for (int first = 0; first < 256; ++first) {
    check(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      check(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(pairs, 7000u);  // two-byte characters, not replacement characters
}

// Longer texts: every valid pair in one text, and random mixes of lead, trail, single and
// invalid bytes, so that a broken pair's second byte starting afresh is met in every position.
TEST(CodePage932AgainstIconv, DecodesLongerTextsAsGlibc) {
  Iconv converter("UTF-8", "CP932");
  ASSERT_TRUE(converter.IsOpen());
  std::string everyPair;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      everyPair += static_cast<char>(lead);
      everyPair += static_cast<char>(trail);
    }
  }
  EXPECT_EQ(ToUtf8(everyPair), IconvToUtf8(converter, everyPair));

  const std::vector<unsigned char> bytes = {
      0x00, 0x0A, 0x22, 0x2C, 0x3F, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x85, 0x88, 0x9F,
      0xA0, 0xA1, 0xB1, 0xDF, 0xE0, 0xEA, 0xED, 0xEF, 0xF0, 0xF9, 0xFA, 0xFC, 0xFD, 0xFE, 0xFF};
  std::mt19937 random(932);
  std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
  std::uniform_int_distribution<std::size_t> length(1, 24);
  int mismatches = 0;
  for (int round = 0; round < 20000 && mismatches < kShownMismatches; ++round) {
    std::string text(length(random), '\0');
    for (char& byte : text) byte = static_cast<char>(bytes[pick(random)]);
    const std::string expected = IconvToUtf8(converter, text);
    const std::string actual = ToUtf8(text);
    if (actual == expected) continue;
    ++mismatches;
    ADD_FAILURE() << ::testing::PrintToString(text) << ": " << ::testing::PrintToString(actual)
                  << ", glibc " << ::testing::PrintToString(expected);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tovanel
