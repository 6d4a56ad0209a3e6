// The analyzer's own attributes, ascending by id.  Filled family by family.
#include "attributes/attribute_rows.h"

namespace zemro {

std::span<const AttributeRow> vendorAttributeRows() { return {}; }

}  // namespace zemro
