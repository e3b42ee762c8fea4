// Reading JSON back: the service history's lines, as orlant-cli's history
// command shows them. Strict (RFC 8259): a line that is not one whole JSON
// value, in valid UTF-8, is not read at all, so a garbled line is told as
// such and never half shown.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlant::cli {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string, its escapes undone (in UTF-8)
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in the order written

    // The member named `name` of an object; null when there is none.
    const JsonValue* member(const std::string& name) const;
    // The member's string; empty when it is missing or no string.
    std::string textOf(const std::string& name) const;
};

// A member of an object. Not a std::pair: a pair cannot hold the value's
// type while it is still being declared, which a vector can.
struct JsonMember {
    std::string first;  // its name
    JsonValue second;
};

// `text` as one JSON value with nothing but white space around it; nothing
// when it is no JSON (or nested deeper than 64 levels).
std::optional<JsonValue> ReadJson(const std::string& text);

}  // namespace orlant::cli
