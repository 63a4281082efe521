/*
 * Drives text fields through the global events and checks what reaches the native field, the
 * keyboard and the editing listeners. Setters and focus requests on an InputTextField only mark
 * work; global event 8 carries it to the native field, and typing returns through the shared
 * keyboard delegate into the field's text. Began and ended notices wait in a queue until global
 * event 11 hands them to textInputDispatcher. The fixture supplies a fake keyboard and a log of
 * those notices, and resets the screen and device globals afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/KeyboardDelegate.h"
#include "velmar/engine/input/NativeKeyboard.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/services/Device.h"

namespace {

// What the platform keyboard is told.
class RecordingKeyboard : public NativeKeyboard {
public:
    // watched is null until a test sets it, so until then a real field is logged as "attach
    // other". Pointers are only compared here, never followed.
    void attach(NativeTextField* field) override { log.push_back(field == watched ? "attach" : "attach other"); }
    void detach(NativeTextField* field) override { log.push_back(field == watched ? "detach" : "detach other"); }
    void frameChanged(NativeTextField*) override { log.push_back("frame"); }
    NativeTextField* watched = nullptr;
    std::vector<std::string> log;
};

// The text-input dispatcher's events as "began" and "ended:<text>".
class EditingLog : public Object {
public:
    void onEvent(Event* event)
    {
        if (event->type == kTextEditingBeganEvent)
            entries.push_back("began");
        else if (event->type == kTextEditingEndedEvent && event->isDataEvent())
            entries.push_back("ended:" + static_cast<DataEvent*>(event)->stringValues["text"]);
    }
    std::vector<std::string> entries;
};

class NativeTextInputTest : public ::testing::Test {
protected:
    // Event 1 comes first so that a delegate is ready for the native fields a test creates. The
    // keyboard and the log are fixture members handed out by address, so TearDown must take both
    // back.
    void SetUp() override
    {
        savedMetrics = screenMetrics;
        savedScale = screenScale;
        dispatchGlobalEvent(1);  // the application exists: the delegate is made
        currentNativeKeyboard = &keyboard;
        textInputDispatcher.addAnyEventListener(FunctorWrapper(&log, &EditingLog::onEvent));
    }
    // The order matters. A test's local fields are already destroyed, so the sync removes their
    // natives while keyboard and delegate still exist, and the delivery empties the queue before
    // the next test. Only then are the log and the keyboard, which die with the fixture, unhooked
    // and the application ended.
    void TearDown() override
    {
        syncNativeTextFields();  // natives of the dead fields go
        deliverTextInputEvents();
        textInputDispatcher.removeListenersOfObject(&log);
        currentNativeKeyboard = nullptr;
        dispatchGlobalEvent(2);
        screenMetrics = savedMetrics;
        screenScale = savedScale;
        interfaceRotation = 0.0f;
        deviceClass = 0;
    }
    // One main-thread tick, then the update step that delivers.
    void tick()
    {
        // Event 8 may queue began or ended notices and event 11 delivers them, so in this order a
        // notice raised by the tick arrives within the same call.
        dispatchGlobalEvent(8);
        dispatchGlobalEvent(11);
    }

    ScreenMetrics savedMetrics;
    float savedScale = 1.0f;
    RecordingKeyboard keyboard;
    EditingLog log;
};

TEST_F(NativeTextInputTest, ANewFieldGetsItsNativeFieldAtTheNextTick)
{
    InputTextField field(1, "Name of the game", 240.0f, 160.0f, 200.0f, 30.0f);
    EXPECT_EQ(field.getText(), "");
    EXPECT_EQ(getNativeTextField(&field), nullptr) << "not at construction";
    tick();
    NativeTextField* native = getNativeTextField(&field);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->isInView());
    EXPECT_EQ(native->placeholder, "Name of the game");
    EXPECT_EQ(native->text, "");
    EXPECT_EQ(native->textAlignment, 1);
    EXPECT_EQ(native->returnKeyType, 9);
    EXPECT_EQ(native->delegate, getKeyboardDelegate());
    EXPECT_EQ(native->textColour, InputTextField::kColourWhite);
    EXPECT_EQ(native->backgroundColour, InputTextField::kColourBlack);
    EXPECT_FALSE(native->isFirstResponder());
    // These flags mark changes still to be copied to the native field, so none may remain set
    // after the tick.
    EXPECT_FALSE(field.styleDirty || field.textDirty || field.frameDirty || field.firstShow || field.inputDirty);
    tick();
    EXPECT_EQ(getNativeTextField(&field), native) << "one native field for the field's life";
}

TEST_F(NativeTextInputTest, DirtyChangesReachTheNativeField)
{
    InputTextField field(0, "", 10.0f, 10.0f, 100.0f, 20.0f);
    tick();
    NativeTextField* native = getNativeTextField(&field);
    ASSERT_NE(native, nullptr);
    deviceClass = 1;
    // The arguments are text colour, background colour, border style and autocorrection. An
    // unknown code must not stop the valid arguments of the same call from taking effect.
    field.setStyle(7, InputTextField::kColourClear, 5, true);  // 7: no such colour; 5: no such border
    field.setFont("Title.ttf", 9);
    field.setText("abc");
    field.disableInput();
    tick();
    EXPECT_EQ(native->textColour, InputTextField::kColourWhite) << "unknown codes leave the colour";
    EXPECT_EQ(native->backgroundColour, InputTextField::kColourClear);
    EXPECT_EQ(native->borderStyle, 0);
    EXPECT_TRUE(native->autocorrection);
    EXPECT_EQ(native->fontName, "Title.ttf");
    EXPECT_EQ(native->fontSize, 18.0f) << "doubled on tablets";
    EXPECT_EQ(native->text, "abc");
    EXPECT_FALSE(native->userInteractionEnabled);

    // While a movie plays the field takes no input, until an input change says otherwise.
    field.enableInput();
    tick();
    EXPECT_TRUE(native->userInteractionEnabled);
    // No setter is called here: the tick itself asks the hook and switches interaction off. The
    // later enableInput() marks a change, and that change wins although the hook still returns
    // true.
    moviePlayingHook.store([] { return true; });
    tick();
    EXPECT_FALSE(native->userInteractionEnabled);
    field.enableInput();
    tick();
    EXPECT_TRUE(native->userInteractionEnabled);
    // The hook is global and TearDown does not reset it; left set, it would switch off input in
    // later tests.
    moviePlayingHook.store(nullptr);
}

TEST_F(NativeTextInputTest, FramesFollowTheAlignmentAndTheInterfaceRotation)
{
    // Alignment 1 unrotated, worked through: the left edge is 240 - 100 = 140, and viewportX /
    // screenScale adds 5, giving 145. Native y counts down from the top, so 320 - 100 - 30 = 190,
    // and 4 / 2 makes it 192. Two pixels per unit and a screenScale of 2 cancel out.
    screenMetrics.pixelsPerUnitX = 2.0f;
    screenMetrics.pixelsPerUnitY = 2.0f;
    screenMetrics.frameScreenWidth = 480.0f;
    screenMetrics.frameScreenHeight = 320.0f;
    screenMetrics.viewportX = 10;
    screenMetrics.viewportY = 4;
    screenScale = 2.0f;
    // At 90 degrees width and height swap, and so do the axes: x is 100 + 5 = 105 and y is the
    // left edge, 140 + 2 = 142. At -90 both count from the far side: x is 480 - 100 - 30 + 5 = 355
    // and y is 320 - 140 - 200 + 2 = -18. Alignments 0 and 2 put the left edge at 240 and 40,
    // shifting these sums by 100.
    struct Case {
        int32_t alignment;
        float rotation;
        NativeTextField::Frame frame;
        float turn;
    };
    // A field 200 x 30 at x 240, y 100.
    const Case cases[] = {
        {1, 0.0f, {145, 192, 200, 30}, 0.0f},
        {0, 0.0f, {245, 192, 200, 30}, 0.0f},
        {2, 0.0f, {45, 192, 200, 30}, 0.0f},
        {1, 90.0f, {105, 142, 30, 200}, 90.0f},
        {2, 90.0f, {105, 42, 30, 200}, 90.0f},
        {1, -90.0f, {355, -18, 30, 200}, -90.0f},
        {0, -90.0f, {355, -118, 30, 200}, -90.0f},
        {2, -90.0f, {355, 82, 30, 200}, -90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " rotation " << c.rotation);
        // The field is built unrotated and the interface turned before its first tick, so the
        // frame must follow the rotation in force at the tick.
        interfaceRotation = 0.0f;
        InputTextField field(c.alignment, "", 240.0f, 100.0f, 200.0f, 30.0f);
        field.rotation = 0.0f;
        interfaceRotation = c.rotation;
        tick();
        NativeTextField* native = getNativeTextField(&field);
        ASSERT_NE(native, nullptr);
        EXPECT_FLOAT_EQ(native->getFrame().x, c.frame.x);
        EXPECT_FLOAT_EQ(native->getFrame().y, c.frame.y);
        EXPECT_FLOAT_EQ(native->getFrame().width, c.frame.width);
        EXPECT_FLOAT_EQ(native->getFrame().height, c.frame.height);
        EXPECT_FLOAT_EQ(native->transformRotation, c.turn);
    }
}

TEST_F(NativeTextInputTest, RotatingTheInterfaceMovesEveryFieldWithoutASetter)
{
    InputTextField a(0, "", 10.0f, 10.0f, 100.0f, 20.0f);
    InputTextField b(0, "", 50.0f, 80.0f, 100.0f, 20.0f);
    tick();
    const NativeTextField::Frame before = getNativeTextField(&b)->getFrame();
    interfaceRotation = 90.0f;
    tick();
    EXPECT_FLOAT_EQ(getNativeTextField(&a)->transformRotation, 90.0f);
    EXPECT_FLOAT_EQ(getNativeTextField(&b)->transformRotation, 90.0f);
    EXPECT_NE(getNativeTextField(&b)->getFrame().x, before.x);
    EXPECT_EQ(b.lastRotation, 90.0f);
}

TEST_F(NativeTextInputTest, TypingIsCheckedAgainstTheMaximumLength)
{
    InputTextField field(0, "", 0.0f, 0.0f, 100.0f, 20.0f);
    field.setMaxLength(4);
    // Focus is requested before the native field exists; the one tick both creates it and makes it
    // first responder.
    field.requestFocus();
    tick();
    NativeTextField* native = getNativeTextField(&field);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->isFirstResponder());
    for (const char* key : {"a", "b", "\xC3\xA9", "d", "e"})  // e-acute counts as one character
        native->insertText(key);
    // The literal is split because d is a hex digit and would be read as part of the escape. The
    // text is four characters but five bytes, so a limit counted in bytes would have refused the
    // d.
    EXPECT_EQ(field.getText(), "ab\xC3\xA9" "d") << "the fifth character is refused";
    native->deleteBackward();
    native->deleteBackward();
    EXPECT_EQ(field.getText(), "ab") << "a whole character goes each time";
    native->insertText("xyz");
    EXPECT_EQ(field.getText(), "ab") << "a paste that would not fit is refused whole";
    native->insertText("xy");
    EXPECT_EQ(field.getText(), "abxy");
    EXPECT_EQ(native->text, "abxy");

    // A native field that serves no live field takes up to 9999 characters.
    NativeTextField loose(0, 0, 10, 10);
    loose.delegate = getKeyboardDelegate();
    loose.addToView();
    loose.becomeFirstResponder();
    loose.insertText(std::string(9999, 'x'));
    loose.insertText("y");
    EXPECT_EQ(loose.text.size(), 9999u);
}

TEST_F(NativeTextInputTest, EditingBeginsAndEndsOnTheUpdateThreadWithTheText)
{
    InputTextField field(0, "", 0.0f, 0.0f, 100.0f, 20.0f);
    tick();
    NativeTextField* native = getNativeTextField(&field);
    keyboard.watched = native;
    field.requestFocus();
    // Sent without event 11 to see the state in between: the keyboard is attached at once while
    // the began notice still waits.
    dispatchGlobalEvent(8);
    EXPECT_EQ(keyboard.log, (std::vector<std::string>{"attach"}));
    EXPECT_TRUE(log.entries.empty()) << "queued until the update step";
    // The field keeps this three-byte apostrophe, as the last check shows; only the text in the
    // ended notice has it replaced by the plain one.
    native->insertText("It\xE2\x80\x99s");  // typographic apostrophe
    native->pressReturn();
    EXPECT_FALSE(native->isFirstResponder());
    EXPECT_EQ(keyboard.log, (std::vector<std::string>{"attach", "detach"}));
    dispatchGlobalEvent(11);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"began", "ended:It's"}));

    // Input switched off: the keyboard types nothing into it.
    field.disableInput();
    field.requestFocus();
    tick();
    native->insertText("zz");
    EXPECT_EQ(field.getText(), "It\xE2\x80\x99s");
}

TEST_F(NativeTextInputTest, AFieldDeletedWhileEditedLetsTheKeyboardGoAtTheNextTick)
{
    auto* field = new InputTextField(0, "", 0.0f, 0.0f, 100.0f, 20.0f);
    field->requestFocus();
    tick();
    NativeTextField* native = getNativeTextField(field);
    keyboard.watched = native;
    keyboard.log.clear();
    ASSERT_EQ(NativeTextField::firstResponderField(), native);
    log.entries.clear();
    delete field;
    // The native outlives its field until the next sync, so the pointer is still usable here;
    // after the tick below it must not be followed.
    EXPECT_EQ(NativeTextField::firstResponderField(), native) << "until the tick";
    tick();
    EXPECT_EQ(NativeTextField::firstResponderField(), nullptr);
    EXPECT_EQ(keyboard.log, (std::vector<std::string>{"detach"}));
    EXPECT_TRUE(log.entries.empty()) << "a removed field reports no end of editing";

    // Another field taking the keyboard ends the first one's editing.
    InputTextField first(0, "", 0, 0, 10, 10);
    InputTextField second(0, "", 0, 0, 10, 10);
    first.requestFocus();
    tick();
    second.requestFocus();
    tick();
    EXPECT_FALSE(getNativeTextField(&first)->isFirstResponder());
    EXPECT_TRUE(getNativeTextField(&second)->isFirstResponder());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"began", "ended:", "began"}));
}

TEST_F(NativeTextInputTest, TheApplicationsEndDropsTheDelegateAndTheListeners)
{
    InputTextField field(0, "", 0, 0, 10, 10);
    tick();
    NativeTextField* native = getNativeTextField(&field);
    ASSERT_NE(native->delegate, nullptr);
    dispatchGlobalEvent(2);
    EXPECT_EQ(getKeyboardDelegate(), nullptr);
    EXPECT_EQ(native->delegate, nullptr) << "no field may call a deleted delegate";
    // With no delegate these calls queue no notice, and return does not make the field resign, so
    // it is still first responder when the new delegate arrives.
    native->addToView();
    native->becomeFirstResponder();
    native->pressReturn();
    // Event 2 dropped the listener added in SetUp. Had it survived, this second one would make the
    // end appear twice in the log.
    textInputDispatcher.addAnyEventListener(FunctorWrapper(&log, &EditingLog::onEvent));
    dispatchGlobalEvent(1);
    EXPECT_EQ(native->delegate, getKeyboardDelegate()) << "a new application's delegate serves it";
    native->resignFirstResponder();
    dispatchGlobalEvent(11);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"ended:"}));
}

// x is the left edge, the centre or the right edge by alignment; y the bottom edge.
TEST_F(NativeTextInputTest, OnlyATapReleaseInsideAnEnabledFieldAsksForTheKeyboard)
{
    // The field is 80 by 20 at (100, 50), so y runs from 50 to 70 and x from 100 to 180, 60 to 140
    // or 20 to 100 for alignments 0, 1 and 2. Points near an edge lie one unit to either side of
    // it; the exact edge is not tested.
    struct Case {
        int32_t alignment;
        int32_t phase;
        float x;
        float y;
        bool enabled;
        bool consumed;
    };
    const Case cases[] = {
        {0, InputEvent::kTapRelease, 101.0f, 51.0f, true, true},
        {0, InputEvent::kTapRelease, 179.0f, 69.0f, true, true},
        {0, InputEvent::kTapRelease, 99.0f, 60.0f, true, false},
        {0, InputEvent::kTapRelease, 181.0f, 60.0f, true, false},
        {0, InputEvent::kTapRelease, 150.0f, 49.0f, true, false},
        {0, InputEvent::kTapRelease, 150.0f, 71.0f, true, false},
        {1, InputEvent::kTapRelease, 61.0f, 60.0f, true, true},
        {1, InputEvent::kTapRelease, 59.0f, 60.0f, true, false},
        {1, InputEvent::kTapRelease, 141.0f, 60.0f, true, false},
        {2, InputEvent::kTapRelease, 21.0f, 60.0f, true, true},
        {2, InputEvent::kTapRelease, 101.0f, 60.0f, true, false},
        {0, InputEvent::kPress, 120.0f, 60.0f, true, false},
        {0, InputEvent::kRelease, 120.0f, 60.0f, true, false},
        {0, InputEvent::kTapRelease, 120.0f, 60.0f, false, false},
    };
    for (const Case& c : cases) {
        InputTextField field(c.alignment, "", 100.0f, 50.0f, 80.0f, 20.0f);
        if (!c.enabled)
            field.disableInput();
        InputEvent event;
        event.phase = c.phase;
        event.x = c.x;
        event.y = c.y;
        // handleTap() returns 0 when it takes the tap and 1 when it does not. Taking it only
        // records the focus request, and no tick follows to act on it.
        EXPECT_EQ(field.handleTap(&event), c.consumed ? 0 : 1) << c.alignment << " " << c.x << "," << c.y;
        EXPECT_EQ(field.isFocusRequested(), c.consumed) << c.alignment << " " << c.x << "," << c.y;
    }
}

}  // namespace
