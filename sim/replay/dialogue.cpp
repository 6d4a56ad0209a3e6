// SPDX-License-Identifier: MIT
#include "dialogue.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace zemro::sim {

namespace {

// A recorded I/O trace or a plain dialogue text is turned into a Dialogue, an ordered list of
// messages with their replies, and a Dialogue can be written out as text again. readDialogueFile
// loads a file and parseDialogue picks the parser by the first line. Both parsers walk the lines
// with forEachLine, decode escapes and collect entries in a Builder, whose finish makes the
// exchanges. Malformed input throws a DialogueError that names the line, to which readDialogueFile
// adds the path.
constexpr std::string_view kTextHeading = "# zemro replay dialogue";

std::string lineError(std::size_t line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Calls `each(number, text)` for every line, its line feed (and a carriage
// return before it) removed.
template <typename Each>
void forEachLine(std::string_view text, Each each)
{
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(++number, line);
    }
}

// Cuts the next token off the front of `rest`. The result is a view into the caller's text and
// must not outlive it. Only spaces separate, and runs of them count as one; when nothing but
// spaces is left, both the token and `rest` become empty.
std::string_view nextToken(std::string_view &rest)
{
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return token;
}

// A program message as the instrument takes it: without its line feed, and
// without a carriage return before that.
std::string messageOf(std::string_view bytes)
{
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return std::string(bytes);
}

// Built with replies that grow, then handed out as shared constant strings.
struct Builder {
    struct Entry {
        std::string message;
        std::string reply;
        std::size_t line;
    };
    std::vector<Entry> entries;

    // Moves the strings out of the entries, so it is meant to be called once, after the last reply
    // has been added.
    Dialogue finish()
    {
        Dialogue dialogue;
        dialogue.exchanges.reserve(entries.size());
        for (Entry &e : entries)
            dialogue.exchanges.push_back({std::move(e.message), std::make_shared<const std::string>(std::move(e.reply)), e.line});
        return dialogue;
    }
};

}  // namespace

std::string escapeDialogueBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that byte 0xE9 prints as \xE9 and is not sign-extended to a longer hex
        // number.
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        // `continue` moves on to the next byte of the loop; only the default case reaches the
        // printable test below.
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        // A space at either end would be lost to an editor or to the eye.
        const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == bytes.size());
        if (c >= 0x20 && c < 0x7f && !edgeSpace) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// `out` is cleared first, so callers can reuse one buffer; after a false return it holds just the
// part decoded so far.
bool unescapeDialogueBytes(std::string_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Both digits must exist: in "\x4" i is 1 and the size 3, so 1 + 2 >= 3 fails it.
            // "\x41" passes and gives 4 * 16 + 1 = 65, an 'A'.
            if (i + 2 >= text.size()) return false;
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

Dialogue parseTrace(std::string_view text)
{
    // Each session's bytes in each direction, as they went over the wire:
    // what was written is cut into program messages at its line feeds, and
    // what was read after a message (up to the next) is that message's reply.
    struct Session {
        std::string pending;  // written, not yet ended by a line feed
        std::size_t pendingLine = 0;
        // An index and not a pointer, because the entries move when their vector grows; -1 until
        // the session has sent a message.
        std::ptrdiff_t last = -1;  // the entry of the last message sent
    };
    Builder b;
    // Keyed by the whole "vi=" token. All sessions add to the one entry list, in the order their
    // messages end, so interleaved sessions keep their own pending bytes and replies.
    std::map<std::string, Session, std::less<>> sessions;
    // Does nothing when no bytes are pending, so a reply read in several pieces keeps adding to
    // the same entry.
    auto endPending = [&](Session &s) {
        if (s.pending.empty()) return;
        b.entries.push_back({messageOf(s.pending), {}, s.pendingLine});
        s.last = static_cast<std::ptrdiff_t>(b.entries.size() - 1);
        s.pending.clear();
    };
    std::string bytes;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        std::string_view rest = line;
        // The tokens are taken strictly in column order; each call leaves `rest` at the next
        // column, so none may be skipped.
        nextToken(rest);  // the time
        const std::string_view vi = nextToken(rest);
        const std::string_view op = nextToken(rest);
        if (vi.substr(0, 3) != "vi=") {
            if (line.find_first_not_of(' ') == std::string_view::npos) return;
            throw DialogueError(lineError(number, "not a line of an I/O trace"));
        }
        Session &s = sessions[std::string(vi)];
        if (op == "close" || op == "terminate") {
            endPending(s);
            return;
        }
        if (op != "read" && op != "write") return;
        nextToken(rest);  // the direction
        const std::string_view count = nextToken(rest);
        nextToken(rest);  // the status
        // First and last quote of the line: an escaped quote among the bytes does not end them. A
        // single quote makes both positions equal and is rejected.
        const std::size_t open = rest.find('"'), close = rest.rfind('"');
        if (open == std::string_view::npos || close == open)
            throw DialogueError(lineError(number, "a " + std::string(op) + " line without its bytes"));
        // The decoded length is compared with the count column as decimal text, so a line that
        // shows fewer bytes than were transferred is refused.
        if (!unescapeDialogueBytes(rest.substr(open + 1, close - open - 1), bytes) || std::to_string(bytes.size()) != count)
            throw DialogueError(lineError(number, "the " + std::string(count) + " bytes of this " + std::string(op) +
                                                      " are abbreviated; record the trace with ZEMRO_IO_TRACE_FULL=1"));
        if (op == "read") {
            // The client waits for a reply: what it wrote before is a whole
            // message, line feed or not (an unterminated query).
            endPending(s);
            // Bytes read before the session's first message belong to no entry and are dropped.
            if (s.last >= 0) b.entries[static_cast<std::size_t>(s.last)].reply += bytes;
            return;
        }
        std::string_view written(bytes);
        // One write may end several messages or none. "A\nB" adds entry "A" and leaves "B"
        // pending; a later "C\n" completes it as "BC", with the line number where "B" was written.
        while (!written.empty()) {
            if (s.pending.empty()) s.pendingLine = number;
            const std::size_t lf = written.find('\n');
            s.pending.append(written.substr(0, lf));
            if (lf == std::string_view::npos) break;
            b.entries.push_back({messageOf(s.pending), {}, s.pendingLine});
            s.last = static_cast<std::ptrdiff_t>(b.entries.size() - 1);
            s.pending.clear();
            written.remove_prefix(lf + 1);
        }
    });
    // Messages still without a line feed at the end of the trace become entries too, with empty
    // replies.
    for (auto &[vi, s] : sessions) endPending(s);
    return b.finish();
}

