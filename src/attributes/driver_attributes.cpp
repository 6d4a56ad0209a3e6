// SPDX-License-Identifier: MIT
// The driver's own attributes: the identification response and the private
// attributes the engine keeps for it.
#include "attributes/attribute_rows.h"
#include "ZEMRO.h"
#include "session/private_attributes.h"

namespace zemro {

namespace {

using namespace rows;

constexpr IviAttrFlags kHidden = IVI_VAL_HIDDEN | IVI_VAL_DONT_CHECK_STATUS;  // 0x8018

constexpr AttributeRow kDriverRows[] = {
    //  id                                     name                                              type              default  text              flags                              table    read                 write
    {ZEMRO_ATTR_ID_QUERY_RESPONSE, "ZEMRO_ATTR_ID_QUERY_RESPONSE", AttrType::String, 0, "ZOLVEK,ZK9020,", IVI_VAL_NOT_USER_WRITABLE, nullptr, textRead("*IDN?\n"), noWrite()},
    {ZEMRO_ATTR_OPC_TIMEOUT, "ZEMRO_ATTR_OPC_TIMEOUT", AttrType::Int32, 10000, nullptr, kHidden | IVI_VAL_NEVER_CACHE, nullptr, noRead(), noWrite()},
    {ZEMRO_ATTR_VISA_RM_SESSION, "ZEMRO_ATTR_VISA_RM_SESSION", AttrType::Session, 0, nullptr, kHidden, nullptr, noRead(), noWrite()},
    {ZEMRO_ATTR_OPC_CALLBACK, "ZEMRO_ATTR_OPC_CALLBACK", AttrType::Addr, 0, nullptr, kHidden, nullptr, noRead(), noWrite()},
    {ZEMRO_ATTR_CHECK_STATUS_CALLBACK, "ZEMRO_ATTR_CHECK_STATUS_CALLBACK", AttrType::Addr, 0, nullptr, kHidden, nullptr, noRead(), noWrite()},
    {ZEMRO_ATTR_USER_INTERCHANGE_CHECK_CALLBACK, "ZEMRO_ATTR_USER_INTERCHANGE_CHECK_CALLBACK", AttrType::Addr, 0, nullptr, kHidden, nullptr, noRead(), noWrite()},
};

}  // namespace

std::span<const AttributeRow> driverAttributeRows() { return kDriverRows; }

}  // namespace zemro
