/*
 * Builds a quick-message panel whose rows stand for entries of the message table.
 * rebuildMessages() fills the list for the current game phase; the constructor and each opened()
 * call it, and it returns at once while the phase is unchanged. A press lends the one shared
 * highlight to the row, a release or roll-out takes it back, and a click turns the row's value and
 * the toggle's audience into a turn action or a location pick. The highlight belongs to the
 * window, not to a row, so it has to be detached before the rows are dropped.
 */
#include "game/multiplayer/GameMessageWindow.h"

#include <algorithm>
#include <limits>

#include "game/app/Controls.h"
#include "game/multiplayer/QuickMessages.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kWidth = 120.0f;
constexpr float kEdge = 5.0f;
constexpr float kBarHeight = 50.0f;
constexpr float kRowHeight = 30.0f;
constexpr float kPingRowHeight = 50.0f;
constexpr float kLabelOffsetX = 6.0f;
constexpr float kLabelOffsetY = 3.0f;
constexpr int32_t kPanelColour = 0x660000;
constexpr int32_t kInnerColour = 0x440000;
constexpr int32_t kRowColour = 0x222222;
constexpr int32_t kToggleColour = 0xFFCC33;
constexpr float kToggleAlpha = 0.6f;
constexpr int32_t kHighlightColour = 0xFFFFFF;
constexpr const char* kTextStyle = "tinyButtonText";
constexpr float kSlideSeconds = 0.3f;
// Longer than the slide of 0.3 seconds, so on closing the panel has left the screen before its
// alpha drops and the close is reported.
constexpr float kFadeDelay = 0.4f;
constexpr int32_t kSlideEasing = 5;
constexpr float kOpeningScroll = 80.0f;
constexpr float kScrollBackSeconds = 0.5f;
// The in-game set starts at the ping entry, the end-of-game set at 30; the
// arena's fight keeps to the first fourteen.
constexpr int32_t kInGameFirst = GameMessageWindow::kPingIndex;
constexpr int32_t kEndOfGameFirst = 30;
constexpr int32_t kArenaFightBound = 14;
constexpr int32_t kNoBound = std::numeric_limits<int32_t>::max();

// Gives null for a null event, an event without a target, or a target that isn't a LabelButton.
// The handlers test for null before they touch the row.
LabelButton* rowOf(Event* event)
{
    if (event == nullptr || event->target == nullptr)
        return nullptr;
    return dynamic_cast<LabelButton*>(static_cast<EventDispatcher*>(event->target));
}

}  // namespace

GameMessageWindow::GameMessageWindow()
{
    className = "GameMessageWindow";
    modalType = kPlainType;
    placeCloseButton = false;

    // The panel keeps kEdge free above and below: a screen 320 high gives a panel of 310.
    const float h = screenMetrics.screenHeight - 2.0f * kEdge;
    background->setColor(kPanelColour, 1.0f);
    background->width = kWidth;
    background->height = h;
    appendDimensionsInvalidated(background);
    setSize(kWidth, h);
    // Two units smaller than the panel and placed at (1, 1), so one unit of the panel colour stays
    // visible on each side as a border.
    auto* inner = new Fill(kInnerColour, kWidth - 2.0f, h - 2.0f, 1.0f);
    inner->setTouchEnabled(false);
    inner->setPosition(1.0f, 1.0f, 0.0f);
    addChild(inner);

    // The close button is a bar across the panel's end, over everything else.
    closeButton->setPartColor(kPartBackground, kInnerColour, kWidth - 2.0f * kEdge, kBarHeight);
    closeButton->setPosition(kEdge, h - kBarHeight - kEdge, closeButton->z);
    auto* cross = new Sprite("ui_button_close", 0.0f, 0.0f);
    cross->setPosition(6.0f, 16.0f, 0.0f);
    closeButton->addChild(cross);
    auto* closeText = new TextField(kTextStyle);
    closeText->hAlignCode = TextField::kAlignCentre;
    closeText->setText("Close");
    // getTextWidth() depends on the text, so the text is set first.
    closeText->width = closeText->getTextWidth();
    closeText->setPosition(cross->x + cross->width + 6.0f, cross->y - 6.0f, 0.0f);
    closeButton->addChild(closeText);
    setChildIndex(closeButton, getNumChildren() - 1);

    highlight = new Fill(kHighlightColour, 10.0f, 10.0f, 1.0f);
    highlight->setTouchEnabled(false);

    const float listWidth = kWidth - 2.0f * kEdge;
    // Leaves room for the close bar and for gaps of 5. With h = 310 the list is 245 high and runs
    // from 5 to 250, while the bar starts at 255.
    const float listHeight = h - kBarHeight - kEdge - 2.0f * kEdge;
    messageList = new List(0, listWidth, listHeight);
    messageList->spacing = 5.0f;
    messageList->margin = 1.0f;
    messageList->setPosition(kEdge, kEdge, 0.0f);
    addChildAt(messageList, 5);

    rebuildMessages();
}

