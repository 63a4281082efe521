/*
 * Builds the header of a vote screen, steps its countdown and greys out its READY button.
 * createVoteHeader hands back the title field and the button, which fit the parameters of
 * stepVoteCountdown and dimReadyButton.
 */
#include "game/app/VoteScreenSupport.h"

#include "game/app/MainMenu.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr float kHeaderWidth = 320.0f;
constexpr float kHeaderHeight = 25.0f;
constexpr float kDisabledAlpha = 0.3f;
} // namespace

bool isVotingInMatch()
{
    return currentGameNetwork && currentGameNetwork->isInGame();
}

void showVoteBackButton()
{
    if (currentMainMenu)
        currentMainMenu->showBackButton(
            MainMenu::kSavedGames,
            isVotingInMatch() ? "This will end the match for you. Are you sure you want to go back?" : "");
}

bool stepVoteCountdown(float& countdown, TextField* header, const char* format)
{
    if (countdown <= 0.0f)
        return false;
    const auto before = static_cast<int32_t>(countdown);
    countdown -= frameSeconds;
    const auto now = static_cast<int32_t>(countdown);
    // A step from 5.02 to 4.99 rewrites the text, one from 4.99 to 4.96 does not. The clamp to 0
    // matters only when one step ends at -1 or below.
    if (now != before && header)
        header->setTextFormat(format, now < 0 ? 0 : now);
    if (countdown > 0.0f)
        return false;
    // sweepVoteRows starts a countdown that is exactly 0, so resting there would let it start
    // again; -1 marks it as spent.
    countdown = -1.0f;
    return true;
}

void dimReadyButton(LabelButton* button)
{
    if (!button)
        return;
    button->alpha = kDisabledAlpha;
    button->setTouchEnabled(false);
    button->setEnabled(false);
}

Sprite* createVoteHeader(const std::string& title, float titleWidth, TextField*& titleField, LabelButton*& ready)
{
    auto* header = new Sprite();
    header->width = kHeaderWidth;
    header->height = kHeaderHeight;
    ready = createWindowButton("READY", "ui_button", 2.0f, 4.0f);
    // The button's own width is needed here to leave 5 units free at the right edge.
    ready->setPosition(kHeaderWidth - ready->width - 5.0f, 0.0f, 0.0f);
    titleField = new TextField("subheaderText");
    titleField->width = titleWidth;
    titleField->setText(title);
    header->addChild(titleField);
    header->addChild(ready);
    return header;
}
