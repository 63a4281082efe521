#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class BuildableObject;
class Button;
class Layout;
class ScrollPane;
class Sprite;
class TextField;

// The HUD's information window for one catalogue entry: name, icon, cost,
// description and stats, and, for an entry not available in this battle,
// an unlock button that asks to pay for it. The unlock is queued as the
// character's turn action 16; the action pays and checks again.
class BuildableObjectInfoWindow : public Window {
public:
    static constexpr float kWidth = 320.0f;
    static constexpr float kHeight = 192.0f;

    BuildableObjectInfoWindow();
    ~BuildableObjectInfoWindow() override;

    virtual void setObject(BuildableObject* entry);
    virtual void onUnlockPressed(Event* event = nullptr);
    virtual void onUnlockConfirmed(Event* event = nullptr);
    void opened() override;

    // The description text for an entry at the given character level.
    static std::string descriptionFor(BuildableObject* entry, int32_t characterLevel);

    BuildableObject* shown = nullptr;
    BuildableObject* awaitingUnlock = nullptr;
    ScrollPane* pane = nullptr;
    Layout* column = nullptr;
    Sprite* header = nullptr;
    TextField* nameText = nullptr;
    Sprite* iconBox = nullptr;
    Sprite* iconSprite = nullptr;
    Sprite* lockIcon = nullptr;
    Button* unlockButton = nullptr;
    Sprite* separator = nullptr;
    Layout* costRow = nullptr;
    TextField* descriptionText = nullptr;

private:
    float headerWidth() const;
    void placeIcon(BuildableObject* entry);
};
