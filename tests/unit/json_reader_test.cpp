// Reading JSON back as the history command does: what is one whole JSON
// value in valid UTF-8 and what is not, strings with their escapes undone,
// and every string JsonText writes read back as it was.
#include <gtest/gtest.h>

#include <string>

#include "cli/json_reader.h"
#include "model/json_text.h"

namespace orlant::cli {
namespace {

TEST(JsonReader, WhatIsJsonAndWhatIsNot) {
    struct Case {
        std::string text;
        bool json;
    };
    const Case cases[] = {
        {"{}", true},
        {" {\"a\": [1, -2.5e3, true, false, null, \"x\"], \"b\": {}} ", true},
        {"\"\\u00e9\\ud83d\\udcc8\"", true},
        {"0", true},
        {"", false},
        {"{", false},
        {"{\"a\": 1,}", false},
        {"[1 2]", false},
        {"{\"a\" 1}", false},
        {"{a: 1}", false},
        {"01", false},
        {"1.", false},
        {"-", false},
        {"+1", false},
        {"tru", false},
        {"{} {}", false},
        {"\"tab\tinside\"", false},
        {"\"\\x\"", false},
        {"\"\\ud83d\"", false},           // a high surrogate alone
        {"\"\\udcc8\"", false},           // a low one alone
        {"\"caf\xe9\"", false},           // Latin-1, not UTF-8
        {"\"cut", false},
        {std::string(64, '[') + std::string(64, ']'), true},
        {std::string(100000, '['), false},  // too deep: refused, never a crash
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadJson(c.text).has_value(), c.json) << c.text.substr(0, 40);
    }
}

TEST(JsonReader, ValuesAndMembersInTheirOrder) {
    const auto value = ReadJson(
        "{\"n\": -12.5, \"s\": \"a\\\"b\\\\c\\/\\n\\u00e9\\ud83d\\udcc8\", \"t\": true, \"z\": null, "
        "\"o\": {\"name\": \"x\"}, \"a\": [1, 2]}");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->members.size(), 6u);
    EXPECT_EQ(value->members[0].first, "n");
    EXPECT_EQ(value->member("n")->number, -12.5);
    EXPECT_EQ(value->textOf("s"), "a\"b\\c/\n\xc3\xa9\xf0\x9f\x93\x88");
    EXPECT_TRUE(value->member("t")->boolean);
    EXPECT_EQ(value->member("z")->kind, JsonValue::Kind::Null);
    EXPECT_EQ(value->member("o")->textOf("name"), "x");
    EXPECT_EQ(value->member("a")->items.size(), 2u);
    EXPECT_EQ(value->member("missing"), nullptr);
    EXPECT_EQ(value->textOf("n"), "");  // no string
}

TEST(JsonReader, WhatJsonTextWritesReadsBack) {
    for (const std::string& text :
         {std::string("plain"), std::string("a\"b\\c"), std::string("a\tb\nc\x01", 6),
          std::string("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\x88"), std::string()}) {
        const auto read = ReadJson(JsonText(text));
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->text, text);
    }
    // A byte that is no UTF-8 comes back as the code point of its value.
    EXPECT_EQ(ReadJson(JsonText("caf\xe9"))->text, "caf\xc3\xa9");
}

}  // namespace
}  // namespace orlant::cli
