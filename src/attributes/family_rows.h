// SPDX-License-Identifier: MIT
// The analyzer's own attributes come in families, each a table that reads
// like the instrument's command list for one subject; analyzer_attributes.cpp
// merges them into the one table registration walks, ascending by id.
#pragma once

#include <span>

#include "ZEMRO.h"
#include "attributes/attribute_rows.h"
#include "attributes/value_tables.h"

namespace zemro::families {

// Every analyzer attribute asks and tells the instrument on each access.
constexpr IviAttrFlags kNeverCache = IVI_VAL_NEVER_CACHE;
constexpr IviRangeTablePtr kNoTable = nullptr;

constexpr AttrType Int = AttrType::Int32;
constexpr AttrType Real = AttrType::Real64;
constexpr AttrType Bool = AttrType::Boolean;

std::span<const AttributeRow> sweepDisplayInputRows();    // sweep, display, input, processing, markers
std::span<const AttributeRow> triggerDemodulationRows();  // triggers, audio and digital demodulation
std::span<const AttributeRow> applicationRows();          // measurement applications and their settings
std::span<const AttributeRow> limitLineRows();            // the six limit lines and their test

}  // namespace zemro::families
