// A small reader of JSON text, for the player's replies and events: one value
// per line, read whole into a tree. Invalid text gives no value, never a
// partial one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veld {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0.0;
  std::string string;  // UTF-8, escapes resolved
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in text order

  // Made where the type is complete: a pair holding this type must not be
  // instantiated inside its own definition.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  // The first member named `key`; null when absent or not an object.
  const JsonValue* find(std::string_view key) const;
  const std::string* as_string() const { return type == Type::String ? &string : nullptr; }
  std::optional<double> as_number() const {
    return type == Type::Number ? std::optional<double>(number) : std::nullopt;
  }
  std::optional<bool> as_bool() const { return type == Type::Bool ? std::optional<bool>(boolean) : std::nullopt; }
};

// The one value `text` holds, white space around it allowed. Nesting deeper
// than 64 levels counts as invalid.
std::optional<JsonValue> parse_json(std::string_view text);

// `text` as a JSON string literal, quotes included.
std::string json_quoted(std::string_view text);

}  // namespace veld
