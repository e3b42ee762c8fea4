/*
 * Parses one JSON text by recursive descent, after ReadJson has checked that the whole string is
 * valid UTF-8. Reader moves a single index, at_, over a string it holds by reference. read() picks
 * object, array, string, literal or number by the next character; each advances at_ past what it
 * took and returns false at the first mismatch, which makes whole() give nothing. Nesting depth is
 * counted per level and checked against kDepthMax. JsonValue::member and textOf look members up by
 * linear search.
 */
#include "cli/json_reader.h"

#include <cstdlib>

#include "model/json_text.h"

namespace orlant::cli {

namespace {

// Arrays and objects inside each other deeper than this are refused: a
// garbled line of brackets must not run the reader out of stack.
constexpr int kDepthMax = 64;

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    std::optional<JsonValue> whole() {
        JsonValue value;
        if (!read(value, 0)) return std::nullopt;
        space();
        // Anything but white space after the value, as in "{} x", refuses the whole line.
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    bool more() const { return at_ < text_.size(); }
    // At the end, peek gives '\0', which matches no expected character, so every reader fails
    // cleanly on cut-off input.
    char peek() const { return more() ? text_[at_] : '\0'; }
    void space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool word(const char* w) {
        const std::string expected(w);
        if (text_.compare(at_, expected.size(), expected) != 0) return false;
        at_ += expected.size();
        return true;
    }

    bool read(JsonValue& value, int depth) {
        // The top value is at depth 0 and each array item or member one deeper, so a value reached
        // at depth 65 is refused.
        if (depth > kDepthMax) return false;
        space();
        switch (peek()) {
        case '{': return object(value, depth);
        case '[': return array(value, depth);
        case '"':
            value.kind = JsonValue::Kind::String;
            return string(value.text);
        case 't':
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            return word("true");
        case 'f':
            value.kind = JsonValue::Kind::Bool;
            return word("false");
        case 'n':
            value.kind = JsonValue::Kind::Null;
            return word("null");
        default:
            // Anything else is tried as a number, which fails when no digit comes: "+1", "x" and
            // an empty text all end here.
            value.kind = JsonValue::Kind::Number;
            return number(value.number);
        }
    }

    bool object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        space();
        if (take('}')) return true;
        for (;;) {
            space();
            std::string name;
            // A name must be a quoted string. After a comma a name is required, so a trailing
            // comma, as in {"a":1,}, is refused; the same holds in arrays, where "]" after a comma
            // fails as a number.
            if (!string(name)) return false;
            space();
            if (!take(':')) return false;
            JsonValue member;
            if (!read(member, depth + 1)) return false;
            // Members with the same name are all kept in order; member() finds the first.
            value.members.push_back(JsonMember{std::move(name), std::move(member)});
            space();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    bool array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        space();
        if (take(']')) return true;
        for (;;) {
            JsonValue item;
            if (!read(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            space();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    bool digits() {
        const size_t from = at_;
        while (more() && peek() >= '0' && peek() <= '9') ++at_;
        return at_ > from;
    }

    bool number(double& out) {
        const size_t from = at_;
        take('-');
        // A lone 0 is taken whole, so in "012" the number ends after the 0 and the "12" left over
        // fails the caller's next check.
        if (take('0')) {
            // No leading zeros.
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        // strtod sees only the span just matched, which the JSON grammar above has already
        // checked.
        out = std::strtod(text_.substr(from, at_ - from).c_str(), nullptr);
        return true;
    }

    bool hex4(unsigned& out) {
        // Fewer than four characters left fails without reading past the end.
        if (text_.size() - at_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // 0xE9 becomes C3 A9; 0x1F600 becomes F0 9F 98 80.
    static void appendUtf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    bool escape(std::string& out) {
        const char c = peek();
        ++at_;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        unsigned point = 0;
        if (!hex4(point)) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
            // A high surrogate stands only before a low one.
            unsigned low = 0;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, point);
        return true;
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            if (!more()) return false;
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++at_;
                return true;
            }
            // Raw control bytes inside a string must be escaped. Bytes from 0x80 up are copied as
            // they are, since ReadJson has already checked the UTF-8.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                if (!escape(out)) return false;
                continue;
            }
            out += static_cast<char>(c);
            ++at_;
        }
    }

    // Held by reference: the Reader must not outlive the string, as in ReadJson, where both live
    // for one expression.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::member(const std::string& name) const {
    for (const auto& [key, value] : members) {
        if (key == name) return &value;
    }
    return nullptr;
}

// A member that is missing or not a string gives empty: "time": 5 reads as "".
std::string JsonValue::textOf(const std::string& name) const {
    const JsonValue* value = member(name);
    return value != nullptr && value->kind == Kind::String ? value->text : std::string();
}

std::optional<JsonValue> ReadJson(const std::string& text) {
    if (!IsValidUtf8(text)) return std::nullopt;
    return Reader(text).whole();
}

}  // namespace orlant::cli
