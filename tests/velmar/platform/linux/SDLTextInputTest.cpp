/*
 * Checks the path from SDL text and key events through the active native text field up to the
 * engine's input field and the text-input window. Events are pushed into SDL's queue and act on
 * the field before the push returns, while the notices that editing began or ended wait for a
 * later global event. The fixture starts the input, connects a log to the text dispatcher and
 * undoes both, so each test begins with no field holding the keyboard.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/NativeKeyboard.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/platform/linux/SDLTextInput.h"

namespace {

class EndedLog : public Object {
public:
    void onEvent(Event* event)
    {
        // Only the ended event is read as a DataEvent; anything else is logged as a marker, so the
        // log shows the order as well as the text.
        if (event->type == kTextEditingEndedEvent)
            texts.push_back(static_cast<DataEvent*>(event)->stringValues["text"]);
        else
            texts.push_back("<began>");
    }
    std::vector<std::string> texts;
};

// The "text" of each event, whatever its type.
class TextLog : public Object {
public:
    void onEvent(Event* event) { texts.push_back(static_cast<DataEvent*>(event)->stringValues["text"]); }
    std::vector<std::string> texts;
};

class SDLTextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(input.start(&error)) << error;
        // Sent after the start so that the input is in place when the handlers of event 1 run.
        dispatchGlobalEvent(1);
        textInputDispatcher.addAnyEventListener(FunctorWrapper(&log, &EndedLog::onEvent));
    }
    void TearDown() override
    {
        // These two run while the log is still registered and the input still started, so that
        // work left over from a test does not spill into the next.
        dispatchGlobalEvent(8);
        dispatchGlobalEvent(11);
        textInputDispatcher.removeListenersOfObject(&log);
        dispatchGlobalEvent(2);
        input.stop();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // No pump is needed afterwards: SDL_PushEvent runs the event watches before it returns.
    // Copying one byte less than the buffer into a zeroed event keeps the terminator.
    static void typeText(const char* utf8)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    // Sends the input method's unfinished text, which goes to the field's markedText and not to
    // its text.
    static void compose(const char* utf8)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_TEXTEDITING;
        std::strncpy(event.edit.text, utf8, sizeof event.edit.text - 1);
        SDL_PushEvent(&event);
    }
    static void key(SDL_Keycode symbol)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = symbol;
        SDL_PushEvent(&event);
    }

    SDLTextInput input;
    EndedLog log;
};

TEST_F(SDLTextInputTest, TextInputIsOnOnlyWhileAFieldHoldsTheKeyboard)
{
    EXPECT_EQ(currentNativeKeyboard, &input);
    EXPECT_FALSE(SDL_IsTextInputActive());
    NativeTextField field(30.0f, 40.0f, 200.0f, 24.0f);
    field.addToView();
    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(input.getActiveField(), &field);
    EXPECT_EQ(input.getInputRect().x, 30);
    EXPECT_EQ(input.getInputRect().y, 40);
    EXPECT_EQ(input.getInputRect().w, 200);
    EXPECT_EQ(input.getInputRect().h, 24);
    // The rectangle must follow a frame change while the field is active, not just be taken when
    // it gains the keyboard.
    field.setFrame({5.0f, 6.0f, 100.0f, 20.0f});
    EXPECT_EQ(input.getInputRect().x, 5) << "the input method follows the field";
    field.resignFirstResponder();
    EXPECT_FALSE(SDL_IsTextInputActive());
    typeText("lost");
    EXPECT_TRUE(field.text.empty()) << "nothing is typed into a field without the keyboard";
}

TEST_F(SDLTextInputTest, SDLsEventsTypeIntoTheField)
{
    NativeTextField field(0, 0, 100, 20);
    field.addToView();
    field.becomeFirstResponder();
    typeText("ab");
    // One character in two UTF-8 bytes. The Backspace below must remove both, or the text would
    // end in half a character.
    typeText("\xC3\xA7");
    EXPECT_EQ(field.text, "ab\xC3\xA7");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field.text, "ab");
    compose("k");
    EXPECT_EQ(field.markedText, "k");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field.text, "ab") << "the input method's own keys while it composes";
    // Committed text replaces the composition: the marked text empties and the three bytes of this
    // one character are appended.
    typeText("\xE3\x81\x8B");
    EXPECT_EQ(field.markedText, "");
    EXPECT_EQ(field.text, "ab\xE3\x81\x8B");
}

// Typed text and Return reach the update thread as the end of editing with the text.
TEST_F(SDLTextInputTest, ReturnEndsTheEditingOfTheEnginesField)
{
    InputTextField field(1, "", 240.0f, 160.0f, 200.0f, 30.0f);
    // Input that does not fit in 5 characters is refused whole, not cut: "Ca" stays when "stle"
    // comes, "s" makes "Cas", and "mp" fills it to "Casmp".
    field.setMaxLength(5);
    field.requestFocus();
    dispatchGlobalEvent(8);
    EXPECT_TRUE(SDL_IsTextInputActive());
    for (const char* text : {"Ca", "stle", "s"})
        typeText(text);
    key(SDLK_a);  // a key with no text meaning is left to the key records
    EXPECT_EQ(field.getText(), "Cas") << "\"stle\" would have made 6 characters";
    typeText("mp");
    key(SDLK_RETURN);
    // The keyboard is given up at once on Return, but the log gets its events only with the
    // dispatch of 11.
    EXPECT_FALSE(SDL_IsTextInputActive());
    dispatchGlobalEvent(11);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"<began>", "Casmp"}));
}

// The top layer's text-input window typed into from the desktop's keyboard.
TEST_F(SDLTextInputTest, TheTextInputWindowTakesWhatIsTypedOnTheKeyboard)
{
    FakeGraphics fake;
    auto* application = new VelmarApplication();
    application->setLoadingPause(false);
    auto* top = new TopLayer();
    application->setTopLayer(top);
    // One frame is event 8 followed by the application's update, in that order.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            dispatchGlobalEvent(8);
            application->update();
        }
    };
    TextLog entered;
    InputTextFieldWindow* window =
        top->showTextInput("Name your keep", FunctorWrapper(&entered, &TextLog::onEvent), "", 6);
    // The window takes some frames to open, and its field has the keyboard once it is open.
    frames(15);
    ASSERT_TRUE(window->isOpen());
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the window's field holds the keyboard";
    // The limit is 6: "Emb" and "er" make 5, and "fall" would make 9 and is refused. Backspace
    // leaves "Embe", and "!" makes "Embe!".
    for (const char* text : {"Emb", "er", "fall"})
        typeText(text);
    key(SDLK_BACKSPACE);
    typeText("!");
    key(SDLK_RETURN);
    EXPECT_FALSE(SDL_IsTextInputActive());
    frames(1);
    EXPECT_EQ(entered.texts, (std::vector<std::string>{"Embe!"})) << "six characters at most, one taken back";
    EXPECT_FALSE(window->isOpen());

    // The top layer is detached before the application is deleted. Released objects and running
    // animations are then cleared while the fake graphics still exists, since it was declared
    // first and is destroyed last.
    application->setTopLayer(nullptr);
    delete application;
    flushReleasedObjects();
    stopAllAnimations();
    dispatchGlobalEvent(1);  // TearDown's delegate
}

}  // namespace
