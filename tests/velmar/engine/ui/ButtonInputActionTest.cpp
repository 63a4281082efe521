/*
 * Checks that a button takes its key, gamepad button and extra keys from a named action and keeps
 * following it. The fixture fills one action in a registry shared by the tests, and the button
 * copies the bindings when given the name, then again when the mapping-changed event is
 * dispatched. The globals for pad and keyboard are replaced during a test and put back afterwards.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/profile/InputActions.h"

namespace {

class SupportedPad : public IGamePad {
public:
    SupportedPad() { supported = true; }
};

class ButtonInputActionTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        previousPad = currentGamePad;
        currentGamePad = &pad;
        previousKeyboard = keyboardAvailable;
        keyboardAvailable = true;
        // The lookup returns a reference into the registry and creates the entry if it is absent,
        // so these writes set up the action itself.
        InputAction& jump = getInputAction("Jump");
        jump.key = 60;          // SPACE
        jump.gamepadButton = 0; // A
        jump.extraKeys = {33};
        button = new Button();
        screen->addChild(button);
    }
    void TearDown() override
    {
        // The registry outlives the fixture, so an entry left here would be seen by later tests.
        inputActions().erase("Jump");
        // The replaced pad is a member of this fixture and dies with it, so the global must stop
        // pointing at it.
        currentGamePad = previousPad;
        keyboardAvailable = previousKeyboard;
        UITest::TearDown();
    }
    static void bindingsChanged() { inputMappingDispatcher().dispatchEvent(kInputMappingChangedEvent, nullptr); }

    SupportedPad pad;
    IGamePad* previousPad = nullptr;
    bool previousKeyboard = false;
    Button* button = nullptr;
};

TEST_F(ButtonInputActionTest, AnAskedForNameGetsAnEmptySlotWithTheDefaults)
{
    EXPECT_FALSE(hasInputAction("Crouch"));
    const InputAction& crouch = getInputAction("Crouch");
    EXPECT_TRUE(hasInputAction("Crouch"));
    EXPECT_EQ(crouch.name, "Crouch");
    EXPECT_EQ(crouch.key, -1);
    EXPECT_EQ(crouch.gamepadButton, -1);
    EXPECT_EQ(crouch.directionalKeys[0], -1);
    EXPECT_EQ(crouch.flag1, 1);
    EXPECT_EQ(crouch.flag2, 0);
    EXPECT_EQ(crouch.remappable, 1);
    inputActions().erase("Crouch");
}

TEST_F(ButtonInputActionTest, TheButtonTakesTheActionsBindingsAndFollowsTheirChanges)
{
    button->setInputAction("Jump");
    EXPECT_EQ(button->getInputActionName(), "Jump");
    EXPECT_EQ(button->getKey(), 60);
    EXPECT_EQ(button->getGamepadButton(), 0);
    EXPECT_EQ(button->getExtraKeys(), (std::set<int32_t>{33}));

    // Plain field writes reach the button only through the event dispatched below; then 60 becomes
    // 17 and 0 becomes 2.
    getInputAction("Jump").key = 17;
    getInputAction("Jump").gamepadButton = 2;
    bindingsChanged();
    EXPECT_EQ(button->getKey(), 17);
    EXPECT_EQ(button->getGamepadButton(), 2);
}

TEST_F(ButtonInputActionTest, AnUnknownNameKeepsTheBindingAndAnEmptyOneUnbinds)
{
    button->setInputAction("Jump");
    button->setInputAction("No such action");
    EXPECT_EQ(button->getInputActionName(), "Jump");
    EXPECT_EQ(button->getKey(), 60);

    button->setInputAction("");
    EXPECT_EQ(button->getInputActionName(), "");
    EXPECT_EQ(button->getKey(), -1);
    EXPECT_EQ(button->getGamepadButton(), -1);
    EXPECT_TRUE(button->getExtraKeys().empty());
    // No longer listening: a later change leaves it unbound.
    bindingsChanged();
    EXPECT_EQ(button->getKey(), -1);
}

TEST_F(ButtonInputActionTest, ADeadButtonNoLongerHearsTheRegistry)
{
    button->setInputAction("Jump");
    // Taken while the button lives, so the dispatcher can still be asked about this listener after
    // the delete.
    const Object* address = button;
    ASSERT_TRUE(inputMappingDispatcher().hasEventListenerOf(kInputMappingChangedEvent, address));
    screen->removeChild(button);
    delete button;
    button = nullptr;
    EXPECT_FALSE(inputMappingDispatcher().hasEventListenerOf(kInputMappingChangedEvent, address));
    bindingsChanged();  // reaches no freed button
}

}  // namespace
