/*
 * Lets the player pick a difficulty and, if the best wave on record is high enough, a start wave.
 * The constructor chooses between two layouts by `highest`, and startLevel stays null in the short
 * one, which is how the later methods tell them apart. In the short layout picking a difficulty
 * completes the choice; in the long one it refills the dropdown and START completes it. The pick
 * is held in `chosen`, and the game's globals are written only in closed().
 */
#include "game/windows/DifficultyWindow.h"

#include <algorithm>
#include <string>

#include "game/progress/PlayerProgress.h"
#include "game/windows/AttackOptionsWindow.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kPanelInset = 8.0f;
constexpr float kItemHeight = 25.0f;
constexpr float kListHeight = 88.0f;

// The value stored in the button is the difficulty itself: the group selects by it and
// onDifficultyChanged reads it back.
LabelToggle* makeDifficultyButton(const std::string& text, int32_t value)
{
    auto* button = new LabelToggle();
    button->value = value;
    button->clickSound = "button_click.wav";
    button->setPartTexture(kPartBackground, "ui_button_long");
    button->setLabel(text, "smallButtonText");
    return button;
}

// The step between offered start waves grows with the wave reached.
int32_t startWaveStep(int32_t reached)
{
    // startWavesFor adds one more to this for every step after the first, so 9, 24 and 49 lead to
    // waves on multiples of 10, 25 and 50.
    if (reached <= 99)
        return 9;
    if (reached <= 499)
        return 24;
    return 49;
}

}  // namespace

DifficultyWindow::DifficultyWindow() : difficultyGroup(1, false)
{
    difficultyGroup.keepSelected = true;
    className = "DifficultyWindow";
    modalType = kAlertType;
    scaleOnDesktop = true;
    // The best of all three difficulties decides the layout, so the dropdown can appear although
    // the selected difficulty has no later starts; fillStartLevels handles that case by disabling
    // it. The 0 keeps the result from going negative.
    highest = std::max({reachedWave(DifficultyEasier), reachedWave(DifficultyNormal), reachedWave(DifficultyHard), 0});
    setupGameWindow(this, true, 256.0f, 192.0f);

    panel = createChoicePanel();
    addChild(panel);

    titleText = new TextField("tinyText");
    titleText->wordWrap = true;
    titleText->hAlignCode = TextField::kAlignCentre;
    titleText->width = width - 50.0f;
    titleText->setText("Choose the difficulty:");
    addChild(titleText);

    easierButton = makeDifficultyButton("EASIER", DifficultyEasier);
    easierButton->setPosition(kPanelInset, kPanelInset, 0.0f);
    panel->addChild(easierButton);
    difficultyGroup.addButton(easierButton);
    normalButton = makeDifficultyButton("NORMAL", DifficultyNormal);
    normalButton->setPosition(panel->width - normalButton->width - kPanelInset, kPanelInset, 0.0f);
    panel->addChild(normalButton);
    difficultyGroup.addButton(normalButton);

    const float titleX = (width - titleText->width) * 0.5f;
    if (highest >= kSkipAheadWave) {
        // Positions grow upwards here: the title goes near the top, and the panel, the info text
        // and the dropdown are each placed from the one above, so this order of steps matters.
        titleText->setPosition(titleX, height - titleText->getTextHeight() - 15.0f, 0.0f);
        panel->setPosition((width - panel->width) * 0.5f, titleText->y - panel->height - 12.0f, 0.0f);

        infoText = new TextField("tinyText");
        infoText->wordWrap = true;
        infoText->width = titleText->width;
        infoText->setPosition(titleText->x, panel->y - 52.0f, 0.0f);
        addChild(infoText);

        startLevel = new DropDown();
        startLevel->slideInOnOpen = true;
        startLevel->labelOffsetX = 8.0f;
        startLevel->labelOffsetY = 4.0f;
        startLevel->setPartTexture(kPartBackground, "ui_drop_down_button");
        startLevel->setLabel("", "tinyText");
        List* list = startLevel->getList();
        list->setSize(startLevel->width, kListHeight);
        list->setPartColorAlpha(kPartBackground, 0x222222, 1.0f, startLevel->width, kListHeight);
        startLevel->setPosition(22.0f, infoText->y - startLevel->height - 12.0f, 0.0f);
        addChild(startLevel);

        startButton = createWindowButton("START", "ui_button", 2.0f, 4.0f);
        startButton->setPosition(startLevel->x + startLevel->width + 3.0f, startLevel->y, 0.0f);
        startButton->addEventListener(kButtonClick, FunctorWrapper(this, &DifficultyWindow::onStartClicked));
        addChild(startButton);
    } else {
        titleText->setPosition(titleX, (height - titleText->getTextHeight()) * 0.5f + 35.0f, 0.0f);
        panel->setPosition((width - panel->width) * 0.5f, 10.0f, 0.0f);
    }

    // The listener goes in before the preselection, so a change event raised by it reaches
    // onDifficultyChanged. By then infoText and startLevel must exist, because fillStartLevels
    // uses both. The short layout gets no preselection, since a change there counts as the final
    // choice and would hide the window.
    difficultyGroup.addEventListener(ToggleManager::kChangedEvent,
                                     FunctorWrapper(this, &DifficultyWindow::onDifficultyChanged));
    if (highest >= kSkipAheadWave)
        difficultyGroup.selectByValue(difficulty, true);
}

