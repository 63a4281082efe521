/*
 * Feeds SDL's text and key events to the text field that holds the keyboard. start installs the
 * object as the native keyboard and registers an event watch, attach and detach choose the active
 * field and switch SDL's text input on and off, and the watch passes events to handleEvent, which
 * ignores them while no field is active.
 */
#include "velmar/platform/linux/SDLTextInput.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "velmar/engine/input/NativeTextField.h"

SDLTextInput::~SDLTextInput()
{
    stop();
}

bool SDLTextInput::start(std::string* error)
{
    if (started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error != nullptr)
            *error = std::string("the event queue cannot start: ") + SDL_GetError();
        return false;
    }
    started = true;
    // SDL starts with text input on; the input method only shows for a field.
    SDL_StopTextInput();
    previousKeyboard = currentNativeKeyboard;
    currentNativeKeyboard = this;
    SDL_AddEventWatch(&SDLTextInput::watchEvent, this);
    // A field may have taken the keyboard before this object was installed, so it is attached
    // here.
    if (NativeTextField* holder = NativeTextField::firstResponderField())
        attach(holder);
    return true;
}

void SDLTextInput::stop()
{
    if (!started)
        return;
    started = false;
    // The watch holds a bare pointer to this object, so it has to be removed before the object
    // goes; the destructor does so through stop.
    SDL_DelEventWatch(&SDLTextInput::watchEvent, this);
    if (active != nullptr)
        SDL_StopTextInput();
    active = nullptr;
    if (currentNativeKeyboard == this)
        currentNativeKeyboard = previousKeyboard;
    previousKeyboard = nullptr;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void SDLTextInput::attach(NativeTextField* field)
{
    if (field == nullptr)
        return;
    active = field;
    placeInputRect(field);
    SDL_StartTextInput();
}

void SDLTextInput::detach(NativeTextField* field)
{
    // When focus passes to another field and that one attaches first, the old field's late detach
    // must not switch text input off.
    if (field == nullptr || field != active)
        return;
    active = nullptr;
    SDL_StopTextInput();
}

void SDLTextInput::frameChanged(NativeTextField* field)
{
    if (field != nullptr && field == active)
        placeInputRect(field);
}

void SDLTextInput::placeInputRect(const NativeTextField* field)
{
    const NativeTextField::Frame& frame = field->getFrame();
    // SDL's rectangle holds whole numbers, so a frame x of 10.5 becomes 11.
    inputRect.x = static_cast<int>(std::lround(frame.x));
    inputRect.y = static_cast<int>(std::lround(frame.y));
    inputRect.w = static_cast<int>(std::lround(frame.width));
    inputRect.h = static_cast<int>(std::lround(frame.height));
    SDL_SetTextInputRect(&inputRect);
}

int SDLCALL SDLTextInput::watchEvent(void* userData, SDL_Event* event)
{
    if (userData != nullptr && event != nullptr)
        static_cast<SDLTextInput*>(userData)->handleEvent(*event);
    // SDL ignores what an event watch returns, so the event still reaches the queue.
    return 0;
}

void SDLTextInput::handleEvent(const SDL_Event& event)
{
    NativeTextField* field = active;
    if (field == nullptr)
        return;
    switch (event.type) {
    case SDL_TEXTINPUT:
        field->insertText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        field->setMarkedText(event.edit.text);
        break;
    case SDL_KEYDOWN:
        // While an input method composes, these keys are its own.
        if (!field->markedText.empty())
            break;
        // Backspace also acts on auto-repeat, so holding it keeps deleting; Return counts once per
        // press.
        if (event.key.keysym.sym == SDLK_BACKSPACE)
            field->deleteBackward();
        else if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
                 event.key.repeat == 0)
            field->pressReturn();
        break;
    default:
        break;
    }
}
