/*
 * A recursive-descent JSON reader for report lines. JsonReader moves an index `at` through the
 * text, and each value() call skips leading white space and consumes exactly one value, nesting
 * for arrays and objects. jsonParse then allows nothing but white space after that value. On any
 * failure it resets the output to null. operator[] looks members up in order and returns the
 * shared null value when the name is absent.
 */
#include "jsonValue.h"

#include <cstdlib>
#include <cstring>

namespace {

// The shared null returned for missing members; it is static, so the returned reference never
// dangles.
const Json kNoValue;

// Holds only a reference to the text, so the text must outlive the reader.
struct JsonReader {
  const std::string& text;
  std::size_t at = 0;
  void space() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  }
  bool take(char c) {
    space();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Compares the literal at the current position without checking what follows it; any trailing
  // letters are then rejected by the caller's next step, or by jsonParse's end check.
  bool word(const char* w) {
    space();
    const std::size_t n = std::strlen(w);
    if (text.compare(at, n, w) != 0) return false;
    at += n;
    return true;
  }
  bool string(std::string* out) {
    if (!take('"')) return false;
    out->clear();
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      if (c == '\\' && at < text.size()) {
        const char e = text[at++];
        if (e == 'u' && at + 4 <= text.size()) {
          c = static_cast<char>(std::strtoul(text.substr(at, 4).c_str(), nullptr, 16));  // (controls alone)
          at += 4;
        } else {
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
      }
      *out += c;
    }
    return take('"');
  }
  bool value(Json* out) {
    *out = Json();
    space();
    if (at >= text.size()) return false;
    if (text[at] == '"') {
      out->kind = Json::string;
      return string(&out->text);
    }
    if (word("true") || word("false")) {
      out->kind = Json::boolean;
      // After "true" or "false", `at` is past the word, so the character two back is 'u' for true
      // and 's' for false.
      out->flag = text[at - 2] == 'u';  // (tr"u"e)
      return true;
    }
    // null needs no assignment: the reset at the top already left kind as null.
    if (word("null")) return true;
    if (take('[')) {
      out->kind = Json::array;
      if (take(']')) return true;
      do {
        out->items.emplace_back();
        if (!value(&out->items.back())) return false;
      } while (take(','));
      return take(']');
    }
    if (take('{')) {
      out->kind = Json::object;
      if (take('}')) return true;
      do {
        std::string name;
        if (!string(&name) || !take(':')) return false;
        // Duplicate names are all kept in order; operator[] finds the first of them.
        out->members.emplace_back(name, Json());
        if (!value(&out->members.back().second)) return false;
      } while (take(','));
      return take('}');
    }
    // The number is read with strtod from the current position, which works because c_str() is
    // null-terminated; if strtod consumes nothing, the value is rejected.
    char* end = nullptr;
    out->value = std::strtod(text.c_str() + at, &end);
    if (end == text.c_str() + at) return false;
    out->kind = Json::number;
    at = static_cast<std::size_t>(end - text.c_str());
    return true;
  }
};

}  // namespace

// A linear scan by name; arrays and scalars have no members, so they always yield kNoValue.
const Json& Json::operator[](const char* name) const {
  for (const auto& m : members)
    if (m.first == name) return m.second;
  return kNoValue;
}

// For example, "{} x" reads the object but stops at the x, so the call fails and *out is left
// null.
bool jsonParse(const std::string& text, Json* out) {
  JsonReader reader{text};
  const bool read = reader.value(out);
  reader.space();
  if (read && reader.at == text.size()) return true;
  *out = Json();
  return false;
}
