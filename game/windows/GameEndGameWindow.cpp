/*
 * Runs the end-of-game screen: a title, then stat rows that fade in while their numbers count up.
 * addStat collects the rows, and layoutStats turns them into widgets once build() has made the
 * column on the first open. Timers and taps both call revealNextStat, which advances `stage`:
 * start the reveal, finish it, and at the last stage go to nextScreen. The tweens write into
 * `displayed`, and a frame listener turns those numbers into text. The value boxes, value fields
 * and displayed numbers share the index of their row.
 */
#include "game/windows/GameEndGameWindow.h"

#include "game/world/GameSession.h"
#include "game/windows/GameButton.h"
#include "game/windows/GameWindowLook.h"

#include <algorithm>
#include <cstdio>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kFrameEvent = 14;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr float kValueBoxWidth = 70.0f;
constexpr float kValueBoxHeight = 17.5f;
constexpr float kRowDelay = 0.2f;
constexpr float kFadeSeconds = 0.2f;
constexpr float kCountSeconds = 0.6f;
constexpr float kFirstRevealDelay = 0.2f;
constexpr int32_t kTitleEasing = 20;
constexpr const char* kClickSound = "button_click.wav";
constexpr const char* kLongButton = "ui_button_long";

}  // namespace

// Alpha is a plain field, so the change has to be announced to the scene separately. Null is
// accepted, which lets callers pass a title, column or icon without testing it.
void setShownAlpha(DisplayObject* node, float value)
{
    if (node == nullptr)
        return;
    node->alpha = value;
    appendCumulativeInvalidated(node);
}

GameEndGameWindow::GameEndGameWindow(int32_t nextScreen) : nextScreen(nextScreen)
{
    className = "GameEndGameWindow";
    labelFont = defaultFont;
    valueFont = defaultFont;
    // The close button is made transparent rather than removed. The title and column are not made
    // until build(), so fonts, sizes and spacing can still be changed before the first open.
    setShownAlpha(closeButton, 0.0f);
    const float w = screenMetrics.screenWidth;
    const float h = screenMetrics.screenHeight;
    setPartColorAlpha(kPartBackground, 0x000000, 1.0f, w, h);
    setSize(w, h);
}

GameEndGameWindow::~GameEndGameWindow()
{
    // The timer and the frame listener both call into this object, so neither may outlive it. The
    // listener was added only if build() ran.
    cancelScheduledCall(FunctorWrapper(this, &GameEndGameWindow::onRevealTimer), -1);
    if (built)
        removeGlobalEventListener(kFrameEvent, FunctorWrapper(this, &GameEndGameWindow::updateStatTexts));
}

void GameEndGameWindow::build()
{
    // opened() calls this each time, but the widgets and the frame listener must be added only
    // once.
    if (built)
        return;
    built = true;

    titleField = new TextField(labelFont, titleSize);
    titleField->width = width;
    titleField->hAlignCode = TextField::kAlignCentre;
    titleField->setColor(kWhite, -1.0f);
    titleField->setText("You Won!");
    const float textHeight = titleField->getTextHeight();
    // With its registration point in the middle, the title grows around its centre when
    // revealNextStat scales it from 0.75 to 1.
    titleField->setRegistrationX(width * 0.5f);
    titleField->setRegistrationY(textHeight * 0.5f);
    titleField->setPosition(width * 0.5f, height - textHeight - 15.0f, 0.0f);
    addChild(titleField);

    // One row per line, the first on top.
    column = new Layout(0, rowSpacing, 0.0f);
    column->itemsPerRow = 1;
    column->flipCode = 9;
    column->setPosition(statsX, statsY, 0.0f);
    addChild(column);
    layoutStats();

    // The invisible button covers the whole window, so a press anywhere on it moves the reveal on.
    tapArea = new Button();
    tapArea->setPartColorAlpha(kPartBackground, kWhite, 0.0f, width, height);
    tapArea->addEventListener(kButtonPress, FunctorWrapper(this, &GameEndGameWindow::revealNextStat));
    addChild(tapArea);

    addGlobalEventListener(kFrameEvent, FunctorWrapper(this, &GameEndGameWindow::updateStatTexts));
}

// Without the tap area the timers still start and finish the reveal, but no timer is set after
// that, so leaving the screen then needs another caller of revealNextStat. A second call does
// nothing.
void GameEndGameWindow::removeTapArea()
{
    if (tapArea == nullptr)
        return;
    removeChildAndRelease(tapArea);
    tapArea = nullptr;
}

void GameEndGameWindow::clearStats()
{
    // The counting tweens point into the displayed numbers.
    stopAnimationsOf(this, true);
    // The widgets themselves stay in the column until the next layoutStats; only the lists that
    // refer to them are emptied here.
    rows.clear();
    labelFields.clear();
    valueBoxes.clear();
    valueFields.clear();
    displayed.clear();
}