GameMessageWindow::~GameMessageWindow()
{
    // The highlight may sit in a row that the base releases with the list.
    removeHighlight();
    delete highlight;
    highlight = nullptr;
}

// The toggle's value is the team read when the rows were built. If no player record was found
// then, the value is 0 and a selected toggle gives the same answer as an unselected one.
int32_t GameMessageWindow::audience() const
{
    if (audienceToggle != nullptr && audienceToggle->isSelected())
        return audienceToggle->value;
    return 0;
}

// The table index travels in the row's value, and onRowClicked() reads it back from there. The
// width is that of the list less both margins: 110 - 2 = 108.
LabelButton* GameMessageWindow::makeRow(int32_t index)
{
    auto* row = new LabelButton();
    row->value = index;
    const float rowWidth = messageList->width - 2.0f * messageList->margin;
    row->setPartColor(kPartBackground, kRowColour, rowWidth, index == kPingIndex ? kPingRowHeight : kRowHeight);
    row->labelOffsetX = kLabelOffsetX;
    row->labelOffsetY = kLabelOffsetY;
    row->getLabelField()->applyStyle(kTextStyle);
    row->getLabelField()->hAlignCode = TextField::kAlignCentre;
    row->setLabel(getQuickMessageText(index));
    if (index == kPingIndex)
        row->setKey(kKey0 + 1, false, false, false);
    row->addEventListener(kButtonPress, FunctorWrapper(this, &GameMessageWindow::onRowPressed));
    row->addEventListener(kButtonRelease, FunctorWrapper(this, &GameMessageWindow::onRowReleased));
    row->addEventListener(kButtonRollOut, FunctorWrapper(this, &GameMessageWindow::onRowReleased));
    row->addEventListener(kButtonClick, FunctorWrapper(this, &GameMessageWindow::onRowClicked));
    return row;
}

void GameMessageWindow::rebuildMessages()
{
    const int32_t phase = gameState.gamePhase;
    if (phase == lastPhase)
        return;
    lastPhase = phase;
    // The highlight may be a child of a row that is about to go, so it comes out first and stays
    // usable for the new rows.
    removeHighlight();
    messageList->removeAllItems();
    // This points at a row of the list, so it must not outlive the clearing; audience() copes with
    // null.
    audienceToggle = nullptr;

    int32_t first = kInGameFirst;
    int32_t bound = kNoBound;
    if (phase == GamePhaseGameOver)
        first = kEndOfGameFirst;
    else if (phase == GamePhaseBattle && gameState.gameMode == GameModeArena)
        bound = kArenaFightBound;

    const PlayerRecord* local = getPlayerRecord(-1);
    audienceToggle = new LabelToggle();
    // The team is read only here, so a change of team during a phase reaches the toggle with the
    // next rebuild.
    audienceToggle->value = local != nullptr ? local->team : 0;
    const float rowWidth = messageList->width - 2.0f * messageList->margin;
    audienceToggle->setPartColorAlpha(kPartBackground, kToggleColour, kToggleAlpha, rowWidth, kRowHeight);
    audienceToggle->labelOffsetX = kLabelOffsetX;
    audienceToggle->labelOffsetY = kLabelOffsetY;
    audienceToggle->setLabel("", kTextStyle);
    audienceToggle->setLabelAlignment(TextField::kAlignCentre);
    audienceToggle->setSelectedLabel("Send to team...");
    audienceToggle->setUnselectedLabel("Send to all...");
    messageList->addItem(audienceToggle, false);

    // The bound is exclusive: in an arena battle the rows are the ping entry (-1) and messages 0
    // to 13. Elsewhere the first empty text ends the run, so the in-game set needs an empty entry
    // before index 30, or it would run on into the end-of-game set.
    for (int32_t index = first; index < bound; ++index) {
        if (getQuickMessageText(index).empty())
            break;
        messageList->addItem(makeRow(index), false);
    }
    messageList->updateLayout();
}

