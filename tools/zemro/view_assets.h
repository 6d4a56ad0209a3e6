// SPDX-License-Identifier: MIT
// The page of zemro view and its script, compiled into the program
// (view_assets.cpp is written at build time from tools/zemro/view/), so
// that the command serves them from memory and needs no files beside it.
#pragma once

#include <cstddef>
#include <string_view>

namespace zemro::tool {

struct ViewAsset {
    const char *path;         // as requested: "/", "/view.js"
    const char *contentType;  // "text/html; charset=utf-8"
    const unsigned char *data;
    std::size_t size;

    std::string_view body() const { return {reinterpret_cast<const char *>(data), size}; }
};

extern const ViewAsset kViewAssets[];
extern const std::size_t kViewAssetCount;

}  // namespace zemro::tool
