#pragma once

#include "velmar/engine/ui/LabelButton.h"

class Layout;

// A list row: a left-aligned label and up to three small action buttons at
// the right edge, whose clicks the row reports as its events 3, 4 and 5.
class ListLabelButton : public LabelButton {
public:
    static constexpr int32_t kActionCount = 3;
    static constexpr int32_t kFirstActionEvent = 3;

    ListLabelButton();
    ~ListLabelButton() override;

    int32_t handleTouch(InputEvent* input) override;
    void handleEvent(Event* event) override;
    void updateLayout() override;

    Layout* getActionLayout() const { return actionLayout; }
    Button* getActionButton(int32_t index) const;

    float actionOffsetX = 0.0f;
    float actionOffsetY = 0.0f;

private:
    Layout* actionLayout = nullptr;
    Button* actionButtons[kActionCount] = {nullptr, nullptr, nullptr};
};