// The phase may have changed since the rows were built, so they are checked before the list is
// shown. The list then jumps to 80 and glides back to the top in half a second.
void GameMessageWindow::opened()
{
    Window::opened();
    rebuildMessages();
    messageList->scrollToY(kOpeningScroll, 0.0f);
    messageList->scrollToY(0.0f, kScrollBackSeconds);
}

// Starts just beyond the right edge and slides to a stop 5 short of it. On a screen 480 wide at
// scale 1, x goes from 485 to 355. Alpha is set back to 1 because closing leaves it at 0. Without
// an animation nothing would report the end, so openFinished() is called directly.
void GameMessageWindow::playOpenAnimation()
{
    const float finalX = screenMetrics.screenWidth - width * scaleX - kEdge;
    alpha = 1.0f;
    setPosition(screenMetrics.screenWidth + kEdge, kEdge, z);
    Animation* slide = tweenX(this, kSlideEasing, &x, true, kSlideSeconds, finalX, 0.0f);
    if (slide != nullptr)
        slide->addEventListener(Animation::kFinished, FunctorWrapper(this, &Window::onOpenTransitionDone));
    else
        openFinished();
}

// The finish hangs on the delayed fade and not on the slide, so the window isn't closed while
// still moving. If no fade is made, its end result is set by hand.
void GameMessageWindow::playCloseAnimation()
{
    tweenX(this, kSlideEasing, &x, true, kSlideSeconds, screenMetrics.screenWidth + kEdge, 0.0f);
    Animation* fade = tweenAlpha(this, kSlideEasing, &alpha, false, 0.0f, 0.0f, kFadeDelay);
    if (fade != nullptr) {
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &Window::onCloseTransitionDone));
    } else {
        alpha = 0.0f;
        closeFinished();
    }
}

void GameMessageWindow::removeHighlight()
{
    if (highlight != nullptr && highlight->getParent() != nullptr)
        highlight->getParent()->removeChild(highlight);
}

void GameMessageWindow::onRowPressed(Event* event)
{
    LabelButton* row = rowOf(event);
    if (row == nullptr)
        return;
    // There is only one highlight, so it leaves its former row before it is sized for this one.
    removeHighlight();
    highlight->width = row->width + 2.0f;
    highlight->height = row->height + 2.0f;
    appendDimensionsInvalidated(highlight);
    // The highlight is 2 larger than the row in each direction, and the registration point at (1,
    // 1) shares that out as 1 on each side. A row of 108 by 30 gets a highlight of 110 by 32, put
    // at index 0 to lie behind the label.
    highlight->setRegistration(1.0f, 1.0f, 0.0f);
    highlight->setPosition(0.0f, 0.0f, 0.0f);
    row->addChildAt(highlight, 0);
}

void GameMessageWindow::onRowReleased(Event*)
{
    removeHighlight();
}

void GameMessageWindow::onRowClicked(Event* event)
{
    LabelButton* row = rowOf(event);
    removeHighlight();
    if (row == nullptr)
        return;
    const int32_t index = row->value;
    const auto sendTo = static_cast<float>(audience());
    // Messages have indexes from 0 up and finish the panel's work, so it hides. The ping entry is
    // negative: no action is queued here, as the place must be picked first, and without controls
    // the click has no effect.
    if (index >= 0) {
        queueTurnAction(ActionQuickMessage, true, static_cast<float>(index), sendTo);
        hide(true);
    } else if (index == kPingIndex && currentControls != nullptr) {
        currentControls->openTargetingForAction(ActionPing, 0, -1, sendTo, 0.0f, 0.0f);
    }
}
