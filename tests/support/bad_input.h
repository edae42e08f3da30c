// Answers no site would give, for the tests that feed them to a collector: random bytes and one
// line of many megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tovanel::testing {

// Bytes that are neither a list nor a page: commas, quotes, line breaks and high bytes. The same
// number gives the same bytes.
inline std::string RandomBytes(std::uint32_t number, std::size_t size = 64 * 1024) {
  std::mt19937 random(number);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The size of one line that no page of a real site comes near.
inline constexpr std::size_t kHugeLineBytes = 20 * 1024 * 1024;

// head, then piece repeated until the text holds at least size bytes, then tail.
inline std::string RepeatedLine(std::string head, std::string_view piece, std::string_view tail,
                                std::size_t size = kHugeLineBytes) {
  while (head.size() < size) head += piece;
  head += tail;
  return head;
}

}  // namespace tovanel::testing