// Only records the row; it becomes visible with the next layoutStats. The returned reference is
// for setting the prefix, fonts or icon straight away: the next addStat may move the vector's
// storage and leave it dangling.
EndGameStatRow& GameEndGameWindow::addStat(const std::string& label, const std::string& suffix, int32_t decimals,
                                           float value, float gapAbove)
{
    EndGameStatRow row;
    row.label = label;
    row.suffix = suffix;
    row.decimals = decimals;
    row.value = value;
    row.gapAbove = gapAbove;
    rows.push_back(row);
    return rows.back();
}

void GameEndGameWindow::layoutStats()
{
    // Before build() there is no column; the rows wait in `rows` and build() lays them out.
    if (column == nullptr)
        return;
    // Counting tweens hold addresses of elements in `displayed`, which is cleared and regrown
    // below, so they have to stop first.
    stopAnimationsOf(this, true);
    column->removeAndReleaseAllChildren();
    labelFields.clear();
    valueBoxes.clear();
    valueFields.clear();
    displayed.clear();

    for (size_t i = 0; i < rows.size(); ++i) {
        const EndGameStatRow& row = rows[i];
        if (row.gapAbove > 0.0f) {
            auto* gap = new DisplayObject();
            gap->width = 5.0f;
            gap->height = row.gapAbove;
            column->addChild(gap);
        }
        DisplayObject* rowSprite =
            rowBackground.empty() ? new DisplayObject() : new Sprite(rowBackground, 0.0f, 0.0f);
        // The row is found again by this name, not by its child position, because spacers shift
        // positions: with a gap above row 1 the children are row 0, the gap, row 1.
        rowSprite->name = std::to_string(i);

        auto* label = new TextField(row.labelFont.empty() ? labelFont : row.labelFont, statTextSize);
        label->hAlignCode = TextField::kAlignLeft;
        label->width = 200.0f;
        label->setText(row.label);
        // A row with a font of its own keeps that font's colour.
        if (row.labelFont.empty())
            label->setColor(kWhite, -1.0f);
        const float labelHeight = label->getTextHeight();
        label->setPosition(5.0f, rowSprite->height > 0.0f ? (rowSprite->height - labelHeight) * 0.5f : 0.0f, 0.0f);
        rowSprite->addChild(label);

        auto* box = new LabelBox();
        // The box keeps a fixed size, so its place does not depend on how long the number gets.
        box->autoSize = false;
        box->padTop = box->padBottom = box->padLeft = box->padRight = 0.0f;
        box->iconGap = 3.0f;
        box->iconOffsetX = row.iconOffsetX;
        box->iconOffsetY = row.iconOffsetY;
        box->iconSide = row.iconPlacement;
        box->setPartColorAlpha(kPartBackground, 0xFF0000, 0.0f, kValueBoxWidth, kValueBoxHeight);
        if (row.valueFont.empty())
            box->setPartText(kPartLabel, "0", valueFont, statTextSize, kWhite);
        else
            box->setPartText(kPartLabel, "0", row.valueFont, 0, -1);
        TextField* valueField = box->getTextField();
        valueField->hAlignCode = static_cast<uint8_t>(valueAlign);
        if (!row.iconTexture.empty()) {
            box->setPartTexture(kPartIcon, row.iconTexture);
            setShownAlpha(box->getIcon(), 0.75f);
        }
        box->updateLayout();
        // The column starts at statsX, so this leaves the same margin on the right plus 5. With a
        // width of 384, statsX 20 and a box of 70, x is 269 and the box ends at 359 in the window.
        box->setPosition(width - 2.0f * statsX - box->width - 5.0f,
                         rowSprite->height > 0.0f ? (rowSprite->height - box->height) * 0.5f : 0.0f, 0.0f);
        rowSprite->addChild(box);

        // A row without a background takes the height of its taller part, so a 17.5 box beside a
        // label of 12 gives 17.5. This has to be set before the column is arranged.
        if (rowSprite->height <= 0.0f)
            rowSprite->height = std::max(box->height, labelHeight);
        column->addChild(rowSprite);

        labelFields.push_back(label);
        valueBoxes.push_back(box);
        valueFields.push_back(valueField);
        displayed.push_back(0.0f);
    }
    column->arrange();
}

