// UTF-8 <-> code page 932 through tables read off glibc's "CP932" converter, so that every
// system writes and reads the bytes the program has always written on Linux, iconv or not.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/codepage.h"

namespace tovanel {
namespace {

// Written by scripts/generate-cp932-table.py: kNone, the encoding pages, the decoding rows.
#include "common/cp932_table.inc"

constexpr unsigned kTrailCount = kTrailLast - kTrailFirst + 1;

// Code page 932 code of every BMP code point: below 0x100 one byte, else lead << 8 | trail;
// kNone when the code page lacks the character. Spread out from the pages once, so that a long
// page costs one look-up per character.
const std::vector<std::uint16_t>& EncodeTable() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> codes(0x10000);
    for (std::uint32_t codePoint = 0; codePoint < codes.size(); ++codePoint) {
      codes[codePoint] = kEncodePages[kEncodePageOf[codePoint >> 8] * 256u + (codePoint & 0xFF)];
    }
    return codes;
  }();
  return table;
}

// Code point of a lead byte and the byte after it, kNone when the pair is no character.
std::uint16_t PairCodePoint(unsigned char lead, unsigned char trail) {
  if (trail < kTrailFirst || trail > kTrailLast) return kNone;
  return kPairCodePoints[(kLeadRow[lead] - 1u) * kTrailCount + (trail - kTrailFirst)];
}

// Appends a BMP code point as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsWordByte(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte == '_';
}

bool IsStructureByte(unsigned char byte) {
  return byte <= 0x20 || byte == '"' || byte == ',';
}

// Whether no character from U+0080 on converts to a blank, a double quote or a comma in any of
// its bytes, or to a first byte that could continue a key (a letter, a digit, "_"). "?" for an
// unmapped character passes. Checked on the table itself, so a table generated from another
// converter cannot break the cut of UTF-8 text unnoticed.
bool TableKeepsAsciiStructure() {
  static const bool keeps = [] {
    const auto& table = EncodeTable();
    for (std::uint32_t codePoint = 0x80; codePoint < 0x10000; ++codePoint) {
      const std::uint16_t code = table[codePoint];
      if (code == kNone) continue;
      const auto first = static_cast<unsigned char>(code < 0x100 ? code : code >> 8);
      const auto last = static_cast<unsigned char>(code & 0xFF);
      if (IsStructureByte(first) || IsStructureByte(last) || IsWordByte(first)) return false;
    }
    return true;
  }();
  return keeps;
}

// Writes the character's code page 932 bytes, or "?" when the code page lacks it.
char* PutCp932(char* out, std::uint32_t codePoint, const std::vector<std::uint16_t>& table) {
  const std::uint16_t code = codePoint < 0x10000 ? table[codePoint] : kNone;
  if (code == kNone) {
    *out++ = '?';
  } else if (code < 0x100) {
    *out++ = static_cast<char>(code);
  } else {
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return out;
}

// End of the run of bytes below 0x80 that starts at pos; eight bytes are tested at a time.
std::size_t AsciiRunEnd(const unsigned char* bytes, std::size_t pos, std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (pos + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
    pos += 8;
  }
  while (pos < size && bytes[pos] < 0x80) ++pos;
  return pos;
}

bool IsContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// A well-formed four-byte sequence (U+10000-U+10FFFF) at pos.
bool IsFourByteSequence(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (pos + 4 > text.size()) return false;
  const unsigned char lead = bytes[pos];
  if (lead < 0xF0 || lead > 0xF4) return false;
  if (!IsContinuation(bytes[pos + 1]) || !IsContinuation(bytes[pos + 2]) ||
      !IsContinuation(bytes[pos + 3])) {
    return false;
  }
  const std::uint32_t codePoint = (lead & 0x07u) << 18 | (bytes[pos + 1] & 0x3Fu) << 12 |
                                  (bytes[pos + 2] & 0x3Fu) << 6 | (bytes[pos + 3] & 0x3Fu);
  return codePoint >= 0x10000 && codePoint <= 0x10FFFF;
}

// End of the well-formed UTF-8 sequence that starts with the byte from 0x80 at pos, or pos when
// the sequence is malformed: overlong, a surrogate, past U+10FFFF or cut short.
std::size_t WellFormedSequenceEnd(const unsigned char* bytes, std::size_t pos, std::size_t size) {
  const unsigned char lead = bytes[pos];
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return pos;
  }
  if (pos + length > size || bytes[pos + 1] < low || bytes[pos + 1] > high) return pos;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(bytes[pos + k])) return pos;
  }
  return pos + length;
}

