// The output formats as the window and the batch command name them.
#include <gtest/gtest.h>

#include "fetch/output_format.h"

namespace tovanel {
namespace {

// One table drives every accessor. Its order must match AllOutputFormats, and each name must parse
// back to its own format.
TEST(OutputFormat, NamesExtensionsAndFileTypesOfEachFormat) {
  struct Case {
    OutputFormat format;
    std::string_view name, extension, label;
  };
  const std::vector<Case> cases = {
      {OutputFormat::ShiftJisCsv, "sjis-csv", ".csv", "CSVファイル Shift_JIS (*.csv)"},
      {OutputFormat::Utf8Csv, "utf8-csv", ".csv", "CSVファイル UTF-8 (*.csv)"},
      {OutputFormat::Xlsx, "xlsx", ".xlsx", "Excelブック (*.xlsx)"},
      {OutputFormat::GeoJson, "geojson", ".geojson", "GeoJSON (*.geojson)"},
  };
  // Sizes must match first, so that indexing AllOutputFormats()[i] stays in range.
  ASSERT_EQ(AllOutputFormats().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(AllOutputFormats()[i], c.format) << "the dialog lists the default first";
    EXPECT_EQ(OutputFormatName(c.format), c.name);
    EXPECT_EQ(OutputExtension(c.format), c.extension);
    EXPECT_EQ(OutputFileTypeLabel(c.format), c.label);
    const auto parsed = ParseOutputFormat(c.name);
    ASSERT_TRUE(parsed.Ok()) << c.name;
    EXPECT_EQ(parsed.Value(), c.format);
  }
}

// Letter case is ignored, but otherwise the match is exact: a trailing blank, a bare prefix such
// as "sjis", or an extra letter is refused. Every refusal lists the four accepted names.
TEST(OutputFormat, ParsesNamesInAnyLetterCaseAndRefusesOthers) {
  EXPECT_EQ(ParseOutputFormat("XLSX").Value(), OutputFormat::Xlsx);
  EXPECT_EQ(ParseOutputFormat("Utf8-CSV").Value(), OutputFormat::Utf8Csv);
  EXPECT_EQ(ParseOutputFormat("GeoJSON").Value(), OutputFormat::GeoJson);
  for (std::string_view bad : {"", "csv", "sjis", "xlsx ", "json", "utf8-csvx"}) {
    const auto parsed = ParseOutputFormat(bad);
    ASSERT_FALSE(parsed.Ok()) << bad;
    EXPECT_NE(parsed.Message().find("sjis-csv、utf8-csv、xlsx、geojson"), std::string::npos);
  }
}

// Only the last extension of the last path part counts, with case ignored. So
// "folder.xlsx/out.csv" and "out.xlsx.csv" are CSV, and "-" or no extension also falls back to the
// Shift_JIS CSV.
TEST(OutputFormat, ThePathsExtensionPicksTheFormat) {
  struct Case {
    std::string path;
    OutputFormat expected;
  };
  const std::vector<Case> cases = {
      {"stores.xlsx", OutputFormat::Xlsx},
      {"/tmp/店舗.XLSX", OutputFormat::Xlsx},
      {"out.geojson", OutputFormat::GeoJson},
      {"out.GeoJson", OutputFormat::GeoJson},
      {"out.csv", OutputFormat::ShiftJisCsv},
      {"out.json", OutputFormat::ShiftJisCsv},
      {"out", OutputFormat::ShiftJisCsv},
      {"-", OutputFormat::ShiftJisCsv},
      {"folder.xlsx/out.csv", OutputFormat::ShiftJisCsv},
      {"out.xlsx.csv", OutputFormat::ShiftJisCsv},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputFormatForPath(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace tovanel
