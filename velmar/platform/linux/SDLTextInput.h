#pragma once

#include <SDL2/SDL_events.h>

#include <string>

#include "velmar/engine/input/NativeKeyboard.h"

// The desktop's keyboard for native text fields: SDL's text input, on only
// while a field holds the keyboard and placed over that field's frame for
// the input method's candidate window. SDL's text, editing, Backspace and
// Return events reach that field as it is typed into. Main thread only:
// events are watched as they are queued.
class SDLTextInput : public NativeKeyboard {
public:
    SDLTextInput() = default;
    ~SDLTextInput() override;
    SDLTextInput(const SDLTextInput&) = delete;
    SDLTextInput& operator=(const SDLTextInput&) = delete;

    // Installs itself as the native keyboard; text input stays off until a field asks.
    bool start(std::string* error);
    void stop();
    bool isStarted() const { return started; }

    void attach(NativeTextField* field) override;
    void detach(NativeTextField* field) override;
    void frameChanged(NativeTextField* field) override;

    void handleEvent(const SDL_Event& event);
    NativeTextField* getActiveField() const { return active; }
    // The rectangle last handed to SDL, in window points.
    const SDL_Rect& getInputRect() const { return inputRect; }

private:
    static int SDLCALL watchEvent(void* userData, SDL_Event* event);
    void placeInputRect(const NativeTextField* field);

    bool started = false;
    NativeKeyboard* previousKeyboard = nullptr;
    NativeTextField* active = nullptr;
    SDL_Rect inputRect{0, 0, 0, 0};
};
