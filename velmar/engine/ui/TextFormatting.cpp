#include "velmar/engine/ui/TextFormatting.h"

#include <cstdio>

namespace {

char sharedBuffer[kTextFormatBufferSize];

}  // namespace

size_t utf8CutLength(const char* text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    size_t cut = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the start of the
    // character that would be split, and drop it whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::string formatSharedText(const char* format, va_list arguments)
{
    if (format == nullptr)
        return std::string();
    va_list copy;
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(sharedBuffer, sizeof sharedBuffer, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    const size_t written = static_cast<size_t>(needed) < sizeof sharedBuffer ? static_cast<size_t>(needed)
                                                                             : sizeof sharedBuffer - 1;
    if (static_cast<size_t>(needed) <= written)
        return std::string(sharedBuffer, written);
    // Cut: the buffer holds the first 2,047 bytes; the byte after them
    // tells whether the last character was split.
    std::string full(static_cast<size_t>(needed) + 1, '\0');
    va_copy(copy, arguments);
    std::vsnprintf(full.data(), full.size(), format, copy);
    va_end(copy);
    return std::string(full.data(), utf8CutLength(full.data(), static_cast<size_t>(needed), written));
}
