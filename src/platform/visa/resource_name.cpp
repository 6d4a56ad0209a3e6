// SPDX-License-Identifier: MIT
#include "resource_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace zemro::visa {
namespace {

// Turns the text of a VISA descriptor into a ResourceName with a canonical spelling, or into a
// status that tells a malformed name from one of another interface. parseResourceName splits the
// text at "::", refuses empty parts and then chooses by the first part: USB goes to parseUsb,
// TCPIP to parseHost and then to parseSocket or parseInstr, the rest to otherInterface. The
// helpers work on views into the caller's text and copy what they keep into the result. Keywords
// are compared without regard to case, and the caller's result is written only on success.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool istartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Decimal digits only, without sign or blanks. The limit of six digits rules out an overflow
// before max is checked: "005025" gives 5025, while "0005025" is refused for its length. On
// failure value may hold a partial result, so callers must look at the return value first.
bool parseNumber(std::string_view s, unsigned long max, unsigned long &value)
{
    if (s.empty() || s.size() > 6) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= max;
}

// A host name (letters, digits, '-', '.', '_') or an IPv4 address.  The
// resolver decides later whether it exists; here only the shape counts.
bool validHostName(std::string_view s)
{
    if (s.empty() || s.size() > 253) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

// Checks the shape only: at least one colon, and characters an address may hold. Letters beyond
// the hexadecimal ones pass because a zone can follow the address, as in fe80::1%eth0.
bool validIpv6(std::string_view s)
{
    if (s.size() < 2 || s.size() > 45) return false;
    bool colon = false;
    for (char c : s) {
        if (c == ':') colon = true;
        else if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == '%' ||
                   std::isalnum(static_cast<unsigned char>(c))))
            return false;
    }
    return colon;
}

// Splits at "::", keeping a bracketed IPv6 literal (which contains "::")
// in one piece.
bool splitDescriptor(std::string_view s, std::vector<std::string_view> &parts)
{
    // "TCPIP::[::1]::5025::SOCKET" gives "TCPIP", "[::1]", "5025" and "SOCKET", because the scan
    // jumps from '[' to just behind its ']'. An unclosed bracket fails, with the parts found so
    // far left in place.
    std::size_t start = 0, i = 0;
    while (i < s.size()) {
        if (s[i] == '[') {
            std::size_t close = s.find(']', i);
            if (close == std::string_view::npos) return false;
            i = close + 1;
            continue;
        }
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            parts.push_back(s.substr(start, i - start));
            i += 2;
            start = i;
            continue;
        }
        ++i;
    }
    // The text behind the last separator is a part too, and an empty one after a trailing "::",
    // which parseResourceName then refuses.
    parts.push_back(s.substr(start));
    return true;
}

constexpr const char *kOtherInterfaces[] = {"GPIB", "ASRL", "USB", "VXI", "GPIB-VXI", "PXI", "FIREWIRE", "VICP"};

// A name of another interface (GPIB0::..., USB::...) is well formed but
// names nothing this library can open; anything else is no resource name.
ViStatus otherInterface(std::string_view intf)
{
    for (const char *other : kOtherInterfaces)
        if (istartsWith(intf, other)) {
            // A failed remainder does not end the search: "GPIB-VXI0" first meets "GPIB" with
            // "-VXI0" left over, which is no number, and is recognised later by the entry
            // "GPIB-VXI".
            std::string_view rest = intf.substr(std::strlen(other));
            unsigned long n;
            if (rest.empty() || parseNumber(rest, 0xffff, n)) return VI_ERROR_RSRC_NFOUND;
            // A serial port by its device path: ASRL/dev/ttyUSB0::INSTR.
            if (std::strcmp(other, "ASRL") == 0 && rest.front() == '/') return VI_ERROR_RSRC_NFOUND;
        }
    return VI_ERROR_INV_RSRC_NAME;
}