std::string GameEndGameWindow::formatStatValue(const EndGameStatRow& row, float number)
{
    // Times ignore prefix, suffix and decimals.
    if (row.timeFormat)
        return formatClock(":", number);
    // Decimals outside 0 to 3 fall back to 4. A value of 12.34 with 1 decimal and the suffix "%"
    // gives "12.3%". Even the largest float, 39 digits plus sign, point and 4 decimals, fits the
    // buffer.
    const int precision = row.decimals >= 0 && row.decimals <= 3 ? row.decimals : 4;
    char digits[64];
    std::snprintf(digits, sizeof(digits), "%.*f", precision, static_cast<double>(number));
    return row.prefix + digits + row.suffix;
}

void GameEndGameWindow::updateStatTexts(Event*)
{
    // Rows added since the last layoutStats have no box yet, so the shortest list sets the limit.
    const size_t n = std::min({rows.size(), valueBoxes.size(), displayed.size()});
    for (size_t i = 0; i < n; ++i) {
        const std::string text = formatStatValue(rows[i], displayed[i]);
        // Runs every frame, so a box is touched only when its text really changes.
        if (valueFields[i]->getText() != text)
            valueBoxes[i]->setText(text);
    }
}

void GameEndGameWindow::opened()
{
    // Building comes first; the rest also resets a window that is opened again, hiding title and
    // column and returning to stage 0.
    build();
    for (LabelBox* box : valueBoxes)
        box->setText("0");
    if (column != nullptr) {
        column->arrange();
        column->setPosition(statsX, statsY, 0.0f);
        setShownAlpha(column, 0.0f);
    }
    setShownAlpha(titleField, 0.0f);
    stage = 0;
    scheduleCall(FunctorWrapper(this, &GameEndGameWindow::onRevealTimer), nullptr, kFirstRevealDelay);
}

void GameEndGameWindow::playOpenAnimation()
{
    alpha = 0.0f;
    // openFinished() is reached either way: at the end of the fade, or at once if no tween was
    // made.
    if (Animation* fade = tweenAlpha(this, 0, &alpha, true, kFadeSeconds, 1.0f, 0.0f))
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &GameEndGameWindow::onOpenFaded));
    else
        openFinished();
}

void GameEndGameWindow::onRevealTimer()
{
    revealNextStat(nullptr);
}

void GameEndGameWindow::onOpenFaded(Event*)
{
    openFinished();
}

void GameEndGameWindow::revealNextStat(Event*)
{
    // A tap may come before the timer. Cancelling the pending call keeps that timer from advancing
    // the reveal a second time.
    cancelScheduledCall(FunctorWrapper(this, &GameEndGameWindow::onRevealTimer), -1);
    const int32_t s = stage;
    stage = s + 1;
    if (s == 0) {
        if (titleField != nullptr) {
            setShownAlpha(titleField, 0.0f);
            tweenAlpha(titleField, 0, &titleField->alpha, true, kFadeSeconds, 1.0f, 0.0f);
            titleField->scaleX = titleField->scaleY = 0.75f;
            tweenScaleX(titleField, kTitleEasing, &titleField->scaleX, true, 0.4f, 1.0f, 0.0f);
            tweenScaleY(titleField, kTitleEasing, &titleField->scaleY, true, 0.4f, 1.0f, 0.0f);
        }
        setShownAlpha(column, 1.0f);
        for (size_t i = 0; i < rows.size() && i < displayed.size(); ++i) {
            // Each row starts 0.2 seconds after the one above: row 2 starts at 0.4, has faded in
            // by 0.6 and finishes counting at 1.0.
            const float delay = static_cast<float>(i) * kRowDelay;
            if (DisplayObject* rowSprite = column ? column->getChildByName(std::to_string(i)) : nullptr) {
                setShownAlpha(rowSprite, 0.0f);
                if (Animation* fade = tweenAlpha(rowSprite, 0, &rowSprite->alpha, true, kFadeSeconds, 1.0f, delay))
                    fade->setName(kRowTweenName);
            }
            displayed[i] = 0.0f;
            // The tween keeps the address of this element, so `displayed` must not be resized
            // while it runs; clearStats and layoutStats stop the tweens first.
            if (Animation* count = tweenFloat(this, 0, &displayed[i], true, kCountSeconds, rows[i].value, delay))
                count->setName(kRowTweenName);
            if (!tallySound.empty())
                playSoundDelayed(tallySound, delay);
        }
        // The last count ends at (rows + 2) * 0.2 seconds, and this fires one step later. With 4
        // rows the counting ends at 1.2 and the timer comes at 1.4.
        scheduleCall(FunctorWrapper(this, &GameEndGameWindow::onRevealTimer), nullptr,
                     static_cast<float>(rows.size() + 3) * kRowDelay);
    } else if (s == 1) {
        // Reached by the timer or by an early tap. Sounds still waiting are dropped and the row
        // tweens are finished together; the title's tweens carry no such name and run on.
        cancelDelayedSounds();
        finishAnimationsByName(kRowTweenName, true);
    } else if (s + 1 == stageCount) {
        // Stages 0 and 1 are handled above, so this is reached only with a stageCount of 3 or
        // more; with 3, the third call leaves the screen. Calls for other stages only raise the
        // counter.
        cancelDelayedSounds();
        if (velmarApplication != nullptr)
            velmarApplication->setState(static_cast<int16_t>(nextScreen));
    }
}

