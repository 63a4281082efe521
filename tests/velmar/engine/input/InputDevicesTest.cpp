/*
 * Checks the starting values and lookup tables that input back ends build on: a new record's
 * fields, key and button names, the key state table and the engine's own pad and mouse. Pad and
 * mouse are reached through global pointers that a back end can take over. Dispatching global
 * event 7 keeps an installed back end and gives an empty pad pointer the engine's instance. Tests
 * that change a pointer or the cursor hook put it back before they end, because their local
 * objects die there and other tests expect the engine's instances.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"

namespace {

// Folding both parts into one number lets times be compared across a change of second, where the
// microseconds alone fall back to 0.
uint64_t microsecondsOf(const Time& t)
{
    return t.seconds * 1000000u + t.microseconds;
}

TEST(InputEventTest, ANewRecordIsAnEmptyTouchRecordAndCopiesKeepEveryField)
{
    // The record stamps itself while it is constructed, so its time must lie between two readings
    // taken around it. Equal values are allowed, as the clock need not advance in between.
    const uint64_t before = microsecondsOf(getTime());
    InputEvent fresh;
    const uint64_t after = microsecondsOf(getTime());
    EXPECT_EQ(fresh.type, 25);
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.phase, 0);
    EXPECT_EQ(fresh.x, 0.0f);
    EXPECT_EQ(fresh.y, 0.0f);
    EXPECT_EQ(fresh.deltaX, 0.0f);
    EXPECT_EQ(fresh.deltaY, 0.0f);
    EXPECT_EQ(fresh.tapCount, 0);
    EXPECT_GE(microsecondsOf(fresh.time), before);
    EXPECT_LE(microsecondsOf(fresh.time), after);

    InputEvent source;
    // The source gets values unlike those of a new record, so a field that a copy leaves out would
    // show.
    source.type = InputEvent::kMouseType;
    source.code = 1;
    source.phase = InputEvent::kWheel;
    source.x = 12.5f;
    source.y = 7.0f;
    source.deltaX = -1.0f;
    source.deltaY = 3.0f;
    source.tapCount = 2;
    source.time = Time{1234, 5678};
    InputEvent copy;
    copy = source;
    // Comparing raw bytes covers the whole record at once, including a field added later that this
    // test does not name.
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof(InputEvent)), 0);
    const InputEvent constructed(source);
    EXPECT_EQ(std::memcmp(&constructed, &source, sizeof(InputEvent)), 0);
}

TEST(KeyTablesTest, NamesFollowTheCodeOrder)
{
    // The samples sit at the ends of the runs, such as 5 and 30 for the 26 letters and 31 and 40
    // for the digits, so a lost or extra entry shifts a name and is noticed. Codes below 0 or
    // above 102 give an empty string, not a null pointer.
    const struct {
        KeyCode code;
        const char* name;
    } keys[] = {
        {0, "UNDEFINED"}, {1, "SHIFT"},      {3, "CMD"},       {4, "FN"},
        {5, "A"},         {30, "Z"},         {31, "0"},        {40, "9"},
        {41, "F1"},       {59, "F19"},       {60, "SPACE"},    {61, "~"},
        {62, "TAB"},      {64, "+"},         {66, "}"},        {67, "\\"},
        {69, "'"},        {72, "/"},         {73, "ENTER"},    {75, "ESC"},
        {76, "LEFT"},     {79, "DOWN"},      {82, "DELETE"},   {84, "PAGE_DOWN"},
        {85, "NUMPAD_0"}, {94, "NUMPAD_9"},  {95, "NUMPAD_PERIOD"}, {100, "NUMPAD_FWD_SLASH"},
        {102, "NUMPAD_CLEAR"},
        {-1, ""},         {103, ""},         {-7, ""},
    };
    for (const auto& k : keys)
        EXPECT_STREQ(getKeyName(k.code), k.name) << "key " << k.code;
    // kKeyA is 5, so this asks for code 30. It shows that a letter's key can be reached by adding
    // its place in the alphabet.
    EXPECT_STREQ(getKeyName(kKeyA + 25), "Z");
    EXPECT_STREQ(getKeyName(kKeyEscape), "ESC");

    const char* buttons[] = {"A",     "B",       "X",       "Y",     "L1",   "L2",     "R1",     "R2",
                             "D-Pad", "L-Stick", "R-Stick", "Pause", "D-Up", "D-Down", "D-Left", "D-Right"};
    for (int32_t code = 0; code < 16; ++code)
        EXPECT_STREQ(getGamepadButtonName(code), buttons[code]) << "button " << code;
    EXPECT_STREQ(getGamepadButtonName(-1), "");
    EXPECT_STREQ(getGamepadButtonName(16), "");
}

TEST(KeyTablesTest, NoKeyReadsAsHeldUntilABackEndWritesTheTable)
{
    // This reads the shared table as it stands, so a test that writes a key must clear it again.
    for (int32_t code = 0; code < kKeyCodeCount; ++code) {
        EXPECT_EQ(keyStateTable[code].held, 0) << code;
        EXPECT_EQ(keyStateTable[code].wentDown, 0) << code;
        EXPECT_EQ(keyStateTable[code].wentUp, 0) << code;
    }
    EXPECT_FALSE(keyboardAvailable);
}

TEST(GamePadTest, TheEngineInstanceReportsNoControllerAndIsInstalled)
{
    IGamePad* pad = IGamePad::getInstance();
    EXPECT_EQ(currentGamePad, pad);
    EXPECT_FALSE(pad->supported);
    EXPECT_FALSE(pad->isConnected(0));
    EXPECT_FALSE(pad->isButtonDown(-1, kPadA));
    // Codes 8 to 10 are the D-pad and the two sticks, and the D-pad counts as a stick here. 7 and
    // 11 are their neighbours on either side and do not.
    const struct {
        int32_t code;
        bool stick;
    } codes[] = {{7, false}, {8, true}, {9, true}, {10, true}, {11, false}, {-1, false}, {0, false}};
    for (const auto& c : codes)
        EXPECT_EQ(pad->isStickCode(c.code), c.stick) << c.code;
    EXPECT_EQ(pad->reserved2(), 0);
    EXPECT_EQ(pad->reserved5(), 0);
}

TEST(GamePadTest, HeldButtonsAreAskedPerControllerOrOfAny)
{
    IGamePad pad;
    pad.heldButtons[2] = {kPadX, kPadR2};
    // Controller 0 has an entry but holds nothing, unlike controller 5 below, which has no entry.
    pad.heldButtons[0] = {};
    EXPECT_TRUE(pad.isButtonDown(2, kPadX));
    EXPECT_FALSE(pad.isButtonDown(0, kPadX));
    // A controller of -1 asks about any of them, and this button is held on controller 2.
    EXPECT_TRUE(pad.isButtonDown(-1, kPadR2));
    EXPECT_FALSE(pad.isButtonDown(-1, kPadA));
    // Asking about a controller that is not there adds nothing.
    EXPECT_FALSE(pad.isButtonDown(5, kPadX));
    // A lookup that creates missing entries would leave three here, with an empty one for
    // controller 5.
    EXPECT_EQ(pad.heldButtons.size(), 2u);
    EXPECT_EQ(pad.heldButtons.count(5), 0u);
}

class BackEndPad : public IGamePad {
public:
    bool isConnected(int32_t controller) override { return controller == 0; }
};

// It overrides nothing, so whatever isAvailable answers for it has to come from the installation
// and not from the subclass.
class BackEndMouse : public Mouse {};

TEST(GamePadTest, EngineStartKeepsAnInstalledBackEnd)
{
    BackEndPad backEnd;
    currentGamePad = &backEnd;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentGamePad, &backEnd);
    EXPECT_TRUE(currentGamePad->isConnected(0));
    // With the pointer empty, the same event installs the engine's instance. This also takes the
    // global off backEnd before it goes out of scope.
    currentGamePad = nullptr;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentGamePad, IGamePad::getInstance());
}

TEST(MouseTest, TheEngineInstanceIsNoPointerAndItsCursorCallsOnlyFlipTheFlag)
{
    Mouse* mouse = Mouse::getInstance();
    ASSERT_EQ(currentMouse, mouse);
    EXPECT_FALSE(mouse->isAvailable());
    EXPECT_FALSE(mouse->isAttached());
    EXPECT_FALSE(mouse->softwareCursor);
    EXPECT_FALSE(mouse->primaryDown);
    mouse->hideCursor();
    EXPECT_TRUE(mouse->cursorHidden);
    mouse->showCursor();
    EXPECT_FALSE(mouse->cursorHidden);
}

TEST(MouseTest, ABackEndCountsAsAvailableOnceInstalled)
{
    BackEndMouse backEnd;
    EXPECT_FALSE(backEnd.isAvailable());
    currentMouse = &backEnd;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentMouse, &backEnd);
    EXPECT_TRUE(backEnd.isAvailable());
    // The answer depends on which mouse is installed, not on the object asked: with a back end
    // current even the engine's instance says yes, and once that instance is current again the
    // back end says no.
    EXPECT_TRUE(Mouse::getInstance()->isAvailable());
    currentMouse = Mouse::getInstance();
    EXPECT_FALSE(backEnd.isAvailable());

    // The top layer's cursor sprite follows the hidden flag once it exists.
    bool spriteHidden = false;
    // The static pointer lets the lambda reach the local flag without a capture, as a plain
    // function pointer requires.
    static bool* seen = nullptr;
    seen = &spriteHidden;
    mouseCursorSpriteHook = [](bool hidden) { *seen = hidden; };
    backEnd.hideCursor();
    EXPECT_TRUE(spriteHidden);
    backEnd.showCursor();
    EXPECT_FALSE(spriteHidden);
    // The static pointer still leads to a local variable, so the hook has to be gone before the
    // test returns.
    mouseCursorSpriteHook = nullptr;
}

}  // namespace