DifficultyWindow::~DifficultyWindow()
{
    // The group is a member and is destroyed before the Window base, so the buttons are detached
    // while both are still intact.
    difficultyGroup.removeAllButtons();
}

int32_t DifficultyWindow::reachedWave(int32_t difficultyValue)
{
    // Values outside this range, such as a `chosen` of -1 when no button is selected, count as
    // nothing reached and are not looked up.
    if (difficultyValue < DifficultyNormal || difficultyValue > DifficultyHard)
        return 0;
    return getBestLevel(gameState.gameMode, difficultyValue);
}

std::vector<int32_t> DifficultyWindow::startWavesFor(int32_t reached)
{
    std::vector<int32_t> waves;
    if (reached < kSkipAheadWave)
        return waves;
    const int32_t step = startWaveStep(reached);
    // The first step lands on 1 + step and later ones add step + 1, always staying below the wave
    // reached. Reaching 35 gives 1, 10, 20, 30; reaching 120 gives 1, 25, 50, 75, 100; reaching
    // exactly 20 gives 1 and 10.
    for (int32_t wave = 1; wave < reached; wave = wave == 1 ? 1 + step : wave + step + 1)
        waves.push_back(wave);
    return waves;
}

void DifficultyWindow::fillStartLevels(int32_t reached)
{
    // The items of the previously selected difficulty must go first, or its waves would stay on
    // offer.
    startLevel->removeAllItems();
    startLevel->collapse();
    const std::vector<int32_t> waves = startWavesFor(reached);
    if (waves.empty()) {
        infoText->setText("You must beat at least level 20 on this difficulty before you can start on a later level.");
        startLevel->setLabel("Level 1", "");
        startLevel->disable();
        startLevel->alpha = 0.75f;
        return;
    }
    infoText->setText(
        "If you want, you can skip ahead and start on a level you've already beaten on this difficulty.");
    List* list = startLevel->getList();
    const float itemWidth = startLevel->width - 2.0f * list->margin;
    for (int32_t wave : waves) {
        auto* item = new LabelToggle();
        item->value = wave;
        item->labelOffsetX = 8.0f;
        item->labelOffsetY = 3.0f;
        item->setPartColorAlpha(kPartBackground, 0x444444, 1.0f, itemWidth, kItemHeight);
        item->setLabel("Level " + std::to_string(wave), "tinyText");
        item->addChild(new Fill(0x000000, itemWidth, 1.0f, 0.2f));
        startLevel->addItem(item, false);
    }
    list->updateLayout();
    // Undoes the disabled, faded state that an earlier selection without later starts may have
    // left.
    startLevel->enable();
    startLevel->alpha = 1.0f;
}

void DifficultyWindow::onDifficultyChanged(Event*)
{
    ToggleButton* selected = difficultyGroup.getSelectedButton();
    // With no button selected this is -1, which closed() turns into DifficultyNormal.
    chosen = selected != nullptr ? selected->value : -1;
    if (startLevel != nullptr) {
        fillStartLevels(reachedWave(chosen));
        return;
    }
    hide(true);
    dispatchEvent(kChosenEvent);
}

void DifficultyWindow::onStartClicked(Event*)
{
    // The wave is not read here; closed() takes it from the dropdown. What a listener of
    // kChosenEvent finds in the globals therefore depends on whether closed() has already run.
    hide(true);
    dispatchEvent(kChosenEvent);
}

void DifficultyWindow::closed()
{
    Window::closed();
    // This runs on any close, even if nothing was picked, so there is always a difficulty to start
    // with. The starting resources are set last, once difficulty and level have their new values.
    difficulty = chosen >= 0 ? chosen : DifficultyNormal;
    if (startLevel != nullptr) {
        setCurrentLevel(startLevel->getSelectedValue());
        startLevel->collapse();
    } else {
        setCurrentLevel(1);
    }
    setStartingResources();
}
