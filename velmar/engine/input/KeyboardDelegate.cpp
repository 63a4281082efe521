/*
 * Carries what happens in a native text field back to the engine by two routes. The beginning and
 * end of editing become events queued for the text-input dispatcher, while each typed change is
 * checked and written straight into the owning InputTextField under the field-list lock.
 */
#include "velmar/engine/input/KeyboardDelegate.h"

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/text/StringHelpers.h"

size_t KeyboardDelegate::characterCount(const std::string& utf8)
{
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts
    // once.
    for (unsigned char byte : utf8)
        if ((byte & 0xC0) != 0x80)
            ++count;
    return count;
}

void KeyboardDelegate::textFieldDidBeginEditing(NativeTextField*)
{
    queueTextInputEvent(new Event(kTextEditingBeganEvent, static_cast<EventDispatcher*>(&textInputDispatcher)));
}

void KeyboardDelegate::textFieldDidEndEditing(NativeTextField* field)
{
    auto* event = new DataEvent(kTextEditingEndedEvent, static_cast<EventDispatcher*>(&textInputDispatcher));
    // Quotes are replaced in a copy, so the native field keeps its own text. A null field sends an
    // empty string.
    std::string text = field != nullptr ? field->text : std::string();
    replaceSmartQuotes(text);
    event->stringValues["text"] = text;
    queueTextInputEvent(event);
}

bool KeyboardDelegate::textFieldShouldReturn(NativeTextField* field)
{
    if (field != nullptr) {
        field->resignFirstResponder();
        field->endEditing();
    }
    return true;
}

bool KeyboardDelegate::shouldChangeCharacters(NativeTextField* field, size_t start, size_t length,
                                              const std::string& replacement)
{
    if (field == nullptr)
        return false;
    const std::string& current = field->text;
    // Clamping start first keeps the subtraction below from wrapping round. For "hello" with start
    // 3 and length 9, length becomes 2.
    if (start > current.size())
        start = current.size();
    if (length > current.size() - start)
        length = current.size() - start;
    const std::string changed = current.substr(0, start) + replacement + current.substr(start + length);
    const size_t characters = characterCount(changed);
    // The lock spans both the lookup and the write, so the owner cannot leave the live list in
    // between.
    ThreadLock& lock = InputTextField::fieldListLock();
    lock.lock();
    InputTextField* owner = findTextFieldOfNative(field);
    bool allowed = false;
    if (owner == nullptr) {
        // The limit is tested for a negative value before the cast, which would turn it into a
        // huge one; a negative limit refuses every change. A refused change leaves the owner's
        // text as it was.
        allowed = characters <= kUnboundMaxLength;
    } else if (owner->maxLength >= 0 && characters <= static_cast<size_t>(owner->maxLength)) {
        owner->text = changed;
        allowed = true;
    }
    lock.unlock();
    return allowed;
}
