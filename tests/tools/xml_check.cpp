// SPDX-License-Identifier: MIT
#include "xml_check.h"

#include <cstdlib>
#include <stdexcept>

namespace zemro::test {

namespace {

// Reads XML text by recursive descent into a tree of XmlElement and searches that tree by name.
// One cursor, pos_, moves forward through the text; a parsing step either passes what it
// recognised or throws through fail(), which adds the byte where the cursor stood. element() calls
// itself for nested tags and decodes content through entity(). parseXml() turns exceptions into
// the ok and error fields, so callers test ok. The text is held as a view and must outlive the
// reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    XmlElement document()
    {
        skipProlog();
        if (!at("<")) fail("no root element");
        XmlElement root = element();
        skipMisc();
        if (pos_ != text_.size()) fail("content after the root element");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error(what + " at byte " + std::to_string(pos_));
    }
    // At the very end substr() gives an empty view, so a non-empty token simply does not match; a
    // start beyond the end would throw.
    bool at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void expect(std::string_view s)
    {
        if (!at(s)) fail("expected '" + std::string(s) + "'");
        pos_ += s.size();
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }
    void comment()
    {
        expect("<!--");
        const std::size_t end = text_.find("-->", pos_);
        if (end == std::string_view::npos) fail("unterminated comment");
        // pos_ still stands just behind the opener here, so the reported byte is where the
        // comment's content begins.
        if (text_.substr(pos_, end - pos_).find("--") != std::string_view::npos) fail("'--' inside a comment");
        pos_ = end + 3;
    }
    void processingInstruction()
    {
        expect("<?");
        const std::size_t end = text_.find("?>", pos_);
        if (end == std::string_view::npos) fail("unterminated processing instruction");
        pos_ = end + 2;
    }
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (at("<!--")) comment();
            else if (at("<?")) processingInstruction();
            else return;
        }
    }
    void skipProlog()
    {
        if (at("<?xml")) processingInstruction();
        skipMisc();
        if (at("<!DOCTYPE")) {
            const std::size_t end = text_.find('>', pos_);
            if (end == std::string_view::npos) fail("unterminated DOCTYPE");
            pos_ = end + 1;
            skipMisc();
        }
    }
    static bool nameStart(char c)
    {
        // Bytes from 0x80 up belong to UTF-8 sequences and pass undecoded. The cast is needed
        // because plain char may be signed.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    static bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    std::string name()
    {
        if (pos_ >= text_.size() || !nameStart(text_[pos_])) fail("expected a name");
        const std::size_t start = pos_;
        while (pos_ < text_.size() && nameChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }
    // At '&': appends the character it stands for.
    void entity(std::string &out)
    {
        const std::size_t end = text_.find(';', pos_);
        // The limit keeps a stray '&' from pairing with a distant ';'. "&#x10FFFF;" has its ';' 9
        // bytes after the '&' and passes.
        if (end == std::string_view::npos || end - pos_ > 12) fail("bad entity reference");
        const std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string digits(ref.substr(hex ? 2 : 1));
            char *stop = nullptr;
            const long code = std::strtol(digits.c_str(), &stop, hex ? 16 : 10);
            if (digits.empty() || *stop != '\0' || code <= 0) fail("bad character reference");
            // Keeps one byte per numeric reference: "&#65;" gives 'A', "&#xB5;" (181) gives '?'.
            // Text with such references cannot be compared by its real characters.
            out += code < 0x80 ? static_cast<char>(code) : '?';
        } else {
            fail("unknown entity '&" + std::string(ref) + ";'");
        }
        pos_ = end + 1;
    }
    static bool forbiddenControl(char c)
    {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    }
    std::string attributeValue()
    {
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) fail("attribute value not quoted");
        const char quote = text_[pos_++];
        std::string value;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated attribute value");
            const char c = text_[pos_];
            // The opening kind of quote ends the value; the other kind is ordinary content. A
            // quote written as "&quot;" goes through entity() and is not tested here.
            if (c == quote) break;
            if (c == '<') fail("'<' in an attribute value");
            if (forbiddenControl(c)) fail("control character in an attribute value");
            if (c == '&') entity(value);
            else value += c, ++pos_;
        }
        ++pos_;
        return value;
    }
    XmlElement element()
    {
        expect("<");
        XmlElement e;
        e.name = name();
        for (;;) {
            // Noted before skipSpace() consumes it: a="1"b="2" must fail, while "<a/>" and "<a>"
            // need no space.
            const bool spaced = pos_ < text_.size() && isSpace(text_[pos_]);
            skipSpace();
            if (at("/>")) {
                pos_ += 2;
                return e;
            }
            if (at(">")) {
                ++pos_;
                break;
            }
            if (!spaced) fail("attributes must be separated by white space");
            const std::string attribute = name();
            skipSpace();
            expect("=");
            skipSpace();
            // emplace() keeps an existing key and reports false in second, which is how a repeated
            // attribute shows.
            if (!e.attributes.emplace(attribute, attributeValue()).second) fail("attribute '" + attribute + "' twice");
        }
        for (;;) {
            if (pos_ >= text_.size()) fail("element '" + e.name + "' not closed");
            if (at("</")) {
                pos_ += 2;
                if (name() != e.name) fail("end tag does not match '" + e.name + "'");
                skipSpace();
                expect(">");
                return e;
            }
            // The longer openers must be tried before the plain "<" below, which would take them
            // for a child element.
            if (at("<!--")) comment();
            else if (at("<![CDATA[")) {
                const std::size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos) fail("unterminated CDATA");
                // 9 is the length of "<![CDATA[". The content is copied undecoded, so "&amp;"
                // stays five characters.
                e.text += text_.substr(pos_ + 9, end - pos_ - 9);
                pos_ = end + 3;
            } else if (at("<?")) processingInstruction();
            else if (at("<")) e.children.push_back(element());
            else if (text_[pos_] == '&') entity(e.text);
            else {
                if (at("]]>")) fail("']]>' in character data");
                if (forbiddenControl(text_[pos_])) fail("control character in character data");
                e.text += text_[pos_++];
            }
        }
    }

    std::string_view text_;
    // Byte offset of the next unread character; it must not pass text_.size(), which at() depends
    // on.
    std::size_t pos_ = 0;
};

// Adds a parent before its children, which gives document order.
void collect(const XmlElement &element, const std::string &name, std::vector<const XmlElement *> &out)
{
    if (element.name == name) out.push_back(&element);
    for (const XmlElement &child : element.children) collect(child, name, out);
}

}  // namespace

XmlDocument parseXml(std::string_view text)
{
    XmlDocument doc;
    try {
        doc.root = Reader(text).document();
        // Reached only when document() returned, so after an exception ok stays false and root
        // stays empty.
        doc.ok = true;
    } catch (const std::exception &error) {
        doc.error = error.what();
    }
    return doc;
}

std::vector<const XmlElement *> findAll(const XmlElement &element, const std::string &name)
{
    // The pointers lead into the caller's tree and hold only while it lives and its children
    // vectors stay unchanged.
    std::vector<const XmlElement *> out;
    collect(element, name, out);
    return out;
}

}  // namespace zemro::test
