#pragma once

#include <cstddef>
#include <string>

class NativeTextField;

// The native fields' delegate, one per program: editing that begins and
// ends is queued for the update thread (text-input dispatcher events 0 and
// 1); typed changes are checked against the field's maximum length and
// copied into its InputTextField. Main thread; no state of its own.
class KeyboardDelegate {
public:
    // A native field without a live InputTextField may hold this many characters.
    static constexpr size_t kUnboundMaxLength = 9999;

    void textFieldDidBeginEditing(NativeTextField* field);
    void textFieldDidEndEditing(NativeTextField* field);
    bool textFieldShouldReturn(NativeTextField* field);
    // Replacing `length` bytes at `start` with the replacement; false refuses it.
    bool shouldChangeCharacters(NativeTextField* field, size_t start, size_t length, const std::string& replacement);

    // Characters of UTF-8 text, as a keyboard counts them.
    static size_t characterCount(const std::string& utf8);
};
