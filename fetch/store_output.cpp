/*
 * Holds helpers shared by the output writers, plus the factory that picks a writer by format. The
 * GeoJSON and workbook formats get a writer that also takes the chain; all CSV variants share one
 * writer chosen by format alone.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/text.h"
#include "fetch/output_parts.h"

namespace tovanel {

// Removes every NUL byte, wherever it is in the value.
std::string WithoutNul(std::string_view value) {
  std::string clean(value);
  std::erase(clean, '\0');
  return clean;
}

// Trims the value, then requires the whole rest to be a finite number no larger than limit in
// magnitude. For example, " 35.5 " with limit 90 gives 35.5, while "91", "abc" and empty text give
// nullopt.
std::optional<double> ParseCoordinate(std::string_view value, double limit) {
  const std::string_view text = TrimmedView(value);
  if (text.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(number) || std::fabs(number) > limit) return std::nullopt;
  return number;
}

std::unique_ptr<StoreOutput> MakeStoreOutput(OutputFormat format, StoreChain chain) {
  switch (format) {
    case OutputFormat::Xlsx:
      return MakeXlsxOutput(chain);
    case OutputFormat::GeoJson:
      return MakeGeoJsonOutput(chain);
    case OutputFormat::ShiftJisCsv:
    case OutputFormat::Utf8Csv:
    case OutputFormat::Utf8CsvText:
      break;
  }
  // The three CSV formats, and any other value, end here.
  return MakeCsvOutput(format);
}

}  // namespace tovanel
