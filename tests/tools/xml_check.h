// SPDX-License-Identifier: MIT
// A strict little XML reader, enough to tell whether an SVG file is
// well-formed and to look at its elements: one root, nested tags that match,
// quoted and unique attributes, only the predefined and numeric entities.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::test {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;  // values with entities decoded
    std::string text;                               // character data directly inside, decoded
    std::vector<XmlElement> children;
};

struct XmlDocument {
    bool ok = false;
    std::string error;  // what is wrong and where (byte offset), when !ok
    XmlElement root;
};

XmlDocument parseXml(std::string_view text);

// Every element named `name` below (and including) `element`, in document order.
std::vector<const XmlElement *> findAll(const XmlElement &element, const std::string &name);

}  // namespace zemro::test
