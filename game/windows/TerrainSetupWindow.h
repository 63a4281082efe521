#pragma once

#include <cstdint>

#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"

class LabelButton;
class LabelToggle;
class List;
class Sprite;
class TextField;

// Where a new game's world is generated: one of the ten terrain types as a
// location on a world map, with the rare mineral found there, or a random
// location. Choosing stores the type for the next new game; the owning
// screen listens for the window's close.
class TerrainSetupWindow : public Window {
public:
    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;
    static constexpr int32_t kRandomLocation = -1;

    TerrainSetupWindow();
    ~TerrainSetupWindow() override;

    void opened() override;

    // ---- virtual operations, in slot order ----
    virtual void updateResourceText(Event* event = nullptr);
    virtual void choose(Event* event = nullptr);
    virtual void blinkMarker(Event* event = nullptr);

    // The selected terrain type, -1 for the random row.
    int32_t getSelectedType() const;
    // The marker's offset on the map for a type 0-9, in map pixels before the map's scale.
    static void markerOffset(int32_t type, float& x, float& y);

    ToggleManager& getLocations() { return locations; }
    List* getList() const { return list; }
    Sprite* getMap() const { return map; }
    Sprite* getMarker() const { return marker; }
    TextField* getNameText() const { return nameText; }
    TextField* getResourceText() const { return resourceText; }
    Sprite* getResourceIcon() const { return resourceIcon; }
    LabelButton* getChooseButton() const { return chooseButton; }

private:
    LabelToggle* makeRow(int32_t type);

    ToggleManager locations{1, true};
    List* list = nullptr;
    Sprite* map = nullptr;
    Sprite* marker = nullptr;
    TextField* nameText = nullptr;
    TextField* resourceText = nullptr;
    Sprite* resourceIcon = nullptr;
    LabelButton* chooseButton = nullptr;
};
