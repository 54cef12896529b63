// Reading records out of content files in nlohmann's from_json: every bad value throws an
// error naming its JSON path, "(/rocks/2/radius) must be above 0", in the form of nlohmann's
// own type errors; Assets::Load / Assets::FromJson put the file's name in front. The paths come
// from the parents nlohmann tracks with JSON_DIAGNOSTICS, so `at` must be an element of the
// parsed tree itself, never a copy.
#pragma once

#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/numbers.h"

namespace JsonFields {

class Error : public nlohmann::json::exception {
 public:
  Error(const nlohmann::json& at, std::string_view what)
      : exception(0, (diagnostics(&at) + std::string(what)).c_str()) {}
  // Of the field `field` of `object`, which may not be there.
  Error(const nlohmann::json& object, std::string_view field, std::string_view what)
      : exception(0, FieldMessage(object, field, what).c_str()) {}

  // "/rocks/2" of an element of a parsed file, "" of its root.
  static std::string PathOf(const nlohmann::json& at) {
    std::string d = diagnostics(&at);  // "(/rocks/2) ", or "" at the root
    return d.size() > 3 ? d.substr(1, d.size() - 3) : "";
  }

 private:
  // Appended piece by piece: GCC 12 at -O3 sees a false overlap in `"(" + std::string + ...`.
  static std::string FieldMessage(const nlohmann::json& object, std::string_view field,
                                  std::string_view what) {
    std::string m = "(";
    m += PathOf(object);
    m += '/';
    m += field;
    m += ") ";
    m += what;
    return m;
  }
};

[[noreturn]] inline void Fail(const nlohmann::json& at, std::string_view what) {
  throw Error(at, what);
}

enum class Need { Optional, Required };

// `object[field]` into `out`. An absent field keeps `out` (the record's default) or, when
// required, is an error. An integer must be a whole number within its type (nlohmann casts a
// float unchecked), a floating-point value a finite number of its type.
template <class T>
void Read(const nlohmann::json& object, const char* field, T& out, Need need = Need::Optional) {
  if (!object.is_object()) Fail(object, "must be an object");
  const auto it = object.find(field);
  if (it == object.end()) {
    if (need == Need::Required) throw Error(object, field, "is missing");
    return;
  }
  const nlohmann::json& v = *it;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    const std::optional<T> n = Numbers::JsonToInt<T>(v);
    if (!n)
      Fail(v, "must be a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                  " to " + std::to_string(std::numeric_limits<T>::max()) + ", but is " + v.dump());
    out = *n;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) Fail(v, std::string("must be a number, but is ") + v.type_name());
    const double d = v.get<double>();
    if (!std::isfinite(static_cast<T>(d))) Fail(v, "must be a finite number, but is " + v.dump());
    out = static_cast<T>(d);
  } else {
    v.get_to(out);  // nlohmann's own errors name the path
  }
}

// A number read with Read, then checked against [min, max].
template <class T>
void ReadInRange(const nlohmann::json& object, const char* field, T& out, T min, T max,
                 Need need = Need::Optional) {
  auto text = [](T x) {  // 0.01f as "0.01", not its exact double
    std::ostringstream s;
    s << x;
    return s.str();
  };
  const std::string range = "between " + text(min) + " and " + text(max);
  const auto it = object.is_object() ? object.find(field) : object.end();
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
    if (it != object.end() && !Numbers::JsonToInt<T>(*it))
      Fail(*it, "must be a whole number " + range + ", but is " + it->dump());
  T value = out;
  Read(object, field, value, need);
  if (it == object.end()) return;
  if (value < min || value > max) Fail(*it, "must be " + range + ", but is " + it->dump());
  out = value;
}

// Refuses a field the record does not know (a misspelt one would otherwise be ignored). Fields
// whose name starts with "_" are notes for whoever edits the file ("_about").
inline void OnlyKnown(const nlohmann::json& object, std::initializer_list<std::string_view> known) {
  if (!object.is_object()) Fail(object, "must be an object");
  for (const auto& [key, value] : object.items()) {
    bool found = !key.empty() && key[0] == '_';
    for (std::string_view k : known) found = found || k == key;
    if (!found) Fail(value, "unknown field");
  }
}

}  // namespace JsonFields
