#pragma once

class NativeTextField;

// The platform's keyboard behind the native text fields: told when a field
// takes and gives up the keyboard and when that field moves. The desktop's
// is SDL's text input; without one, fields are typed into only by calls.
class NativeKeyboard {
public:
    virtual ~NativeKeyboard() = default;

    virtual void attach(NativeTextField* field) = 0;
    virtual void detach(NativeTextField* field) = 0;
    virtual void frameChanged(NativeTextField* field) = 0;
};

// The installed keyboard, or none. Main thread.
extern NativeKeyboard* currentNativeKeyboard;
