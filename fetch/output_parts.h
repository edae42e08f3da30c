// What the output formats share: value cleaning and the coordinates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "fetch/output_file.h"
#include "fetch/store_chain.h"
#include "fetch/store_output.h"

namespace tovanel {

// The value without NUL bytes, which break every reader of the file.
std::string WithoutNul(std::string_view value);

// A latitude or longitude value (Shift_JIS) as a number: the whole trimmed text a decimal number,
// finite and within ±limit (90 or 180).
std::optional<double> ParseCoordinate(std::string_view value, double limit);
inline constexpr double kLatitudeLimit = 90.0;
inline constexpr double kLongitudeLimit = 180.0;

// Each format's writer.
std::unique_ptr<StoreOutput> MakeCsvOutput(OutputFormat format);
std::unique_ptr<StoreOutput> MakeXlsxOutput(StoreChain chain);
std::unique_ptr<StoreOutput> MakeGeoJsonOutput(StoreChain chain);

}  // namespace tovanel
