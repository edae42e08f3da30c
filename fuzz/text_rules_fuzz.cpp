// The text rules on any bytes: no fault, whole code page 932 out of the UTF-8 encoder, and a CSV
// line that reads back to the values it was built from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fetch/csv_output.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::IsWholeCodePage932;
using tovanel::fuzzing::Require;

// A reader of its own for one CSV line of quoted fields, so the check does not share the
// writer's mistakes: every field in double quotes, "" inside for one quote, CR LF at the end.
std::optional<std::vector<std::string>> ReadQuotedCsvLine(std::string_view line) {
  // Only a line that ends in CR LF is read, and the pair is dropped before the fields are parsed.
  // So "\"a\",\"b\"\"c\"\r\n" gives {"a", "b\"c"}, and a bare "\r\n" gives no field at all.
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return std::nullopt;
  line.remove_suffix(2);
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Each field must open with a quote, so an unquoted byte makes the whole line unreadable, even
    // a space after a comma.
    if (line[pos] != '"') return std::nullopt;
    ++pos;
    std::string field;
    for (;;) {
      if (pos >= line.size()) return std::nullopt;  // no closing quote
      // Any byte but a quote is taken as it is. A quote followed by another quote is one literal
      // quote, and a lone quote closes the field.
      if (line[pos] != '"') {
        field += line[pos++];
      } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
        field += '"';
        pos += 2;
      } else {
        ++pos;
        break;
      }
    }
    fields.push_back(std::move(field));
    if (pos == line.size()) break;
    // After a field only a comma may follow, and it may not be the last byte. A trailing comma
    // would stand for an unquoted empty field, which this reader refuses.
    if (line[pos] != ',' || pos + 1 == line.size()) return std::nullopt;
    ++pos;
  }
  return fields;
}

// A sequence is accepted by its lead byte's range and by each following byte having the 10xxxxxx
// form. Lead bytes 0x80 to 0xC1 and 0xF5 up are refused outright, and a sequence cut off by the
// end of the text fails.
bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char lead = bytes[pos];
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      return false;
    }
    if (pos + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((bytes[pos + i] & 0xC0) != 0x80) return false;
    }
    pos += length;
  }
  return true;
}

// Bytes 0x00 through 0x20 count as blank, so control bytes trim like spaces. The unsigned cast
// keeps bytes from 0x80 up from counting as blank where char is signed.
bool IsBlank(char byte) {
  return static_cast<unsigned char>(byte) <= 0x20;
}

// Whatever bytes come in, FromUtf8 must leave only whole code page 932 characters and ToUtf8 only
// valid UTF-8.
void CheckEncoders(std::string_view text) {
  Require(IsWholeCodePage932(tovanel::FromUtf8(text)), "FromUtf8 cut a character in two");
  Require(IsValidUtf8(tovanel::ToUtf8(text)), "ToUtf8 gave bytes that are not UTF-8");
}

void CheckTrimming(std::string_view text) {
  const std::string trimmed = tovanel::TrimBlanks(text);
  Require(trimmed == tovanel::TrimmedView(text), "TrimBlanks and TrimmedView differ");
  Require(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())),
          "TrimBlanks left a blank at an end");
  // The trimmed text must stand in the input as one unbroken run, so trimming may only drop bytes
  // at the ends. An empty result is found at position 0 and always passes.
  Require(text.find(trimmed) != std::string_view::npos, "TrimBlanks changed the inner bytes");
}

// FindText's result is read as one-based, with 0 for no match. For "abc" in "xyabc", position 3
// points at index 2.
void CheckSearch(std::string_view text, std::string_view part) {
  const std::size_t position = tovanel::FindText(text, part);
  if (position > 0) {
    Require(position <= text.size() && text.substr(position - 1, part.size()) == part,
            "FindText points where the part is not");
  }
  // Searching for an empty part must return, and must leave the text as it was.
  Require(tovanel::ReplaceAll(text, "", part) == text, "ReplaceAll with nothing to find changed");
  // This call is run only to catch faults; its result is not checked.
  tovanel::ReplaceAll(text, part, "x");
}

// BytesAt is compared with a one-based, inclusive range. In "abcdef", 2 to 4 gives "bcd" and 5 to
// 120 gives "ef", since substr stops at the end. A from of 7, or a to below from, gives nothing.
void CheckCutting(std::string_view text, std::size_t from, std::size_t to) {
  const std::string_view bytes = tovanel::BytesAt(text, from, to);
  const std::string_view expected =
      from > text.size() || to < from ? std::string_view() : text.substr(from - 1, to - from + 1);
  Require(bytes == expected, "BytesAt gave other bytes");

  std::string line(text);
  // The input goes to SplitItems as a std::string of its own; the items and both kinds of value
  // are only run to catch faults.
  for (const std::string_view item : tovanel::SplitItems(line)) {
    tovanel::ItemValue(item, tovanel::ValueAs::Text);
    tovanel::ItemValue(item, tovanel::ValueAs::Mark);
  }
  tovanel::StripTags(text);
  tovanel::NormalizeWidth(text);
}

// Pages reach the tag and width rules as whole Shift_JIS, and they must keep it whole.
void CheckCleaning(std::string_view utf8) {
  // The raw input is first turned into Shift_JIS, since pages reach these rules in that form and
  // not as arbitrary bytes.
  const std::string text = tovanel::FromUtf8(utf8);
  const std::string stripped = tovanel::StripTags(text);
  // A '<' with a '>' anywhere after it counts as a tag left whole. A lone '<', or a '>' before any
  // '<', is allowed.
  const std::size_t open = stripped.find('<');
  Require(open == std::string::npos || stripped.find('>', open) == std::string::npos,
          "StripTags left a whole tag");
  Require(IsWholeCodePage932(stripped), "StripTags cut a character in two");
  Require(IsWholeCodePage932(tovanel::NormalizeWidth(text)), "NormalizeWidth cut a character");
}

// The values as the CSV may carry them: a NUL byte breaks readers, so a writer may drop it.
std::vector<std::string> WithoutNul(std::vector<std::string> values) {
  for (std::string& value : values) std::erase(value, '\0');
  return values;
}

void CheckCsvLine(FuzzedDataProvider& input) {
  // Between 0 and 30 values, each up to 64 bytes, are drawn from what the provider has left.
  std::vector<std::string> values(input.ConsumeIntegralInRange<std::size_t>(0, 30));
  for (std::string& value : values) value = input.ConsumeRandomLengthString(64);
  const std::optional<std::vector<std::string>> readBack =
      ReadQuotedCsvLine(tovanel::BuildCsvLine(values));
  Require(readBack.has_value(), "BuildCsvLine gave a line that does not read as CSV");
  // The values read back must equal the values given, either exactly or with every NUL byte
  // dropped.
  Require(*readBack == values || *readBack == WithoutNul(values),
          "a CSV line read back to other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input goes to the whole-text checks first. The provider then draws from the same
  // bytes for the cut, the search part and the CSV values.
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  CheckEncoders(whole);
  CheckTrimming(whole);
  CheckCleaning(whole);

  FuzzedDataProvider input(data, size);
  // from starts at 1 because BytesAt positions are one-based. to may be 0 or fall below from, and
  // either must give nothing.
  const auto from = input.ConsumeIntegralInRange<std::size_t>(1, 80);
  const auto to = input.ConsumeIntegralInRange<std::size_t>(0, 120);
  CheckCutting(whole, from, to);
  CheckSearch(whole, input.ConsumeRandomLengthString(16));
  CheckCsvLine(input);
  return 0;
}
