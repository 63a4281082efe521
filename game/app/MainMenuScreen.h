/*
 * Declares the title screen on top of MenuSubLayer, overriding its click and layout handlers and
 * adding the link and advert callbacks that the constructor hooks up.
 */
#pragma once

#include <cstdint>

#include "game/app/MenuSubLayer.h"

class Button;
class Layout;
class Sprite;

// The title screen (sub-screen 0): Play, Craft, Awards, Store, Guide and
// Options, the link icons and the advert for the maker's sibling game.
class MainMenuScreen : public MenuSubLayer {
public:
    static constexpr const char* kDesktopNotice =
        "Want to play Cindervale on your computer? Well it's now available in the Mac App Store - check it out!";
    // Inclusive: level 10 gets the advert, level 9 does not.
    static constexpr int32_t kAdvertMinimumLevel = 10;
    static constexpr int32_t kAdvertInterval = 1209600;

    MainMenuScreen();
    ~MainMenuScreen() override;

    virtual void onLinkClicked(Event* event = nullptr);
    // Relies on chosenLink, so onLinkClicked has to run first.
    virtual void openChosenLink(Event* event = nullptr);
    virtual void showSiblingAdvert(Event* event = nullptr);
    virtual void reservedHook();
    virtual void showDesktopEditionNotice();
    virtual void openOwnStorePage();
    virtual void openSiblingStorePage();

    void onMenuButtonClicked(Event* event = nullptr) override;
    void layout(Event* event = nullptr) override;

    int32_t getChosenLink() const { return chosenLink; }
    DisplayObject* getAwardsButton() const { return awardsButton; }
    // Null for an index outside 0 to 2.
    Button* getIconButton(int32_t index) const { return index >= 0 && index < 3 ? icons[index] : nullptr; }

private:
    // Stays -1 until an icon is clicked, then keeps the last kind, even if the player declines.
    int32_t chosenLink = -1;
    DisplayObject* awardsButton = nullptr;
    Layout* iconsRow = nullptr;
    Button* icons[3] = {nullptr, nullptr, nullptr};
    Sprite* title = nullptr;
};
