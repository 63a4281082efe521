/*
 * Keeps the wanted state of the text fields on the engine side, together with a program-wide list
 * of the live ones. The constructor adds a field to the list and the destructor takes it out; most
 * setters store a value and raise a dirty flag for the native sync. One lock guards both the list
 * and the fields' contents, so a setter's value and its flag change together for the other thread.
 * A tap inside an enabled field ends in the same focus request as requestFocus.
 */
#include "velmar/engine/input/InputTextField.h"

#include <algorithm>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/input/InputEvent.h"

namespace {

std::vector<InputTextField*>& fieldList()
{
    // Allocated on first use and never deleted, so a field created during static initialisation or
    // destroyed at program exit still finds the list.
    static auto* list = new std::vector<InputTextField*>();
    return *list;
}

class FieldListGuard {
public:
    FieldListGuard() { InputTextField::fieldListLock().lock(); }
    ~FieldListGuard() { InputTextField::fieldListLock().unlock(); }
    FieldListGuard(const FieldListGuard&) = delete;
    FieldListGuard& operator=(const FieldListGuard&) = delete;
};

}  // namespace

ThreadLock& InputTextField::fieldListLock()
{
    // Never deleted for the same reason as the list: a field destroyed at exit still has to lock
    // it.
    static auto* lock = new ThreadLock();
    return *lock;
}

InputTextField::InputTextField(int32_t alignment, const std::string& placeholder, float x, float y, float width,
                               float height)
{
    className = "InputTextField";
    FieldListGuard guard;
    fieldList().push_back(this);
    this->width = width;
    this->height = height;
    this->alignment = alignment;
    this->placeholder = placeholder;
    backgroundColour = kColourBlack;
    textColour = kColourWhite;
    borderStyle = 0;
    autocorrection = false;
    styleDirty = true;
    this->x = x;
    this->y = y;
    frameDirty = true;
    textDirty = true;
    firstShow = true;
    inputDirty = true;
    // Unlike the other parts, the font starts out with nothing to copy; setFont raises this flag
    // once a name and size exist.
    fontDirty = false;
}

InputTextField::~InputTextField()
{
    FieldListGuard guard;
    std::vector<InputTextField*>& list = fieldList();
    // remove closes the gap without reordering the other fields, so the list stays in creation
    // order.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<InputTextField*> InputTextField::liveFields()
{
    // The copy lets a caller walk the fields without holding the lock, but it holds plain pointers
    // and keeps no field alive.
    FieldListGuard guard;
    return fieldList();
}

InputTextField* InputTextField::findLive(int32_t objectId)
{
    FieldListGuard guard;
    for (InputTextField* field : fieldList())
        if (field->getId() == objectId)
            return field;
    return nullptr;
}

void InputTextField::setStyle(int32_t newTextColour, int32_t newBackgroundColour, int32_t newBorderStyle,
                              bool newAutocorrection)
{
    FieldListGuard guard;
    textColour = newTextColour;
    backgroundColour = newBackgroundColour;
    borderStyle = newBorderStyle;
    autocorrection = newAutocorrection;
    styleDirty = true;
}

void InputTextField::setPosition(float newX, float newY)
{
    FieldListGuard guard;
    x = newX;
    y = newY;
    frameDirty = true;
}

void InputTextField::setFont(const std::string& name, int32_t size)
{
    FieldListGuard guard;
    fontName = name;
    fontSize = size;
    fontDirty = true;
}

void InputTextField::setText(const std::string& newText)
{
    FieldListGuard guard;
    text = newText;
    textDirty = true;
}

// Raises no dirty flag because KeyboardDelegate reads the limit at each typed change. Text that is
// already longer is not cut.
void InputTextField::setMaxLength(int32_t length)
{
    FieldListGuard guard;
    maxLength = length;
}

void InputTextField::setPrompts(const std::string& title, const std::string& message)
{
    FieldListGuard guard;
    promptTitle = title;
    promptMessage = message;
}

void InputTextField::enableInput()
{
    FieldListGuard guard;
    inputEnabled = true;
    inputDirty = true;
}

void InputTextField::disableInput()
{
    FieldListGuard guard;
    inputEnabled = false;
    inputDirty = true;
}

void InputTextField::requestFocus()
{
    FieldListGuard guard;
    focusRequested = true;
}

std::string InputTextField::getText() const
{
    FieldListGuard guard;
    return text;
}

bool InputTextField::isFocusRequested() const
{
    FieldListGuard guard;
    return focusRequested;
}

float InputTextField::getLeft() const
{
    // With x 100 and width 200 the left edge is 0 for centre alignment, -100 for right alignment
    // and 100 otherwise.
    if (alignment == 1)
        return x - width / 2.0f;
    if (alignment == 2)
        return x - width;
    return x;
}

int32_t InputTextField::handleTap(InputEvent* event)
{
    if (event == nullptr || event->phase != InputEvent::kTapRelease)
        return 1;
    FieldListGuard guard;
    if (!inputEnabled)
        return 1;
    // getLeft takes no lock itself, so calling it with the lock held does not lock twice. Points
    // exactly on an edge count as inside.
    const float left = getLeft();
    if (event->x < left || event->x > left + width || event->y < y || event->y > y + height)
        return 1;
    focusRequested = true;
    return 0;
}
