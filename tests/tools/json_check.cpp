// SPDX-License-Identifier: MIT
#include "json_check.h"

#include <cstdlib>
#include <stdexcept>

namespace zemro::test {

namespace {

// Parses one complete JSON text by recursive descent into a JsonValue tree. The parse methods
// share a single cursor, pos_: they take over on the first character of their construct and leave
// it just past the last one. parseValue picks the method from the next character, and parseObject
// and parseArray call it back with a depth one higher. A broken rule is thrown as a Failure
// carrying the byte offset, and parseJson turns that into ok == false with a message, so callers
// need no handler for malformed input.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    // Keeps only a view, so the text must outlive the Reader; the returned value holds its own
    // copies.
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue document()
    {
        JsonValue value = parseValue(0);
        skipSpace();
        // parseValue stops after one value: for "[1] [2]" the cursor stands at 4 of 7 here and the
        // text is refused.
        if (pos_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    // Reports the cursor as it stands, so a check made after consuming a byte, as in parseString,
    // names the offset just past that byte.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw Failure(what + " at byte " + std::to_string(pos_));
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // The '\0' at the end matches no character the grammar looks for, so callers can test peek()
    // without a bounds check.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }
    void expect(std::string_view word)
    {
        // substr shortens the word at the end of the text, so a truncated "tru" compares unequal
        // instead of reading too far. Only a prefix is matched: in "truex" the 'x' is left for the
        // caller to refuse.
        if (text_.substr(pos_, word.size()) != word) fail("expected '" + std::string(word) + "'");
        pos_ += word.size();
    }

    JsonValue parseValue(int depth)
    {
        // Bounds the recursion, so deeply nested input ends in an error rather than an exhausted
        // stack. The top value has depth 0.
        if (depth > 64) fail("nesting too deep");
        skipSpace();
        JsonValue value;
        switch (peek()) {
        case '{': parseObject(value, depth); break;
        case '[': parseArray(value, depth); break;
        case '"':
            value.kind = JsonValue::Kind::String;
            value.text = parseString();
            break;
        case 't':
            expect("true");
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = true;
            break;
        case 'f':
            expect("false");
            value.kind = JsonValue::Kind::Boolean;
            break;
        // A new JsonValue already has kind Null, as it has boolean false for the case above.
        case 'n': expect("null"); break;
        // Whatever else comes, including the end of the text, is refused there with "expected a
        // value" unless a number starts.
        default: parseNumber(value);
        }
        return value;
    }

    void parseObject(JsonValue &value, int depth)
    {
        value.kind = JsonValue::Kind::Object;
        ++pos_;
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            skipSpace();
            // Also refuses a trailing comma: after the ',' in {"a":1,} the loop comes back here
            // and finds '}'.
            if (peek() != '"') fail("expected a member name");
            std::string name = parseString();
            // The map holds one value per name, so a repeat would be lost. Names are compared
            // after decoding, so an escaped spelling of the same name counts as a repeat.
            if (value.members.count(name)) fail("member '" + name + "' twice");
            skipSpace();
            expect(":");
            value.members[name] = parseValue(depth + 1);
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            expect("}");
            return;
        }
    }

    void parseArray(JsonValue &value, int depth)
    {
        value.kind = JsonValue::Kind::Array;
        ++pos_;
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            // In "[1,]" this meets the ']' after the comma and fails, as no value starts with it.
            value.items.push_back(parseValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            expect("]");
            return;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void parseNumber(JsonValue &value)
    {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        // A leading zero ends the integer part, so for "01" the '1' stays behind and is refused as
        // text after the value.
        if (peek() == '0') {
            ++pos_;
        } else if (isDigit(peek())) {
            while (isDigit(peek())) ++pos_;
        } else {
            fail("expected a value");
        }
        if (peek() == '.') {
            ++pos_;
            if (!isDigit(peek())) fail("expected a digit after '.'");
            while (isDigit(peek())) ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!isDigit(peek())) fail("expected an exponent");
            while (isDigit(peek())) ++pos_;
        }
        value.kind = JsonValue::Kind::Number;
        value.text = std::string(text_.substr(start, pos_ - start));
        // strtod needs the terminating NUL that text has and a view lacks. It does not fail on a
        // literal too large for a double: 1e999 becomes infinity, while text keeps it as written.
        value.number = std::strtod(value.text.c_str(), nullptr);
    }

    // The lead byte tells the length and the following bytes carry six bits each: 0xE9 gives 0xC0
    // | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    static void appendUtf8(std::string &out, unsigned code)
    {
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

    unsigned parseHex4()
    {
        // Checked once for all four digits, so the loop can index without testing for the end.
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return code;
    }

    std::string parseString()
    {
        ++pos_;  // the opening quote
        std::string out;
        for (;;) {
            if (atEnd()) fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Only well-formed UTF-8 is valid JSON text.
                const unsigned char lead = static_cast<unsigned char>(c);
                const int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0              ? 2
                                                                : lead >= 0xC2 && lead < 0xE0 ? 1
                                                                                              : -1;
                if (extra < 0) fail("invalid UTF-8");
                out += c;
                for (int i = 0; i < extra; ++i) {
                    // A following byte must have the form 10xxxxxx. In a string cut off after
                    // 0xC3, the closing quote 0x22 fails this test and is not swallowed.
                    if (atEnd() || (static_cast<unsigned char>(peek()) & 0xC0) != 0x80) fail("invalid UTF-8");
                    out += text_[pos_++];
                }
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) fail("unterminated escape");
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
                unsigned code = parseHex4();
                if (code >= 0xD800 && code < 0xDC00) {
                    // A high surrogate means nothing alone, so the second escape must follow
                    // directly.
                    expect("\\u");
                    const unsigned low = parseHex4();
                    if (low < 0xDC00 || low >= 0xE000) fail("unpaired surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    fail("unpaired surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default: fail("unknown escape");
            }
        }
    }

    std::string_view text_;
    // Never passes text_.size(), which substr in expect relies on, since it throws beyond the end.
    std::size_t pos_ = 0;
};

}  // namespace

JsonDocument parseJson(std::string_view text)
{
    JsonDocument document;
    try {
        // On a Failure neither assignment happens, so root stays a Null value and ok stays false.
        // Other exceptions, such as running out of memory, pass through.
        document.root = Reader(text).document();
        document.ok = true;
    } catch (const Failure &failure) {
        document.error = failure.what();
    }
    return document;
}

}  // namespace zemro::test