// Well-formed UTF-8, one sequence at a time.
[[maybe_unused]] bool IsWellFormedUtf8Bytes(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (bytes[pos] < 0x80) {
      pos = AsciiRunEnd(bytes, pos, size);
      continue;
    }
    const std::size_t end = WellFormedSequenceEnd(bytes, pos, size);
    if (end == pos) return false;
    pos = end;
  }
  return true;
}

#ifdef __SSE2__
// One bit per byte of a 64-byte block, for each class of byte the check needs.
struct BlockClasses {
  std::uint64_t continuation = 0;  // 0x80-0xBF
  std::uint64_t lead = 0;          // 0xC2-0xF4: a continuation byte follows
  std::uint64_t lead3 = 0;         // 0xE0-0xF4: a second one follows
  std::uint64_t lead4 = 0;         // 0xF0-0xF4: a third one follows
  std::uint64_t never = 0;         // 0xC0, 0xC1, 0xF5-0xFF
  std::uint64_t e0 = 0, ed = 0, f0 = 0, f4 = 0;
  std::uint64_t fromA0 = 0;  // 0xA0-0xBF among the continuation bytes
  std::uint64_t from90 = 0;  // 0x90-0xBF among them
};

inline std::uint64_t Bits(__m128i mask, int part) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(mask)))
         << (16 * part);
}

// Every class of the 64 bytes; compared as signed bytes, so 0x80 is -128 and 0xFF is -1.
BlockClasses Classify(const __m128i (&parts)[4]) {
  BlockClasses c;
  const auto in = [](__m128i x, int low, int high) {  // low <= x <= high
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  const auto is = [](__m128i x, int value) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(value)));
  };
  for (int part = 0; part < 4; ++part) {
    const __m128i x = parts[part];
    c.continuation |= Bits(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)), part);
    c.lead |= Bits(in(x, -62, -12), part);
    c.lead3 |= Bits(in(x, -32, -12), part);
    c.lead4 |= Bits(in(x, -16, -12), part);
    c.never |= Bits(_mm_or_si128(in(x, -64, -63), in(x, -11, -1)), part);
    c.e0 |= Bits(is(x, -32), part);
    c.ed |= Bits(is(x, -19), part);
    c.f0 |= Bits(is(x, -16), part);
    c.f4 |= Bits(is(x, -12), part);
    c.fromA0 |= Bits(in(x, -96, -65), part);
    c.from90 |= Bits(in(x, -112, -65), part);
  }
  return c;
}

// The errors of a block that Classify has taken apart, given the block before it.
std::uint64_t BlockErrors(const BlockClasses& c, const BlockClasses& previous) {
  const std::uint64_t wanted = (c.lead << 1 | previous.lead >> 63) |
                               (c.lead3 << 2 | previous.lead3 >> 62) |
                               (c.lead4 << 3 | previous.lead4 >> 61);
  const std::uint64_t afterE0 = c.e0 << 1 | previous.e0 >> 63;
  const std::uint64_t afterEd = c.ed << 1 | previous.ed >> 63;
  const std::uint64_t afterF0 = c.f0 << 1 | previous.f0 >> 63;
  const std::uint64_t afterF4 = c.f4 << 1 | previous.f4 >> 63;
  return (wanted ^ c.continuation) | c.never | (afterE0 & ~c.fromA0) | (afterEd & c.fromA0) |
         (afterF0 & ~c.from90) | (afterF4 & c.from90);
}