Dialogue parseDialogueText(std::string_view text)
{
    Builder b;
    std::string bytes;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        if (line.empty() || line[0] == '#') return;
        // A bare ">" or "<" counts as an empty message or reply, as if its space were there.
        const bool message = line.substr(0, 2) == "> " || line == ">";
        const bool reply = line.substr(0, 2) == "< " || line == "<";
        if (!message && !reply) throw DialogueError(lineError(number, "neither '> MESSAGE' nor '< REPLY'"));
        // The min keeps substr in range for a line of one character, where position 2 would throw.
        if (!unescapeDialogueBytes(line.substr(std::min<std::size_t>(2, line.size())), bytes))
            throw DialogueError(lineError(number, "a malformed escape (\\n \\r \\t \\\\ \\\" \\xNN)"));
        if (message) {
            b.entries.push_back({messageOf(bytes), {}, number});
            return;
        }
        if (b.entries.empty()) throw DialogueError(lineError(number, "a reply before any message"));
        // Several reply lines in a row are joined with nothing between them; line feeds come only
        // from their escapes.
        b.entries.back().reply += bytes;
    });
    return b.finish();
}

Dialogue parseDialogue(std::string_view text)
{
    std::string_view first = text.substr(0, text.find('\n'));
    // Only the first line decides. Any other start, a different '#' comment included, goes to the
    // trace parser; empty text does too and gives an empty dialogue.
    if (first.substr(0, kTextHeading.size()) == kTextHeading || first.substr(0, 1) == ">" || first.substr(0, 1) == "<")
        return parseDialogueText(text);
    return parseTrace(text);
}

Dialogue readDialogueFile(const std::string &path)
{
    // Binary mode keeps the bytes as they are on every platform; forEachLine deals with carriage
    // returns.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DialogueError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return parseDialogue(text.str());
    } catch (const DialogueError &e) {
        throw DialogueError(path + ": " + e.what());
    }
}

std::string dialogueText(const Dialogue &dialogue, const std::string &source)
{
    std::string out(kTextHeading);
    out += source.empty() ? "\n" : " (from " + source + ")\n";
    out += "# '> ' a program message, '< ' its reply (line feed included); escapes \\n \\r \\t \\\\ \\xNN\n";
    // Every reply pointer must be non-null, as Builder::finish makes them. An empty reply gets no
    // line and reads back as empty.
    for (const Exchange &e : dialogue.exchanges) {
        out += "> " + escapeDialogueBytes(e.message) + "\n";
        if (!e.reply->empty()) out += "< " + escapeDialogueBytes(*e.reply) + "\n";
    }
    return out;
}

}  // namespace zemro::sim
