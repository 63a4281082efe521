/*
 * Fills an alert with the player's current level and the names of the entries that need exactly
 * that level. The texts are set at each opening, not in the constructor, so one window can serve
 * several level gains. Each opening ends in updateLayout, because the new message changes the
 * height of the column.
 */
#include "game/windows/CharacterLevelUpWindow.h"

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kInset = 20.0f;
// Twice kInset, so the texts keep 20 units free on either side.
constexpr float kTextInset = 40.0f;

} // namespace

CharacterLevelUpWindow::CharacterLevelUpWindow()
{
    className = "CharacterLevelUpWindow";
    modalType = kAlertType;
    scaleOnDesktop = true;
    setupGameWindow(this, false, kWidth, kHeight);
    column = new Layout(1, 5.0f, 0.0f);
    header = new TextField("headerText");
    header->wordWrap = true;
    header->width = width - kTextInset;
    column->addChild(header);
    message->applyStyle("tinyText");
    message->hAlignCode = TextField::kAlignLeft;
    message->lineSpacing = 0.0f;
    message->width = width - kTextInset;
    column->addChild(message);
    addChild(column);
}

// Empty table places are skipped. If the entries A, B and C need levels 3, 4 and 4, level 4 gives
// "B, C"; a level that unlocks nothing gives an empty string, which levelUpMessage answers with
// the shorter text.
std::string CharacterLevelUpWindow::namesUnlockedAt(int32_t level)
{
    std::string names;
    for (const BuildableObject* entry : BuildableObjectCatalogue::get().getLocalTable()) {
        if (!entry || entry->requiredCharacterLevel != level)
            continue;
        if (!names.empty())
            names += ", ";
        names += entry->name;
    }
    return names;
}

std::string CharacterLevelUpWindow::levelUpMessage(int32_t level, const std::string& unlockedNames)
{
    const std::string number = std::to_string(level);
    if (unlockedNames.empty())
        return "Your character has gained a level and is now level " + number + "!";
    return "Your character is now level " + number + " and is experienced enough to use:\n\n" + unlockedNames;
}

void CharacterLevelUpWindow::opened()
{
    AlertWindow::opened();
    playSound("level_up.wav");
    header->setText("Level Up!");
    const int32_t level = currentPlayerProfile().characterLevel;
    message->setText(levelUpMessage(level, namesUnlockedAt(level)));
    updateLayout();
}

void CharacterLevelUpWindow::updateLayout()
{
    Window::updateLayout();
    if (!column || !header || !message)
        return;
    // Widths come before arrange because wrapping decides the row heights. The column then ends
    // kInset short of the window's height: 100 high in a window of 192, it starts at y = 72.
    header->width = width - kTextInset;
    message->width = width - kTextInset;
    column->arrange();
    column->setPosition(kInset, height - kInset - column->height, column->z);
}
