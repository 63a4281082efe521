#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// printf-style formatting for widget texts. Formats come from the code,
// never from outside text: outside text goes in as a "%s" argument.

// The buffer that text fields, label boxes and windows format into.
constexpr size_t kTextFormatBufferSize = 2048;

// Formats into the shared buffer and returns the result, cut to at most
// 2,047 bytes without splitting a UTF-8 character. Update thread only.
std::string formatSharedText(const char* format, va_list arguments);

// The length to which text may be cut so that it holds at most maxBytes
// bytes and ends on a whole UTF-8 character.
size_t utf8CutLength(const char* text, size_t length, size_t maxBytes);

// The first count characters of UTF-8 text, never splitting one; a lead
// byte without all its continuation bytes counts as a character of its own.
std::string utf8FirstCharacters(const std::string& text, size_t count);
