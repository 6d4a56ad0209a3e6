# SPDX-License-Identifier: MIT
# Writes a C++ source that holds files as byte arrays, for zemro view's page
# and script (see tools/zemro/view_assets.h).  Run as
#   cmake -DOUTPUT=view_assets.cpp -DFILES="/|index.html|html;..." -P embed_view_assets.cmake
# each entry "request path|source file|kind" (html, js or css).
set(out "// Written by cmake/embed_view_assets.cmake; do not edit.\n#include \"view_assets.h\"\n\nnamespace zemro::tool {\nnamespace {\n")
set(table "")
set(index 0)
foreach(entry IN LISTS FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(GET parts 1 file)
  list(GET parts 2 kind)
  if(kind STREQUAL "html")
    set(type "text/html; charset=utf-8")
  elseif(kind STREQUAL "js")
    set(type "text/javascript; charset=utf-8")
  else()
    set(type "text/css; charset=utf-8")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of a readable length.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
  string(APPEND out "const unsigned char asset${index}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${path}\", \"${type}\", asset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND out "}  // namespace\n\nconst ViewAsset kViewAssets[] = {\n${table}};\nconst std::size_t kViewAssetCount = ${index};\n\n}  // namespace zemro::tool\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
