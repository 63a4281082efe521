/*
 * Drives a text-input window through the whole application: text goes into the native field, a
 * frame carries it to the engine side, and Return makes the window report, refuse or ignore it.
 * The outcome is read from three places: the log of reported texts, the open alerts and the
 * messages of the top layer. The window's flags are set after it has opened, since they count when
 * Return is handled. Typing alone changes nothing on the engine side until a frame runs, so the
 * order of type(), pressReturn() and frames() matters throughout. Tests that open several windows
 * let the old one finish closing first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/velmar/engine/app/TopLayerFixture.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

namespace {

const char kInvalid[] = "You have entered invalid text. Please try again.";

// The "text" of every 81293 the window sends.
class EnteredLog : public Object {
public:
    void onEntered(Event* event)
    {
        // A failed ASSERT leaves only this handler, so nothing is logged and the test's comparison
        // of the texts fails as well.
        ASSERT_EQ(event->type, 81293);
        ASSERT_TRUE(event->isDataEvent());
        texts.push_back(static_cast<DataEvent*>(event)->stringValues["text"]);
    }
    std::vector<std::string> texts;
};

// The application with its top layer; each frame is a main-thread tick (the
// native fields follow their engine side) and then an update step (editing
// events reach the update thread, widgets tick), as the platform shell runs them.
class InputTextFieldWindowTest : public TopLayerFixture {
protected:
    // The application goes first, taking its windows along. The calls after it then clear what
    // lives outside the application, namely native fields, queued editing events, released objects
    // and running animations, so that none of it reaches the next test. The frame rate is put back
    // because the caret test changes it.
    void TearDown() override
    {
        deleteApplication();
        syncNativeTextFields();
        deliverTextInputEvents();
        flushReleasedObjects();
        stopAllAnimations();
        setFrameRate(60);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Must come before update(): text typed since the last frame then reaches the window
            // within this frame instead of the next.
            dispatchGlobalEvent(8);
            application->update();
            DisplayObject::validateInvalidatedObjects();
        }
    }
    // A text-input window asked for by the top layer, open, with the keyboard on its native field.
    InputTextFieldWindow* openWindow(int32_t maxLength)
    {
        InputTextFieldWindow* window =
            top->showTextInput("Name your keep", FunctorWrapper(&entered, &EnteredLog::onEntered), "", maxLength);
        // Fifteen frames are enough for the opening transition and for the native field to take
        // the keyboard, which type() insists on.
        frames(15);
        EXPECT_TRUE(window->isOpen());
        return window;
    }
    // The native field is looked up each time instead of being kept, as it belongs to the engine
    // field and not to the test.
    static NativeTextField* nativeOf(InputTextFieldWindow* window)
    {
        return getNativeTextField(window->getInputField());
    }
    // What SDL's text and Return events do to the field holding the keyboard.
    void type(InputTextFieldWindow* window, const std::vector<std::string>& pieces)
    {
        NativeTextField* native = nativeOf(window);
        ASSERT_NE(native, nullptr);
        // Typing needs the keyboard to be on this field. A failure here ends only the helper; the
        // test goes on without the text.
        ASSERT_TRUE(native->isFirstResponder());
        // Pieces are inserted one by one with no frame between them, so several insertions can
        // wait for the same frame.
        for (const std::string& piece : pieces)
            native->insertText(piece);
    }
    // Runs one frame, so text typed just before and the Return after it arrive together and in
    // order. The native field must exist.
    void pressReturn(InputTextFieldWindow* window)
    {
        nativeOf(window)->pressReturn();
        frames(1);
    }
    std::vector<AlertWindow*> openAlerts()
    {
        std::vector<AlertWindow*> open;
        // The top layer's alerts are filtered by isOpen(), so one that has been closed does not
        // count even if it is still listed.
        for (AlertWindow* alert : top->getAlerts())
            if (alert->isOpen())
                open.push_back(alert);
        return open;
    }
    std::vector<std::string> messages() { return messageTexts(); }
    // Compares addresses and does not look into the window, so it may be asked about one that has
    // already been deleted.
    bool registered(InputTextFieldWindow* window)
    {
        const std::vector<Window*>& windows = top->getWindows();
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    EnteredLog entered;
};

TEST_F(InputTextFieldWindowTest, TypedTextAndReturnAreReportedAndTheWindowGoes)
{
    InputTextFieldWindow* window = openWindow(24);
    EXPECT_EQ(window->modalType, 5504);
    EXPECT_TRUE(window->capturesKeys);
    InputTextField* field = window->getInputField();
    EXPECT_TRUE(field->inputEnabled);
    EXPECT_EQ(field->maxLength, 24);
    EXPECT_FALSE(window->isTouchEnabled()) << "editing began: the keyboard has it";

    type(window, {"Ember", " ", "Hold"});
    // Without this frame the typed text would still be on the native side and the display would be
    // empty.
    frames(1);
    EXPECT_EQ(window->getTextDisplay()->getText(), "Ember Hold") << "the display follows the typing";
    EXPECT_TRUE(entered.texts.empty()) << "nothing is reported before Return";

    pressReturn(window);
    EXPECT_EQ(entered.texts, (std::vector<std::string>{"Ember Hold"}));
    EXPECT_EQ(window->getText(), "Ember Hold");
    EXPECT_TRUE(window->isTouchEnabled());
    EXPECT_FALSE(window->isOpen());
    EXPECT_FALSE(field->inputEnabled) << "its own closing gives the keyboard back to nobody";
    EXPECT_TRUE(openAlerts().empty());
    // Closed and gone are two steps: isOpen() is false at once, but the window stays registered
    // until its transition has run.
    frames(20);
    EXPECT_FALSE(registered(window)) << "gone after its close transition";
}

TEST_F(InputTextFieldWindowTest, LongTextsAreCutToTheByteLimit)
{
    struct Case {
        int32_t maxLength;
        std::vector<std::string> typed;
        std::string reported;
    };
    std::vector<Case> cases;
    // Thirty keys: the native field takes 24 characters, and all of them are reported.
    Case thirty{24, {}, "abcdefghijklmnopqrstuvwx"};
    // The keys run from a to z and on to d. Each is an insertion of its own, so the limit has to
    // hold over the sum of them: the first 24 give a to x and the last six are refused.
    for (int i = 0; i < 30; ++i)
        thirty.typed.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    cases.push_back(thirty);
    // Three characters fit the field, but the keyboard hands each byte above
    // 0x7F over as a '?': six bytes, cut to four.
    cases.push_back({4, {"\xC3\xA9\xC3\xA9\xC3\xA9"}, "????"});
    for (const Case& c : cases) {
        // The log outlives the windows, so each round starts by emptying it.
        entered.texts.clear();
        InputTextFieldWindow* window = openWindow(c.maxLength);
        type(window, c.typed);
        pressReturn(window);
        EXPECT_EQ(entered.texts, (std::vector<std::string>{c.reported})) << c.maxLength;
        // Lets the closing transition end before the next round opens its window.
        frames(20);
    }
}

// Another producer of the text-input queue may hand over UTF-8: a character
// the byte limit would split is dropped whole.
TEST_F(InputTextFieldWindowTest, AUTF8TextIsCutOnACharacterBoundary)
{
    const struct {
        int32_t maxLength;
        std::string ended;
        std::string reported;
    } cases[] = {
        {8, "abc\xE2\x82\xAC\xE2\x82\xAC", "abc\xE2\x82\xAC"},
        {8, "ab\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC\xE2\x82\xAC"},
        {3, "\xC3\xA9\xC3\xA9", "\xC3\xA9"},
        {4, "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        entered.texts.clear();
        openWindow(c.maxLength);
        // The ended event is made by hand and put into the queue, which goes round the native
        // field and its own handling of characters.
        auto* ended = new DataEvent(kTextEditingEndedEvent, static_cast<EventDispatcher*>(&textInputDispatcher));
        ended->stringValues["text"] = c.ended;
        queueTextInputEvent(ended);
        frames(1);
        EXPECT_EQ(entered.texts, (std::vector<std::string>{c.reported})) << c.maxLength;
        frames(20);
    }
}

TEST_F(InputTextFieldWindowTest, BlankTextRaisesTheInvalidTextAlertUnlessBlanksAreAllowed)
{
    InputTextFieldWindow* window = openWindow(24);
    // Three spaces are blank but not empty; an empty text takes another path and raises no alert.
    type(window, {"   "});
    pressReturn(window);
    EXPECT_TRUE(entered.texts.empty());
    const std::vector<AlertWindow*> alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getMessage(), kInvalid);
    EXPECT_FALSE(window->isOpen()) << "an alert closes the window";
    EXPECT_EQ(window->getInputField()->getText(), "") << "the text is cleared";
    // An open alert would hold the keyboard back from the next window.
    top->closeAllAlerts();
    frames(20);

    window = openWindow(24);
    // Set on an open window and still in time, because blanks are judged at Return.
    window->allowBlank = true;
    type(window, {"   "});
    pressReturn(window);
    EXPECT_EQ(entered.texts, (std::vector<std::string>{"   "}));
    EXPECT_TRUE(openAlerts().empty());
}

TEST_F(InputTextFieldWindowTest, BannedWordsAreRefusedOrStarred)
{
    struct Case {
        bool reject;
        bool censor;
        std::string typed;
        bool accepted;
        std::string reported;
    };
    // Refusing wins when both flags are set, as the second row shows. Starring keeps the length,
    // four stars for four letters, and leaves the other words alone. With both flags off the text
    // passes unchanged, and a text without a banned word is untouched by either.
    const Case cases[] = {
        {true, false, "Big Crap Tower", false, ""},
        {true, true, "Big Crap Tower", false, ""},
        {false, true, "Big Crap Tower", true, "Big **** Tower"},
        {false, false, "Big Crap Tower", true, "Big Crap Tower"},
        {true, true, "Stone Gate", true, "Stone Gate"},
    };
    for (const Case& c : cases) {
        entered.texts.clear();
        InputTextFieldWindow* window = openWindow(24);
        window->rejectBannedWords = c.reject;
        window->censorBannedWords = c.censor;
        type(window, {c.typed});
        pressReturn(window);
        if (c.accepted) {
            EXPECT_EQ(entered.texts, (std::vector<std::string>{c.reported})) << c.typed;
            // The window itself holds the starred text too, not only the event.
            EXPECT_EQ(window->getText(), c.reported);
            EXPECT_TRUE(openAlerts().empty());
        } else {
            EXPECT_TRUE(entered.texts.empty()) << c.typed;
            const std::vector<AlertWindow*> alerts = openAlerts();
            ASSERT_EQ(alerts.size(), 1u) << c.typed;
            EXPECT_EQ(alerts[0]->getMessage(), kInvalid);
            top->closeAllAlerts();
        }
        frames(20);
    }
}

TEST_F(InputTextFieldWindowTest, EmptyTextClosesWithoutAReportOrKeepsTheKeyboard)
{
    InputTextFieldWindow* window = openWindow(24);
    pressReturn(window);
    EXPECT_TRUE(entered.texts.empty());
    EXPECT_FALSE(window->isOpen());
    EXPECT_TRUE(openAlerts().empty()) << "an empty text is no invalid text";
    frames(20);

    window = openWindow(24);
    window->closeOnEmpty = false;
    pressReturn(window);
    EXPECT_TRUE(window->isOpen());
    // Return ends the editing, and it takes one more frame until the native field has the keyboard
    // again.
    frames(1);
    EXPECT_TRUE(nativeOf(window)->isFirstResponder()) << "the field takes the keyboard again";

    // The same window still has closeOnEmpty off. It closes all the same, because an allowed empty
    // text counts as a valid entry and is reported like one.
    window->allowEmpty = true;
    pressReturn(window);
    EXPECT_EQ(entered.texts, (std::vector<std::string>{""})) << "an allowed empty text is reported";
    EXPECT_FALSE(window->isOpen());
}

TEST_F(InputTextFieldWindowTest, WithoutAlertsAnInvalidTextIsATwoSecondMessageAndTheWindowStays)
{
    InputTextFieldWindow* window = openWindow(24);
    window->alertOnInvalid = false;
    type(window, {" "});
    pressReturn(window);
    EXPECT_TRUE(openAlerts().empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{kInvalid}));
    EXPECT_TRUE(window->isOpen());
    frames(1);
    NativeTextField* native = nativeOf(window);
    EXPECT_TRUE(native->isFirstResponder()) << "the field takes the keyboard again";

    // At 60 frames a second, about 112 frames since Return are 1.87 s, still short of 2 s. The 50
    // after that make 2.7 s, past the 2.6 s at which the message has faded out.
    frames(110);
    EXPECT_EQ(messages().size(), 1u) << "shown for 2 seconds";
    frames(50);
    EXPECT_TRUE(messages().empty()) << "faded out 0.6 s later";

    // Takes the refused space away, so that the report can be the new text alone.
    native->deleteBackward();
    type(window, {"Second try"});
    pressReturn(window);
    EXPECT_EQ(entered.texts, (std::vector<std::string>{"Second try"}));
}

TEST_F(InputTextFieldWindowTest, AnAlertTakesTheKeyboardUntilAWindowCloses)
{
    InputTextFieldWindow* window = openWindow(24);
    type(window, {"Ash"});
    top->showAlertMessage("Connection lost", -1);
    EXPECT_FALSE(window->getInputField()->inputEnabled);
    // Brings "Ash" over to the engine side and lets the native field learn that input is off.
    frames(1);
    type(window, {"fall"});
    EXPECT_EQ(window->getInputField()->getText(), "Ash") << "typing goes nowhere while the alert is up";

    top->closeAllAlerts();
    EXPECT_TRUE(window->getInputField()->inputEnabled) << "a 5500 gives the keyboard back";
    frames(1);
    type(window, {"fall"});
    pressReturn(window);
    // One "fall" and not two: what was typed under the alert was dropped, not held back for later.
    EXPECT_EQ(entered.texts, (std::vector<std::string>{"Ashfall"}));
}

TEST_F(InputTextFieldWindowTest, TheCaretBlinksOncePerPeriodOnTheEngineClockAtAnyFrameRate)
{
    for (int fps : {60, 30}) {
        // Set before the window opens, so that its whole life runs at one rate.
        setFrameRate(fps);
        InputTextFieldWindow* window = openWindow(24);
        Fill* caret = window->getCaret();
        // Off the frame grid, so that no frame ends on a period boundary.
        gameTime = 0.0125f;
        // Toggles are found by comparing alpha with the frame before, so the test does not depend
        // on whether the caret starts out visible.
        float last = caret->alpha;
        std::vector<int> toggledAt;
        // 2.5 s give 150 or 75 frames, enough for four toggles but not for a fifth at 3.0 s.
        const int count = static_cast<int>(2.5f * static_cast<float>(fps));
        for (int frame = 1; frame <= count; ++frame) {
            frames(1);
            if (caret->alpha != last)
                toggledAt.push_back(frame);
            last = caret->alpha;
        }
        // 0.6, 1.2, 1.8 and 2.4 s are passed in the frames that reach 0.6 n - 0.0125 s.
        const std::vector<int> expected = fps == 60 ? std::vector<int>{36, 72, 108, 144}
                                                    : std::vector<int>{18, 36, 54, 72};
        EXPECT_EQ(toggledAt, expected) << fps;
        window->hide(true);
        EXPECT_EQ(caret->alpha, 0.0f) << "hidden when closed";
        frames(20);
    }
}

}  // namespace
