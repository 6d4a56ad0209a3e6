// SPDX-License-Identifier: MIT
#include "resource_expression.h"

#include <cctype>
#include <regex>

namespace zemro::visa {

struct ResourceExpression::Compiled {
    std::regex regex;
};

namespace {

// Characters ECMAScript gives a meaning that VISA's patterns do not: they
// stand for themselves there.
bool specialOnlyInEcmaScript(char c)
{
    switch (c) {
    case '.':
    case '^':
    case '$':
    case '{':
    case '}':
    case ']':
    case '/':
        return true;
    default:
        return false;
    }
}

// A bracket list "[...]" from `i` (at the '['); false when it never closes.
bool translateList(const std::string &in, std::size_t &i, std::string &out)
{
    out += '[';
    ++i;
    if (i < in.size() && in[i] == '^') out += in[i++];
    bool first = true;
    for (; i < in.size(); ++i, first = false) {
        const char c = in[i];
        if (c == ']' && !first) {
            out += ']';
            return true;
        }
        if (c == '\\' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return false;
}

// VISA's grammar: ? one character, * and + repeat what comes before,
// [list] and [^list], | and ( ) as usual, \ takes the next one literally.
bool translate(const std::string &in, std::string &out)
{
    bool repeatable = false;  // something precedes that * or + may repeat
    int depth = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        switch (c) {
        case '?':
            out += '.';
            repeatable = true;
            break;
        case '*':
        case '+':
            if (!repeatable) return false;
            out += c;
            repeatable = false;
            break;
        case '[':
            if (!translateList(in, i, out)) return false;
            repeatable = true;
            break;
        case '(':
            ++depth;
            out += c;
            repeatable = false;
            break;
        case ')':
            if (--depth < 0) return false;
            out += c;
            repeatable = true;
            break;
        case '|':
            out += c;
            repeatable = false;
            break;
        case '\\':
            if (++i == in.size()) return false;
            if (!std::isalnum(static_cast<unsigned char>(in[i]))) out += '\\';
            out += in[i];
            repeatable = true;
            break;
        default:
            if (specialOnlyInEcmaScript(c)) out += '\\';
            out += c;
            repeatable = true;
            break;
        }
    }
    return depth == 0;
}

}  // namespace

ViStatus ResourceExpression::compile(const char *pattern, ResourceExpression &out)
{
    if (pattern == nullptr) return VI_ERROR_INV_EXPR;
    const std::string text(pattern);
    // An attribute filter ("?*INSTR{VI_ATTR_...}") would need every
    // resource opened; say so instead of matching it as text.
    if (text.find('{') != std::string::npos) return VI_ERROR_INV_EXPR;
    std::string translated;
    if (!translate(text, translated)) return VI_ERROR_INV_EXPR;
    try {
        auto compiled = std::make_shared<Compiled>(
            Compiled{std::regex(translated, std::regex::ECMAScript | std::regex::icase | std::regex::optimize)});
        out.compiled_ = std::move(compiled);
        out.translated_ = std::move(translated);
    } catch (const std::regex_error &) {
        return VI_ERROR_INV_EXPR;
    }
    return VI_SUCCESS;
}

bool ResourceExpression::matches(const std::string &resource) const
{
    return compiled_ && std::regex_match(resource, compiled_->regex);
}

}  // namespace zemro::visa
