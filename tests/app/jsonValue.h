// A JSON value as Morvane's close channel writes its reports (app/closeChannel.h), read back by the tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A JSON value as a report holds it.
struct Json {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double value = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
  // A member of an object (a null value when there is none).
  const Json& operator[](const char* name) const;
  bool is(const char* name, const std::string& expected) const { return (*this)[name].text == expected; }
  int integer(const char* name) const { return static_cast<int>((*this)[name].value); }
};
// Reads one JSON text; false (and `out` null) when it is none.
bool jsonParse(const std::string& text, Json* out);
