#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/AlertWindow.h"

class Layout;
class TextField;

// Congratulates the player on a new character level and lists the catalogue
// entries the new level makes usable. The HUD makes one and shows it in
// single-player games.
class CharacterLevelUpWindow : public AlertWindow {
public:
    static constexpr float kWidth = 256.0f;
    static constexpr float kHeight = 192.0f;

    CharacterLevelUpWindow();

    void opened() override;
    // The plain window layout: the alert's own message placement is not used.
    void updateLayout() override;

    // The message for a level and the names it unlocks, in catalogue order.
    static std::string levelUpMessage(int32_t level, const std::string& unlockedNames);
    // The names of the local catalogue's entries that need exactly this
    // character level, joined by ", ", in catalogue-id order.
    static std::string namesUnlockedAt(int32_t level);

    TextField* getHeader() const { return header; }
    Layout* getColumn() const { return column; }

private:
    Layout* column = nullptr;
    TextField* header = nullptr;
};
