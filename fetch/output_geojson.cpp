// GeoJSON (RFC 7946): a FeatureCollection streamed one Feature per store row, closed at the end.
#include <charconv>
#include <cstdio>

#include "common/text.h"
#include "fetch/output_parts.h"

namespace tovanel {
namespace {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double: always a valid JSON number.
void AppendJsonNumber(std::string& out, double number) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// "マクドナルド", "モスバーガー" or "ケンタッキー": the chain label without its "店舗".
std::string ChainName(StoreChain chain) {
  constexpr std::string_view kSuffix = "店舗";
  std::string_view label = ChainLabel(chain);
  if (label.ends_with(kSuffix)) label.remove_suffix(kSuffix.size());
  return std::string(label);
}

class GeoJsonStoreOutput final : public StoreOutput {
 public:
  explicit GeoJsonStoreOutput(StoreChain chain)
      : chainName_(ChainName(chain)),
        latitude_(ColumnOf(chain, ColumnRole::Latitude)),
        longitude_(ColumnOf(chain, ColumnRole::Longitude)) {}

  Result<void> Open(const std::filesystem::path& path) override {
    // Set even when creation fails; Close then sees file_.Failed() and writes no closing text.
    opened_ = true;
    return file_.Open(path);
  }

  void WriteRow(const std::vector<std::string>& sjisValues) override {
    WriteRowWithNote(sjisValues, RowNote{});
  }

  void WriteRowWithNote(const std::vector<std::string>& sjisValues, const RowNote& note) override {
    // The first row is the header: its titles become the UTF-8 property keys, and no feature is
    // written for it.
    if (!headerSeen_) {
      headerSeen_ = true;
      for (const std::string& title : sjisValues) keys_.push_back(ToUtf8(WithoutNul(title)));
      return;
    }
    // The opening text goes before the first feature and a comma before each later one, so
    // features stay separated without a trailing comma; featuresWritten_ counts only features the
    // file accepted.
    std::string feature = featuresWritten_ == 0 ? std::string(kCollectionStart) + "\n" : ",\n";
    AppendFeature(feature, sjisValues, note);
    if (file_.Write(feature)) ++featuresWritten_;
  }

  Result<void> Close(const RunFigures&) override {
    // A second Close returns the first result without writing the closing brackets again.
    if (closed_) return closeResult_;
    closed_ = true;
    if (opened_ && !file_.Failed()) {
      (void)file_.Write(featuresWritten_ == 0 ? std::string(kCollectionStart) + "]}\n"
                                              : std::string("\n]}\n"));
    }
    closeResult_ = file_.Commit();
    return closeResult_;
  }

  void Discard() override {
    // Marked closed so a later Close returns at once instead of writing to the discarded file.
    closed_ = true;
    file_.Discard();
  }

  bool Failed() const override { return file_.Failed(); }

 private:
  static constexpr std::string_view kCollectionStart =
      R"({"type":"FeatureCollection","features":[)";

  void AppendFeature(std::string& out, const std::vector<std::string>& values,
                     const RowNote& note) const {
    out += R"({"type":"Feature","geometry":)";
    AppendGeometry(out, values);
    out += R"(,"properties":{)";
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A value beyond the header's columns gets a made-up key: the fourth value under three
      // titles is keyed "列4".
      AppendJsonString(out, i < keys_.size() ? keys_[i] : "列" + std::to_string(i + 1));
      out += ':';
      AppendJsonString(out, ToUtf8(WithoutNul(values[i])));
      out += ',';
    }
    // Note properties are already UTF-8 and are only stripped of NUL. The fixed "chain" property
    // always comes last, which lets each earlier property end with a comma.
    for (const auto& [name, value] : note.properties) {
      AppendJsonString(out, WithoutNul(name));
      out += ':';
      AppendJsonString(out, WithoutNul(value));
      out += ',';
    }
    out += R"("chain":)";
    AppendJsonString(out, chainName_);
    out += "}}";
  }

  void AppendGeometry(std::string& out, const std::vector<std::string>& values) const {
    // A missing coordinate column reads as empty, which ParseCoordinate rejects.
    const auto valueAt = [&values](std::size_t column) -> std::string_view {
      return column < values.size() ? std::string_view(values[column]) : "";
    };
    const auto latitude = ParseCoordinate(valueAt(latitude_), kLatitudeLimit);
    const auto longitude = ParseCoordinate(valueAt(longitude_), kLongitudeLimit);
    // Without both coordinates the feature keeps its properties with a null geometry, which RFC
    // 7946 allows.
    if (!latitude || !longitude) {
      out += "null";
      return;
    }
    out += R"({"type":"Point","coordinates":[)";
    // GeoJSON positions are longitude first, then latitude.
    AppendJsonNumber(out, *longitude);
    out += ',';
    AppendJsonNumber(out, *latitude);
    out += "]}";
  }

  const std::string chainName_;
  const std::size_t latitude_;
  const std::size_t longitude_;
  std::vector<std::string> keys_;  // UTF-8 header titles
  bool headerSeen_ = false;
  bool opened_ = false;
  bool closed_ = false;
  int featuresWritten_ = 0;
  Result<void> closeResult_;
  OutputFile file_;
};

}  // namespace

std::unique_ptr<StoreOutput> MakeGeoJsonOutput(StoreChain chain) {
  return std::make_unique<GeoJsonStoreOutput>(chain);
}

}  // namespace tovanel
