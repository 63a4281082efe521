/*
 * Shows three level buttons on a dark panel and turns a click into a queued turn action. Each
 * button carries its wave number in its value, so a single handler serves all three by reading the
 * event's target.
 */
#include "game/windows/AttackOptionsWindow.h"

#include <algorithm>

#include "game/windows/GameWindowLook.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kPanelWidth = 168.0f;
constexpr float kPanelHeight = 42.0f;
constexpr float kPanelInset = 8.0f;
constexpr float kButtonGap = 3.0f;

LabelButton* makeLevelButton(const std::string& text, int32_t wave)
{
    LabelButton* button = createWindowButton(text, "ui_button", 1.0f, 4.0f);
    button->value = wave;
    return button;
}

}  // namespace

Sprite* createChoicePanel()
{
    auto* panel = new Sprite("ui_panel_bg_dark", 0.0f, 0.0f);
    // Taken from the sprite's initial width, so it must come before the new width is set: a width
    // of 32 gives 14, and the clamp keeps very narrow ones from going negative.
    panel->setSliceGridUniform(std::max(panel->width * 0.5f - 2.0f, 0.0f));
    panel->width = kPanelWidth;
    panel->height = kPanelHeight;
    return panel;
}

AttackOptionsWindow::AttackOptionsWindow()
{
    className = "AttackOptionsWindow";
    modalType = kAlertType;
    setupGameWindow(this, false, 256.0f, 192.0f);

    titleText = new TextField("tinyText");
    titleText->width = width;
    titleText->hAlignCode = TextField::kAlignCentre;
    titleText->setText("Choose the attack level:");
    // Centred, then raised by 35: a text 12 high in a window 192 high sits at 125.
    titleText->setPosition(0.0f, (height - titleText->getTextHeight()) * 0.5f + 35.0f, 0.0f);
    addChild(titleText);

    panel = createChoicePanel();
    addChild(panel);

    easyButton = makeLevelButton("EASY", kEasyWave);
    normalButton = makeLevelButton("NORMAL", kNormalWave);
    hardButton = makeLevelButton("HARD", kHardWave);
    // Each button starts where the last one ended plus the gap. Widths of 40, 50 and 40 would give
    // x = 8, 51 and 104.
    float x = kPanelInset;
    for (LabelButton* button : {easyButton, normalButton, hardButton}) {
        button->setPosition(x, kPanelInset, 0.0f);
        x += button->width + kButtonGap;
        button->addEventListener(kButtonClick, FunctorWrapper(this, &AttackOptionsWindow::onLevelClicked));
        panel->addChild(button);
    }
    // The row decides the final width, replacing the one from createChoicePanel; with those widths
    // it is 104 + 40 + 8 = 152. Centring has to wait for it.
    panel->width = hardButton->x + hardButton->width + kPanelInset;
    panel->setPosition((width - panel->width) * 0.5f, 10.0f, 0.0f);
}

AttackOptionsWindow::~AttackOptionsWindow() = default;

void AttackOptionsWindow::opened() {}

void AttackOptionsWindow::closed() {}

void AttackOptionsWindow::onLevelClicked(Event* event)
{
    // Null for a missing event or a target that is not a Button; nothing is queued then, but the
    // window still closes.
    auto* button = event != nullptr ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    // The attack starts in the turn that runs the action, on every device
    // alike; the HUD's action 3 handler checks the wave again.
    if (button != nullptr && button->value > 0)
        queueTurnAction(ActionStartWave, true, 0.0f, static_cast<float>(button->value));
    hide(true);
}
