/*
 * Publishes the stick's state as properties on the shared window dispatcher, so other code can
 * read it without holding the stick. Touch handling runs in AnalogStick first, and the finger is
 * published from the result. Key-driven direction is sampled separately, once per frame step.
 */
#include "game/windows/GameMoveStick.h"

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr int32_t kFrameStepEvent = 14;

EventDispatcher& shared()
{
    return Window::sharedClassDispatcher();
}

}  // namespace

GameMoveStick::GameMoveStick()
{
    className = "GameMoveStick";
    setPartColorAlpha(kPartBackground, 0x444444, 0.6f, 100.0f, 100.0f);
    setPartColorAlpha(kPartKnob, 0x888888, 0.9f, 30.0f, 30.0f);
    setDimWhenIdle(true);
    // A new stick starts from a clean slate.
    shared().addIntProperty("moved", 0, true);
    // -1 stands for no finger on the stick.
    shared().addIntProperty("moveFinger", -1, true);
    shared().addFloatProperty("moveX", 0.0f, true);
    shared().addFloatProperty("moveY", 0.0f, true);
    addGlobalEventListener(kFrameStepEvent, FunctorWrapper(this, &GameMoveStick::onFrame));
}

GameMoveStick::~GameMoveStick()
{
    // The global dispatcher would otherwise keep calling into a destroyed stick.
    removeGlobalEventListener(kFrameStepEvent, FunctorWrapper(this, &GameMoveStick::onFrame));
}

int32_t GameMoveStick::handleTouch(InputEvent* input)
{
    const int32_t result = AnalogStick::handleTouch(input);
    // Read after the base call, which may have just taken or released the finger.
    shared().setIntProperty("moveFinger", active ? stickTouchId : -1);
    return result;
}

void GameMoveStick::showClicked(InputEvent* input)
{
    AnalogStick::showClicked(input);
    // Exactly 2, so a third quick tap does not dispatch again.
    if (input != nullptr && input->tapCount == 2)
        shared().dispatchEvent(kDoubleTapEvent);
}

void GameMoveStick::cancelPress()
{
    AnalogStick::cancelPress();
    shared().setIntProperty("moveFinger", -1);
}

void GameMoveStick::onFrame(Event*)
{
    if (isKeyDriven()) {
        const float axisX = getAxisX();
        const float axisY = getAxisY();
        if (axisX != 0.0f || axisY != 0.0f) {
            shared().setFloatProperty("moveX", axisX);
            shared().setFloatProperty("moveY", axisY);
            shared().setIntProperty("moved", 1, true);
            return;
        }
    }
    // moveX and moveY keep their last values here, so readers must check moved first.
    shared().setIntProperty("moved", 0);
}
