#pragma once

#include <cstdint>

class Event;
class EventDispatcher;
class InputTextField;
class KeyboardDelegate;
class NativeTextField;

// Native text entry: the text-input dispatcher, on which the update thread
// hears editing begin (event 0, a plain Event) and end (event 1, a
// DataEvent with "text"), the queue that carries those events over from
// the main thread, and the main thread's native sync, which keeps one
// native field per live InputTextField.
constexpr int32_t kTextEditingBeganEvent = 0;
constexpr int32_t kTextEditingEndedEvent = 1;

extern EventDispatcher& textInputDispatcher;

// Any thread; the queue owns the event from now on.
void queueTextInputEvent(Event* event);
// Global event 11: every queued event in order on the dispatcher, then deleted.
void deliverTextInputEvents();

// Global event 8: creates the native field of every new live field and
// applies its dirty changes, and removes the native fields of fields gone.
void syncNativeTextFields();
// Main thread: the native field of a live field, or none before its first sync.
NativeTextField* getNativeTextField(const InputTextField* field);
// Main thread, under the field-list lock: the live field a native field serves, or none.
InputTextField* findTextFieldOfNative(const NativeTextField* native);

// Made at global event 1, gone at global event 2.
KeyboardDelegate* getKeyboardDelegate();

// Every file that uses the module holds one; the first registers the
// module's global-event callbacks, the last one at exit removes them.
struct TextInputModuleHook {
    TextInputModuleHook();
    ~TextInputModuleHook();
};
static TextInputModuleHook textInputModuleHook;
