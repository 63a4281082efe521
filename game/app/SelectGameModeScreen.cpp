/*
 * Builds the mode choice of the menu: a column of toggles on the left, and the title, description
 * and Play button of the chosen mode on the right. Choosing a toggle calls startNewGame with its
 * mode at once, and the texts are then read back from gameState.gameMode. Play moves the main menu
 * on to the saved games state. Each change of text ends in layout, because the heights of the
 * right column depend on it.
 */
#include "game/app/SelectGameModeScreen.h"

#include "game/app/MainMenu.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/UIComponent.h"

// Indexed by game mode: the constructor stores the index as the toggle's value, and
// updateDescription looks the texts up by gameState.gameMode. Reordering the rows would put the
// wrong text on a mode.
const SelectGameModeScreen::ModeText SelectGameModeScreen::kModeTexts[kModeCount] = {
    {"Survival", "Survival Mode",
     "Harvest scattered minerals while gradually building up and defending your fortress."},
    {"Quickstart", "Quickstart Mode",
     "Start with a ton of resources, build your fortress, then see how long you can survive."},
    {"Sandbox", "Sandbox Mode",
     "Play with infinite resources and the ability to start and stop enemy attacks at will."},
    {"Co-Op", "Co-Op Mode", "Team up with your friends and defend your fortress to the end."},
    {"Arena", "Arena Mode", "Fight against other players in random terrain or user-created bases."},
};

namespace {

constexpr float kTextWidth = 190.0f;

TextField* makeText(const std::string& style, float width)
{
    auto* field = new TextField(style);
    field->width = width;
    field->wordWrap = true;
    return field;
}

}  // namespace

SelectGameModeScreen::SelectGameModeScreen()
{
    className = "SelectGameModeScreen";
    if (currentMainMenu != nullptr)
        currentMainMenu->showBackButton(MainMenu::kTitle, std::string());
    TextField* header = makeText("subheaderText", 100.0f);
    header->wordWrap = false;
    header->setText("Choose a mode");
    leftColumn->addChild(header);
    toggles = new ToggleManager(1, true);
    for (int32_t mode = 0; mode < kModeCount; ++mode) {
        auto* toggle = new LabelToggle();
        toggle->value = mode;
        toggle->clickSound = "button_click.wav";
        toggle->setPartColorAlpha(kPartBackground, 0x000000, 0.5f, 200.0f, 35.0f);
        toggle->labelOffsetX = 10.0f;
        toggle->labelOffsetY = 5.0f;
        toggle->setLabel(kModeTexts[mode].label, "smallText");
        toggle->getSelectedLabelField()->setColor(0xFFCC33);
        toggle->getUnselectedLabelField()->setColor(0x666666);
        modeToggles[mode] = toggle;
        leftColumn->addChild(toggle);
        toggles->addButton(toggle);
    }
    // The change listener is attached further down, so this first selection does not reach
    // onModeChosen through it. The direct call at the end of the constructor does that work once
    // the text fields and playButton exist.
    toggles->selectAt(0, false);
    // Texts of different heights: the column is stacked by hand in the layout.
    rightColumn->autoArrange = false;
    titleField = makeText("subheaderText", kTextWidth);
    descriptionField = makeText("smallText", kTextWidth);
    rightColumn->addChild(titleField);
    rightColumn->addChild(descriptionField);
    // Transparent sprite that keeps a gap between the description and the Play button.
    auto* spacer = new Sprite();
    spacer->width = 10.0f;
    spacer->height = 10.0f;
    spacer->alpha = 0.0f;
    rightColumn->addChild(spacer);
    playButton = createMenuButton("Play", -1);
    rightColumn->addChild(playButton);
    toggles->addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &SelectGameModeScreen::onModeChosen));
    onModeChosen();
    SelectGameModeScreen::layout();
}

SelectGameModeScreen::~SelectGameModeScreen()
{
    // The manager is not a child of either column, unlike the toggles it groups, so it is deleted
    // here.
    delete toggles;
}

void SelectGameModeScreen::onModeChosen(Event*)
{
    // Has to come before updateDescription, which reads gameState.gameMode and not the toggle.
    startNewGame(toggles->getSelectedValue());
    updateDescription();
}

void SelectGameModeScreen::updateDescription()
{
    playButton->alpha = 1.0f;
    playButton->setLabel("Play");
    const int32_t mode = gameState.gameMode;
    // A mode outside the table leaves the previous title and description in place.
    if (mode >= 0 && mode < kModeCount) {
        titleField->setText(kModeTexts[mode].title);
        descriptionField->setText(kModeTexts[mode].description);
        // Wrapped texts take the height of their lines in the column.
    }
    layout();
}

void SelectGameModeScreen::onEnter()
{
    // Refreshes the texts from the current game state without starting another new game.
    updateDescription();
}

void SelectGameModeScreen::onMenuButtonClicked(Event* event)
{
    if (clickedButton(event) != playButton || currentMainMenu == nullptr)
        return;
    if (gameState.gameMode >= 0 && gameState.gameMode < kModeCount)
        currentMainMenu->setState(MainMenu::kSavedGames);
}

void SelectGameModeScreen::layout(Event* event)
{
    MenuSubLayer::layout(event);
    // Without the toggle manager the columns are not ready to be arranged, so the base class
    // layout is all that runs.
    if (toggles == nullptr)
        return;
    leftColumn->arrange();
    // The columns sit 8 units either side of the panel's middle. With panelWidth 480 and a left
    // column 100 wide, x is 240 - 100 - 8 = 132; the right column starts at 248. arrange has to
    // run first, as the column's width and height are used here.
    leftColumn->setPosition(panelWidth * 0.5f - leftColumn->width - 8.0f, (panelHeight - leftColumn->height) * 0.5f,
                            leftColumn->z);
    stackTopDown(rightColumn);
    // Lines up the top edges, with y pointing up. A left column at y 60 and 200 high ends at 260;
    // a right column 150 high is put at 260 - 150 = 110.
    rightColumn->setPosition(panelWidth * 0.5f + 8.0f, leftColumn->y + leftColumn->height - rightColumn->height,
                             rightColumn->z);
}
