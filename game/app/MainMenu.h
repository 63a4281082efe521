#pragma once

#include <cstdint>

#include "velmar/engine/scene/Layer2D.h"

// The main menu's layer: its state is the sub-screen shown. Until the menu's
// screens exist it only keeps the sub-screen and what switching means for
// the invitation waiting to be accepted.
class MainMenu : public Layer2D {
public:
    // Sub-screens.
    static constexpr int16_t kTitle = 0;
    static constexpr int16_t kGameMode = 6;
    static constexpr int16_t kSavedGames = 7;
    static constexpr int16_t kMapVote = 8;
    static constexpr int16_t kOptionsVote = 9;
    static constexpr int16_t kEquip = 10;

    // A negative sub-screen opens on the title.
    explicit MainMenu(int32_t subScreen);
    ~MainMenu() override;

    // Actions (1 to 5 and 11) leave the state unchanged; any other id
    // becomes the state. Showing the saved games accepts a waiting invitation.
    bool setState(int16_t subScreen) override;

    static bool isAction(int32_t id);
    // The pre-game screens of a match: map vote, options vote, equipment.
    bool isPreGameSubScreen() const;
    int16_t getPreviousSubScreen() const { return previousSubScreen; }
    // The last action asked for, -1 when none.
    int16_t getLastAction() const { return lastAction; }

private:
    void showSubScreen(int16_t subScreen);

    int16_t previousSubScreen = kTitle;
    int16_t lastAction = -1;
};

// The menu while one exists, else null.
extern MainMenu* currentMainMenu;