// Well-formed UTF-8, 64 bytes at a time: every continuation byte stands where a lead byte asks
// for one and nowhere else, no byte is one that never occurs, and the byte after 0xE0, 0xED,
// 0xF0 and 0xF4 keeps out overlong forms, surrogates and code points past U+10FFFF. A block of
// ASCII, two- and three-byte sequences without 0xE0 and 0xED, which is all that Japanese text
// holds, takes five compares per 16 bytes; any other block is taken apart in full.
bool IsWellFormedUtf8Blocks(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  BlockClasses previous;
  bool previousInFull = false;  // whether previous holds the rare classes too
  std::uint64_t errors = 0;
  alignas(16) unsigned char tail[64];
  for (std::size_t pos = 0; pos < size; pos += 64) {
    const unsigned char* block = bytes + pos;
    if (size - pos < 64) {
      std::memset(tail, 0, sizeof tail);  // NULs are ASCII: a sequence cut short shows
      std::memcpy(tail, block, size - pos);
      block = tail;
    }
    __m128i parts[4];
    std::uint64_t high = 0, above65 = 0, above63 = 0, above33 = 0;
    __m128i rare = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      parts[part] = x;
      high |= Bits(x, part);
      above65 |= Bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-65)), part);
      above63 |= Bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-63)), part);
      above33 |= Bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-33)), part);
      // 0xE0, 0xED and 0xF0-0xFF (0xF0 and up is where the unsigned maximum with 0xF0 is x).
      rare = _mm_or_si128(rare, _mm_cmpeq_epi8(x, _mm_set1_epi8(-32)));
      rare = _mm_or_si128(rare, _mm_cmpeq_epi8(x, _mm_set1_epi8(-19)));
      rare = _mm_or_si128(rare, _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(-16)), x));
    }
    const std::uint64_t c0c1 = high & above65 & ~above63;
    const bool rareLeadBefore =
        previousInFull &&
        ((previous.lead4 | previous.e0 | previous.ed | previous.f0 | previous.f4) >> 61) != 0;
    if (c0c1 == 0 && _mm_movemask_epi8(rare) == 0 && !rareLeadBefore) {
      BlockClasses c;
      c.continuation = high & ~above65;
      c.lead = high & above63;
      c.lead3 = high & above33;
      errors |= (c.lead << 1 | previous.lead >> 63 | c.lead3 << 2 | previous.lead3 >> 62) ^
                c.continuation;
      previous = c;
      previousInFull = false;
      continue;
    }
    const BlockClasses c = Classify(parts);
    errors |= BlockErrors(c, previous);
    previous = c;
    previousInFull = true;
  }
  const std::uint64_t stillWanted =
      (previous.lead >> 63) | (previous.lead3 >> 62) | (previous.lead4 >> 61);
  return errors == 0 && stillWanted == 0;
}
#endif

}  // namespace

bool KeepsAsciiStructure(std::string_view utf8) {
  if (!TableKeepsAsciiStructure()) return false;
#ifdef __SSE2__
  return IsWellFormedUtf8Blocks(utf8);
#else
  return IsWellFormedUtf8Bytes(utf8);
#endif
}

std::string FromUtf8(std::string_view text) {
  const auto& table = EncodeTable();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // No character takes more bytes in code page 932 than in UTF-8, so the text's size is enough.
  std::string out(size, '\0');
  char* next = out.data();
  std::size_t pos = 0;
  while (pos < size) {
    if (bytes[pos] < 0x80) {
      const std::size_t runEnd = AsciiRunEnd(bytes, pos, size);
      std::memcpy(next, bytes + pos, runEnd - pos);
      next += runEnd - pos;
      pos = runEnd;
      continue;
    }
    const unsigned char first = bytes[pos];
    // Most Japanese text is three-byte sequences opened by 0xE0-0xEF: straight to the table.
    if ((first & 0xF0) == 0xE0 && pos + 2 < size && (bytes[pos + 1] & 0xC0) == 0x80 &&
        (bytes[pos + 2] & 0xC0) == 0x80) {
      next = PutCp932(
          next, (first & 0x0Fu) << 12 | (bytes[pos + 1] & 0x3Fu) << 6 | (bytes[pos + 2] & 0x3Fu),
          table);
      pos += 3;
      continue;
    }
    if (IsFourByteSequence(text, pos)) {
      *next++ = '?';  // an emoji and the like: code page 932 has no such character
      pos += 4;
      continue;
    }
    const unsigned char lead = bytes[pos];
    const std::size_t length = (lead & 0x20) ? 3 : 2;
    std::uint32_t codePoint = length == 2 ? (lead & 0x1Fu) : (lead & 0x0Fu);
    std::size_t taken = 1;
    while (taken < length && pos + taken < size && IsContinuation(bytes[pos + taken])) {
      codePoint = codePoint << 6 | (bytes[pos + taken] & 0x3Fu);
      ++taken;
    }
    // A malformed sequence is one "?"; the byte that broke it begins the next character, so a
    // comma or a quote right after a stray byte still separates items.
    if (taken == length) {
      next = PutCp932(next, codePoint, table);
    } else {
      *next++ = '?';
    }
    pos += taken;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

std::string ToUtf8(std::string_view sjis) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t size = sjis.size();
  std::string out;
  out.reserve(size * 3 / 2 + 4);
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned char byte = bytes[pos];
    std::uint16_t codePoint = kByteCodePoints[byte];
    std::size_t taken = 1;
    if (kLeadRow[byte] != 0 && pos + 1 < size) {
      codePoint = PairCodePoint(byte, bytes[pos + 1]);
      if (codePoint != kNone) taken = 2;
    }
    // A byte that begins no character shows as a replacement character; the next byte, a
    // broken pair's second one too, starts afresh.
    AppendUtf8(out, codePoint == kNone ? 0xFFFDu : codePoint);
    pos += taken;
  }
  return out;
}

}  // namespace tovanel
