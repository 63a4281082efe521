/*
 * Moves the keyboard between fields and applies its edits to their text. The file-level holder and
 * each field's own flag change together: taking the keyboard makes the previous holder resign,
 * then tells the keyboard and lastly the delegate. Typing and deleting first ask the delegate,
 * which can refuse the change.
 */
#include "velmar/engine/input/NativeTextField.h"

#include "velmar/engine/input/KeyboardDelegate.h"
#include "velmar/engine/input/NativeKeyboard.h"

NativeKeyboard* currentNativeKeyboard = nullptr;

namespace {

NativeTextField* holder = nullptr;

}  // namespace

NativeTextField* NativeTextField::firstResponderField()
{
    return holder;
}

NativeTextField::NativeTextField(float x, float y, float width, float height)
{
    frame = Frame{x, y, width, height};
}

NativeTextField::~NativeTextField()
{
    // Resigning on the way out keeps holder from pointing at a destroyed field. A delegate that is
    // still set hears editing end from here.
    removeFromSuperview();
}

void NativeTextField::addToView()
{
    inView = true;
}

void NativeTextField::removeFromSuperview()
{
    endEditing();
    inView = false;
}

void NativeTextField::setFrame(const Frame& newFrame)
{
    frame = newFrame;
    if (firstResponder && currentNativeKeyboard != nullptr)
        currentNativeKeyboard->frameChanged(this);
}

bool NativeTextField::becomeFirstResponder()
{
    if (!inView)
        return false;
    if (firstResponder)
        return true;
    // The old field's detach and end callbacks run before this field's attach and begin callbacks.
    if (holder != nullptr)
        holder->resignFirstResponder();
    holder = this;
    firstResponder = true;
    if (currentNativeKeyboard != nullptr)
        currentNativeKeyboard->attach(this);
    if (delegate != nullptr)
        delegate->textFieldDidBeginEditing(this);
    return true;
}

void NativeTextField::resignFirstResponder()
{
    if (!firstResponder)
        return;
    // Cleared before the callbacks, so a delegate that ends editing again from inside one stops at
    // the check above.
    firstResponder = false;
    if (holder == this)
        holder = nullptr;
    markedText.clear();
    if (currentNativeKeyboard != nullptr)
        currentNativeKeyboard->detach(this);
    if (delegate != nullptr)
        delegate->textFieldDidEndEditing(this);
}

void NativeTextField::endEditing()
{
    resignFirstResponder();
}

// Start and length count bytes. Without a delegate every change is accepted.
bool NativeTextField::offerChange(size_t start, size_t length, const std::string& replacement)
{
    return delegate == nullptr || delegate->shouldChangeCharacters(this, start, length, replacement);
}

void NativeTextField::insertText(const std::string& utf8)
{
    if (!firstResponder || !userInteractionEnabled || utf8.empty())
        return;
    // Composed text is dropped even if the delegate then refuses the insertion.
    markedText.clear();
    if (offerChange(text.size(), 0, utf8))
        text += utf8;
}

void NativeTextField::deleteBackward()
{
    if (!firstResponder || !userInteractionEnabled || text.empty())
        return;
    // For "a" followed by a two-byte character the size is 3: start goes from 2 to 1 and two bytes
    // are erased.
    size_t start = text.size() - 1;
    // Back over continuation bytes to the start of the last character.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const size_t length = text.size() - start;
    if (offerChange(start, length, std::string()))
        text.erase(start, length);
}

void NativeTextField::pressReturn()
{
    if (!firstResponder || !userInteractionEnabled)
        return;
    if (delegate != nullptr)
        delegate->textFieldShouldReturn(this);
}
