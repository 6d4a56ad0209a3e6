// SPDX-License-Identifier: MIT
#include <cstring>

#include "session/frame.h"

namespace zemro {

ViStatus copyReturnedText(const char *text, ViInt32 size, ViChar *buffer)
{
    const size_t length = std::strlen(text);
    const ViInt32 needed = static_cast<ViInt32>(length + 1);
    if (size == 0) return needed;
    if (buffer == nullptr) return IVI_ERROR_INVALID_PARAMETER;
    // For "ABC" needed is 4: size 3 stores "AB" and a NUL and returns 4. A negative size copies
    // the whole text, and size 0 has returned above, before the buffer matters.
    if (size > 0 && size < needed) {
        std::memcpy(buffer, text, static_cast<size_t>(size - 1));
        buffer[size - 1] = '\0';
        return needed;
    }
    std::memcpy(buffer, text, length + 1);
    return 0;
}

}  // namespace zemro
