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

std::string utf8FirstCharacters(const std::string& text, size_t count)
{
    size_t at = 0;
    for (size_t taken = 0; taken < count && at < text.size(); ++taken) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        // A broken sequence counts its bytes one by one rather than swallow what follows.
        for (size_t k = 1; k < length; ++k)
            if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        at += length;
    }
    return text.substr(0, at);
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
