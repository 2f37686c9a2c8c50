// Json.h
// Writing JSON: strings escaped (bytes that are not UTF-8 are read as Latin-1, which old PGN files
// use), and objects built member by member on one line, as JSON Lines wants them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmarix {

// The text as UTF-8: valid sequences as they are, every other byte read as a Latin-1 character.
std::string ToUtf8(std::string_view text);

// The text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// A number with the given decimals, or null.
std::string JsonNumber(std::optional<double> value, int decimals);

class JsonObject {
  public:
    JsonObject& Add(std::string_view key, std::string_view text);
    JsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    JsonObject& Add(std::string_view key, std::int64_t number);
    JsonObject& Add(std::string_view key, int number) { return Add(key, static_cast<std::int64_t>(number)); }
    JsonObject& Add(std::string_view key, std::uint64_t number);
    JsonObject& Add(std::string_view key, bool value);
    // A member whose value is JSON already (a number written with JsonNumber, an array, an object).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    // The object, "{...}".
    std::string Text() const { return text_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

}  // namespace kelmarix