// The host part: a name, an IPv4 address or a bracketed IPv6 literal.
bool parseHost(std::string_view host, ResourceName &r)
{
    // front() and back() need a non-empty host, which parseResourceName makes sure of by refusing
    // empty parts first.
    if (host.front() == '[') {
        if (host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
        if (!validIpv6(host)) return false;
        r.ipv6Literal = true;
    } else if (!validHostName(host)) {
        return false;
    }
    r.host = std::string(host);
    return true;
}

// TCPIP::host::port::SOCKET.
bool parseSocket(const std::vector<std::string_view> &parts, const std::string &prefix, ResourceName &r)
{
    unsigned long port;
    // The count must be exact, as in TCPIP, host, port, SOCKET. Port 0 is refused here because
    // parseNumber only checks the upper bound.
    if (parts.size() != 4 || !parseNumber(parts[2], 65535, port) || port == 0) return false;
    r.kind = ResourceKind::Socket;
    r.port = static_cast<std::uint16_t>(port);
    r.canonical = prefix + std::to_string(port) + "::SOCKET";
    return true;
}

// "hislipN" or "hislipN,port" (the port 4880 unless given).
bool parseHislipDevice(std::string_view d, ResourceName &r)
{
    std::size_t comma = d.find(',');
    unsigned long index, port = 4880;
    // For "hislip0,4881" the comma is at 7, so one character from position 6 is the index "0" and
    // the port is 4881. A bare "hislip" leaves an empty index and fails. The index is only
    // checked; its text stays in r.device.
    std::string_view indexText = d.substr(6, comma == std::string_view::npos ? std::string_view::npos : comma - 6);
    if (!parseNumber(indexText, 0xffff, index)) return false;
    if (comma != std::string_view::npos && (!parseNumber(d.substr(comma + 1), 65535, port) || port == 0))
        return false;
    r.kind = ResourceKind::HislipInstr;
    r.port = static_cast<std::uint16_t>(port);
    return true;
}

// TCPIP::host[::device][::INSTR]: HiSLIP by its device name, VXI-11 otherwise.
bool parseInstr(const std::vector<std::string_view> &parts, const std::string &prefix, ResourceName &r)
{
    // "TCPIP::host" and "TCPIP::host::device" name INSTR resources too.
    bool hasClass = iequals(parts.back(), "INSTR");
    // n counts the parts without the class: "TCPIP::host" and "TCPIP::host::INSTR" both give 2 and
    // take the device inst0, while "TCPIP::host::gpib0,2::INSTR" gives 3 and names its device
    // itself.
    std::size_t n = parts.size() - (hasClass ? 1 : 0);
    if (n > 3) return false;
    std::string device = n == 3 ? std::string(parts[2]) : "inst0";
    for (char c : device)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ',' || c == '_')) return false;
    if (istartsWith(device, "hislip")) {
        if (!parseHislipDevice(device, r)) return false;
    } else {
        // VXI-11 device names: "inst0", "gpib0,2", ...
        if (!std::isalpha(static_cast<unsigned char>(device[0])) || device.back() == ',') return false;
        r.kind = ResourceKind::Vxi11Instr;
    }
    r.device = device;
    r.canonical = prefix + device + "::INSTR";
    return true;
}

// "0x0AAD" or "2733": a vendor or product id.
bool parseId(std::string_view s, std::uint16_t &id)
{
    unsigned long v = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        // Four hexadecimal digits at most keep the value within 16 bits. "0x0AAD" runs through 0,
        // 10 and 170 to 2733.
        if (s.empty() || s.size() > 4) return false;
        for (char c : s) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            v = v * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                                : std::tolower(c) - 'a' + 10);
        }
    } else if (!parseNumber(s, 0xffff, v)) {
        return false;
    }
    id = static_cast<std::uint16_t>(v);
    return true;
}

