#pragma once

#include <cstdint>

#include "velmar/engine/ui/AnalogStick.h"

class Event;

// The HUD's move stick: an analog stick in the game's colours that publishes
// on the shared window dispatcher which finger holds it ("moveFinger", so the
// world layer can leave that finger alone) and, while keys drive it, its
// direction ("moved", "moveX", "moveY").
class GameMoveStick : public AnalogStick {
public:
    // Dispatched on the shared window dispatcher on a double tap on the stick.
    static constexpr int32_t kDoubleTapEvent = 92800;

    GameMoveStick();
    ~GameMoveStick() override;

    // Once a frame step (global event 14).
    virtual void onFrame(Event* event);

    int32_t handleTouch(InputEvent* input) override;
    void showClicked(InputEvent* input) override;
    void cancelPress() override;
};
