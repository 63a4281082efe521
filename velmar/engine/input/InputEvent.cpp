/*
 * Stamps input records with the current time at construction and reset.
 */
#include "velmar/engine/input/InputEvent.h"

InputEvent::InputEvent() : time(getTime()) {}

void InputEvent::reset()
{
    *this = InputEvent();
}
