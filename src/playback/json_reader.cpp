/*
 * Parses JSON text into a JsonValue tree by recursive descent, and quotes plain text as JSON
 * strings. Reader walks the text with one shared cursor: read_value picks a method by the first
 * character, and arrays and objects call it again one level deeper. A false return travels up
 * through every caller to document, which then drops the partly built tree. Because failure ends
 * the whole parse, no method restores the cursor.
 */
#include "playback/json_reader.h"

#include <charconv>
#include <cstdint>

namespace veld {

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
// Being noexcept lets the items and members vectors move their elements when they grow, instead of
// copying whole subtrees.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

namespace {

// Bounds the recursion, and with it the stack that hostile or broken nesting could use. The
// outermost value has depth 0, and depth 64 still passes.
constexpr int max_depth = 64;

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    JsonValue value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_space();
    // Anything but white space after the value makes the text invalid, so "1 2" gives no value.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

private:
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool literal(std::string_view word) {
    // Near the end substr returns a shorter piece, which simply compares unequal. What follows the
    // word is not checked here: in "truex" the caller stops at the x.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool read_value(JsonValue& out, int depth) {
    if (depth > max_depth) return false;
    skip_space();
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return read_object(out, depth);
      case '[': return read_array(out, depth);
      // read_string appends, so it relies on the fresh, empty value that each caller passes in.
      case '"': out.type = JsonValue::Type::String; return read_string(out.string);
      case 't': out.type = JsonValue::Type::Bool; out.boolean = true; return literal("true");
      case 'f': out.type = JsonValue::Type::Bool; out.boolean = false; return literal("false");
      case 'n': out.type = JsonValue::Type::Null; return literal("null");
      // Any other character lands here too and fails in read_number for want of a digit.
      default: return read_number(out);
    }
  }

  bool read_object(JsonValue& out, int depth) {
    out.type = JsonValue::Type::Object;
    ++pos_;
    skip_space();
    // The empty object is settled before the loop, because the loop insists on a key. For the same
    // reason a trailing comma, as in {"a":1,}, is refused.
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_space();
      std::string key;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !read_string(key)) return false;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return false;
      ++pos_;
      JsonValue value;
      if (!read_value(value, depth + 1)) return false;
      // Duplicate keys are all kept, in text order; find then returns the first.
      out.members.emplace_back(std::move(key), std::move(value));
      skip_space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] != '}') return false;
      ++pos_;
      return true;
    }
  }

  bool read_array(JsonValue& out, int depth) {
    out.type = JsonValue::Type::Array;
    ++pos_;
    skip_space();
    // As with objects, "]" is accepted only here or after a value, so "[1,]" fails in read_value.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      JsonValue value;
      if (!read_value(value, depth + 1)) return false;
      out.items.push_back(std::move(value));
      skip_space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] != ']') return false;
      ++pos_;
      return true;
    }
  }

  bool read_hex4(std::uint32_t& code) {
    // Checked once for all four digits, so the loop can index without a test of its own.
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      // Each digit shifts the earlier ones up four bits: "00e9" ends as 0xE9.
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which read_string ensures. 0xE9
  // takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool read_string(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // JSON requires control characters to be escaped. Without the cast, UTF-8 bytes from 0x80 up
      // would be negative where char is signed, and would be refused here.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      switch (text_[pos_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!read_hex4(code)) return false;
          // Characters above U+FFFF are escaped as two halves, so a high half must be followed at
          // once by an escaped low half.
          if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
          }
          append_utf8(out, code);
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Scans the extent of the number first and converts it afterwards. The scan demands digits
  // before and after a point and in an exponent, so "1." and "1e" fail, as do "inf" and "nan",
  // which from_chars alone would take.
  bool read_number(JsonValue& out) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      const std::size_t fraction = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ == fraction) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      const std::size_t exponent = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ == exponent) return false;
    }
    out.type = JsonValue::Type::Number;
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, out.number);
    // A number outside the range of double, such as 1e999, reports an error and makes the whole
    // text invalid.
    return error == std::errc{} && end == text_.data() + pos_;
  }

  // Only a view: the text must outlive the Reader, but not the resulting tree, whose strings are
  // copies.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The pointer refers into this value's own members, so it holds only while they stay unchanged and
// alive.
const JsonValue* JsonValue::find(std::string_view key) const {
  if (type != Type::Object) return nullptr;
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) { return Reader(text).document(); }

std::string json_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace veld