// USB[board]::VID::PID::SERIAL[::IFACE][::INSTR]: USB-TMC, which the
// kernel's usbtmc driver serves.  A RAW resource, or one of these whose
// device the kernel has no node for, is the system VISA library's.
ViStatus parseUsb(const std::vector<std::string_view> &parts, ResourceName &out)
{
    unsigned long board = 0, iface = 0;
    std::string_view boardText = parts[0].substr(3);
    if (!boardText.empty() && !parseNumber(boardText, 0xffff, board)) return VI_ERROR_INV_RSRC_NAME;
    // n counts the parts without INSTR: USB, vendor, product and serial make 4, an interface
    // number makes 5.
    std::size_t n = parts.size();
    if (iequals(parts.back(), "RAW")) return VI_ERROR_RSRC_NFOUND;
    if (iequals(parts.back(), "INSTR")) --n;
    if (n < 4 || n > 5) return VI_ERROR_INV_RSRC_NAME;
    ResourceName r;
    if (!parseId(parts[1], r.vendorId) || !parseId(parts[2], r.productId)) return VI_ERROR_INV_RSRC_NAME;
    for (char c : parts[3])
        if (!std::isgraph(static_cast<unsigned char>(c))) return VI_ERROR_INV_RSRC_NAME;
    if (n == 5 && !parseNumber(parts[4], 255, iface)) return VI_ERROR_INV_RSRC_NAME;
    r.kind = ResourceKind::UsbtmcInstr;
    r.board = static_cast<std::uint16_t>(board);
    r.serial = std::string(parts[3]);
    char ids[40];
    // Ids are rewritten as four hexadecimal digits, so "USB::2733::1::42" and
    // "USB0::0x0AAD::0x0001::42::INSTR" both become "USB0::0x0AAD::0x0001::42::INSTR". The
    // interface number appears only in this text, not in a field.
    std::snprintf(ids, sizeof ids, "::0x%04X::0x%04X::", r.vendorId, r.productId);
    r.canonical = "USB" + std::to_string(board) + ids + r.serial + (n == 5 ? "::" + std::to_string(iface) : "") + "::INSTR";
    out = std::move(r);
    return VI_SUCCESS;
}

}  // namespace

ViStatus parseResourceName(const char *text, ResourceName &out)
{
    if (text == nullptr) return VI_ERROR_INV_RSRC_NAME;
    std::string_view s(text);
    std::vector<std::string_view> parts;
    if (!splitDescriptor(s, parts) || parts.size() < 2) {
        // A lone "GPIB0", or a bracket that never closes, still counts as another interface when
        // the first part begins with a known name. The check for empty parts guards against a
        // split that failed before its first separator.
        for (const char *intf : kOtherInterfaces)
            if (!parts.empty() && istartsWith(parts[0], intf)) return VI_ERROR_RSRC_NFOUND;
        return VI_ERROR_INV_RSRC_NAME;
    }
    for (auto p : parts)
        if (p.empty()) return VI_ERROR_INV_RSRC_NAME;

    std::string_view intf = parts[0];
    // Only "USB" itself or "USB" with a digit goes this way; a longer word such as "USBX" falls
    // through to otherInterface and is refused there.
    if (istartsWith(intf, "USB") && (intf.size() == 3 || std::isdigit(static_cast<unsigned char>(intf[3]))))
        return parseUsb(parts, out);
    if (!istartsWith(intf, "TCPIP")) return otherInterface(intf);
    ResourceName r;
    unsigned long board = 0;
    std::string_view boardText = intf.substr(5);
    if (!boardText.empty() && !parseNumber(boardText, 0xffff, board)) return VI_ERROR_INV_RSRC_NAME;
    r.board = static_cast<std::uint16_t>(board);
    if (!parseHost(parts[1], r)) return VI_ERROR_INV_RSRC_NAME;
    // r.host is stored bare, so the brackets have to come back here; without them the canonical
    // name would split wrongly when parsed again.
    std::string hostOut = r.ipv6Literal ? "[" + r.host + "]" : r.host;
    std::string prefix = "TCPIP" + std::to_string(r.board) + "::" + hostOut + "::";
    const bool parsed = iequals(parts.back(), "SOCKET") ? parseSocket(parts, prefix, r) : parseInstr(parts, prefix, r);
    if (!parsed) return VI_ERROR_INV_RSRC_NAME;
    // Every failure has returned by now, so the caller's object keeps its old contents unless the
    // whole name was good.
    out = std::move(r);
    return VI_SUCCESS;
}

}  // namespace zemro::visa