// Has to come before the first open, because build() reads these fonts, sizes and spacing, and
// places the title by the window's size.
void GameEndGameWindow::useGameLook()
{
    labelFont = valueFont = "CharriotDeluxe.ttf";
    statTextSize = 6;
    titleSize = 8;
    rowSpacing = 5.0f;
    setupGameWindow(this, false, 384.0f, 256.0f);
    // The tiled texture shows in its own colours, not through the black.
    if (background != nullptr)
        background->setColor(0xFFFFFF, 1.0f);
}

Sprite* GameEndGameWindow::addButtonPanel()
{
    buttonPanel = new Sprite("ui_panel_bg_dark", 0.0f, 0.0f);
    // The slice border comes from the texture's own width, so it is set before the width is
    // overwritten. Half the width less 2 on each side leaves a strip of 4 in the middle.
    buttonPanel->setSliceGridUniform(buttonPanel->width * 0.5f - 2.0f);
    buttonPanel->width = 168.0f;
    buttonPanel->height = 42.0f;
    appendDimensionsInvalidated(buttonPanel);
    addChild(buttonPanel);
    return buttonPanel;
}

// Needs addButtonPanel() first. The button gets no position here: arrangeButtonPanel places the
// buttons from left to right in the order they were added.
LabelButton* GameEndGameWindow::addPanelButton(const std::string& text)
{
    auto* button = new LabelButton();
    button->labelOffsetX = 2.0f;
    button->labelOffsetY = 4.0f;
    button->clickSound = kClickSound;
    button->setPartTexture(kPartBackground, kLongButton);
    button->setPartText(kPartLabel, text, "smallButtonText");
    button->updateLayout();
    buttonPanel->addChild(button);
    panelButtons.push_back(button);
    return button;
}

GameButton* GameEndGameWindow::addLeaderboardButton()
{
    auto* button = new GameButton(GameButton::kLeaderboard, getLeaderboardId());
    button->clickSound = kClickSound;
    button->setPartTexture(kPartBackground, kLongButton);
    // GameButton derives from the plain Button, so its caption is added as a child text field.
    auto* text = new TextField("smallButtonText");
    text->width = button->width;
    text->setText("LEADERS");
    text->setPosition(2.0f, 10.0f, 0.0f);
    button->addChild(text);
    // The button is made even when no leaderboard is offered, only transparent, so
    // refreshLeaderboardButton can show it later.
    if (!leaderboardOffered())
        setShownAlpha(button, 0.0f);
    buttonPanel->addChild(button);
    panelButtons.push_back(button);
    leaderboardButton = button;
    return button;
}

void GameEndGameWindow::refreshLeaderboardButton()
{
    if (leaderboardButton == nullptr)
        return;
    const std::string id = getLeaderboardId();
    // An empty id leaves the old action in place and hides the button below. Since the layout
    // skips hidden buttons, arrangeButtonPanel has to run again after a change.
    if (!id.empty())
        leaderboardButton->setLeaderboardAction(id);
    setShownAlpha(leaderboardButton, leaderboardOffered() && !id.empty() ? 1.0f : 0.0f);
}

bool GameEndGameWindow::leaderboardOffered()
{
    const int32_t mode = gameState.gameMode;
    // Offered in the modes up to GameModeQuickstart and in GameModeCoOp, but in none of them on
    // the easier difficulty.
    return !(mode > GameModeQuickstart && mode != GameModeCoOp) && difficulty != DifficultyEasier;
}

void GameEndGameWindow::arrangeButtonPanel()
{
    if (buttonPanel == nullptr)
        return;
    float x = 8.0f;
    for (Button* button : panelButtons) {
        // Hidden buttons take no space, so the visible ones close up.
        if (button->alpha <= 0.0f)
            continue;
        button->setPosition(x, 8.0f, button->z);
        x += button->width + 3.0f;
    }
    // The last button's gap of 3 is taken back and a margin of 8 added. Two visible buttons of
    // width 73 sit at 8 and 84, x ends at 160 and the panel becomes 165 wide.
    buttonPanel->width = x + 8.0f - 3.0f;
    appendDimensionsInvalidated(buttonPanel);
    buttonPanel->setPosition((width - buttonPanel->width) * 0.5f, 10.0f, buttonPanel->z);
}
