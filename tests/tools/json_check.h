// SPDX-License-Identifier: MIT
// A strict JSON reader (RFC 8259): enough to tell whether a document is
// valid and to look at its values.  No NaN, no trailing commas, no comments,
// nothing after the one top-level value but white space.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::test {

struct JsonValue {
    enum class Kind { Null,
                      Boolean,
                      Number,
                      String,
                      Array,
                      Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // a string's decoded value, or a number as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    const JsonValue &at(const std::string &name) const { return members.at(name); }
};

struct JsonDocument {
    bool ok = false;
    std::string error;  // what is wrong and where (byte offset), when !ok
    JsonValue root;
};

JsonDocument parseJson(std::string_view text);

}  // namespace zemro::test
