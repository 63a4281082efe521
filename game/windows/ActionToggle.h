#pragma once

#include "velmar/engine/ui/ToggleButton.h"

class Sprite;

// The look of an action-bar slot: a toggle on the slot background with a
// highlight frame that fades in while it is selected.
class ActionToggle : public ToggleButton {
public:
    ActionToggle();
    ~ActionToggle() override;

    void setSelected(bool on) override;

    Sprite* highlight = nullptr;  // a child, behind the other parts
};
