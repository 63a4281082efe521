#pragma once

#include <cstdint>

#include "velmar/engine/ui/Button.h"

class BuildableObject;
class LabelButton;
class Sprite;
class TextField;

// Event the tile dispatches on itself when its "?" is pressed: the pause
// window answers by showing the info window for the tile's entry.
constexpr int32_t kCatalogueInfoRequestedEvent = 5628;

// A 60 x 60 catalogue tile of the pause window's list: the entry's icon and
// name, a lock or buy mark while it cannot be used, the barracks level it
// needs, and a "?" button. It only shows the entry; it never changes it.
class BuildableObjectListItem : public Button {
public:
    static constexpr float kSize = 60.0f;
    static constexpr float kBorder = 1.0f;

    explicit BuildableObjectListItem(BuildableObject* entry);
    ~BuildableObjectListItem() override;

    virtual void onInfoPressed(Event* event = nullptr);
    virtual void setHighlighted(bool on);
    // After a purchase or a level change.
    virtual void refreshLock();
    virtual void updateLook();

    // Whether the entry can be placed in a slot now.
    bool isUsable() const;

    BuildableObject* entry;  // the catalogue's, not owned
    bool highlighted = false;
    Sprite* innerPanel = nullptr;
    Sprite* iconSprite = nullptr;
    TextField* nameText = nullptr;
    Sprite* lockIcon = nullptr;       // "ui_icon_lock" or "ui_icon_buy"; none when usable
    TextField* baseLevelText = nullptr;  // "B.n" or "L.n"; none when not needed
    LabelButton* infoButton = nullptr;

private:
    void buildIcon();
    void buildMarks();
    void placeTopRight(DisplayObject* object, float inset, float y);
    TextField* makeBaseLevelText(const char* format, float y);
};

// The character level the tiles and the info window compare against.
int32_t catalogueCharacterLevel();
