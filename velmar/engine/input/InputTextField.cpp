#include "velmar/engine/input/InputTextField.h"

#include <algorithm>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/input/InputEvent.h"

namespace {

std::vector<InputTextField*>& fieldList()
{
    static auto* list = new std::vector<InputTextField*>();
    return *list;
}

class FieldListGuard {
public:
    FieldListGuard() { InputTextField::fieldListLock().lock(); }
    ~FieldListGuard() { InputTextField::fieldListLock().unlock(); }
};

}  // namespace

ThreadLock& InputTextField::fieldListLock()
{
    static auto* lock = new ThreadLock();
    return *lock;
}

InputTextField::InputTextField(int32_t alignment, const std::string& placeholder, float x, float y, float width,
                               float height)
    : x(x), y(y), width(width), height(height), alignment(alignment), placeholder(placeholder)
{
    className = "InputTextField";
    FieldListGuard guard;
    fieldList().push_back(this);
}

InputTextField::~InputTextField()
{
    FieldListGuard guard;
    std::vector<InputTextField*>& list = fieldList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<InputTextField*> InputTextField::liveFields()
{
    FieldListGuard guard;
    return fieldList();
}

int32_t InputTextField::handleTap(InputEvent* event)
{
    if (event == nullptr || !inputEnabled || event->phase != InputEvent::kTapRelease)
        return 1;
    float left = x;
    if (alignment == 1)
        left = x - width / 2.0f;
    else if (alignment == 2)
        left = x - width;
    if (event->x < left || event->x > left + width || event->y < y || event->y > y + height)
        return 1;
    focusRequested = true;
    return 0;
}
