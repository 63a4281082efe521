/*
 * Runs the block curtain between screens and builds the game's alerts, message labels and priced
 * confirmations. transitionOut() creates the blocks and keeps them in a shared list;
 * transitionIn() later sends that same list away, retrying on a timer while the game world loads.
 * The transitioning flag is raised by the cover and lowered by the reveal or by the finished
 * dispatch, and handleTouch() reads it to hold back input. Price rows are added to a confirm
 * window under a shared name, by which they are removed when it closes.
 */
#include "game/app/GameTopLayer.h"

#include <cmath>

#include "game/app/FocusCursor.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/AlertWindowKD.h"
#include "game/windows/ConfirmWindowKD.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/TutorialWindowKD.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kEase = 5;
constexpr float kCostLayoutY = 75.0f;
constexpr float kCostSpacing = 20.0f;
constexpr int32_t kWhite = 0xFFFFFF;

// Centres a laid-out row horizontally in the window at height y.
void centreRow(Window* window, Layout* row, float y)
{
    row->setPosition((window->width - row->width) * 0.5f, y, row->z);
}

}  // namespace

TopLayerKD::TopLayerKD()
{
    className = "TopLayerKD";
    setSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    setCursorSize(10.0f, 25.0f);
    light = new Light(kLightDirectional);
    light->directionX = 0.0f;
    light->directionY = 0.5f;
    light->directionZ = 0.5f;
    addLight(light);
    const float w = screenMetrics.screenWidth;
    const float h = screenMetrics.screenHeight;
    // Centred below, the fill overhangs the screen by 10 at the sides and 5 at top and bottom.
    backdrop = new Fill(0x000000, w + 20.0f, h + 10.0f, 0.0f);
    backdrop->setTouchEnabled(false);
    backdrop->setPosition((w - backdrop->width) * 0.5f, (h - backdrop->height) * 0.5f, 0.0f);
    addChild(backdrop);
    loadingText = new TextField("smallText");
    loadingText->setText(kLoadingText);
    loadingText->alpha = 0.0f;
    loadingText->setPosition(w - loadingText->getTextWidth() - 10.0f, 15.0f, 0.0f);
    addChild(loadingText);
    focusCursor = new FocusCursor();
    addChild(focusCursor);
    tutorialWindow = new TutorialWindowKD();
    addWindow(tutorialWindow);
}

TopLayerKD::~TopLayerKD()
{
    // A pending retry holds this object and would call it after its death.
    cancelScheduledCall(FunctorWrapper(this, &TopLayerKD::retryTransitionIn), -1);
}

int32_t TopLayerKD::currentScreen()
{
    return velmarApplication != nullptr ? velmarApplication->getState() : VelmarApplication::kNoScreen;
}

int32_t TopLayerKD::handleTouch(InputEvent* input)
{
    // The base class still sees the input during a cover; only the result is replaced.
    const int32_t result = TopLayer::handleTouch(input);
    return transitioning ? 0 : result;
}

int32_t TopLayerKD::transitionOut()
{
    const int32_t screen = currentScreen();
    if (screen == kStartupScreen || screen == kReloadScreen)
        return 0;
    transitioning = true;
    const float w = screenMetrics.screenWidth;
    const float h = screenMetrics.screenHeight;
    // On a 1024 by 768 screen this gives 13 rows and 18 columns, and the first block centre is at
    // (-64, -32) before the row's shift. Both loops below include their upper bound, so 14 by 19
    // blocks are made; the surplus keeps the edges covered when a row is shifted sideways by up to
    // 20.
    rows = static_cast<int32_t>(std::ceil(h / kBlockSize)) + 1;
    columns = static_cast<int32_t>(std::ceil(w / kBlockSize)) + 2;
    const int32_t set = randomInt(1, 3);
    const std::string texture = "transition_block" + std::to_string(set);
    const float firstX = (w - static_cast<float>(columns) * kBlockSize) * 0.5f;
    const float firstY = (h - static_cast<float>(rows) * kBlockSize) * 0.5f;
    for (int32_t r = 0; r <= rows; ++r) {
        const float jitter = randomFloat(-20.0f, 20.0f);
        for (int32_t c = 0; c <= columns; ++c) {
            auto* block = new Box(texture, 0, false, kBlockSize, kBlockSize, kBlockSize);
            block->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre,
                                            DisplayObject::kAlignCentre);
            const float bx = firstX + kBlockSize * static_cast<float>(c) + jitter;
            const float by = firstY + kBlockSize * static_cast<float>(r);
            const float bz = randomFloat(-15.0f, 15.0f);
            block->setRotationZ(90.0f * static_cast<float>(randomInt(0, 3)));
            // Maps depth -15..15 to 0..1 and that to a grey ending at 255, so blocks with greater
            // z are brighter. At z 0, set 1 gives 212.5, rounded to 213, and the others 221.
            const float t = (bz + 15.0f) / 30.0f;
            const float grey = set == 1 ? 170.0f + 85.0f * t : 187.0f + 68.0f * t;
            const auto g = static_cast<uint8_t>(std::lround(grey));
            block->setColorRGB(g, g, g);
            // Starts more than a screen height away in y; row by row the tweens then bring the
            // blocks to their places.
            block->setPosition(bx, by + kBlockSize * static_cast<float>(rows + 1), bz);
            addChild(block);
            tweenY(block, kEase, &block->y, true, 0.5f, by, 0.1f * static_cast<float>(r) + randomFloat(0.0f, 0.1f));
            blocks.push_back(block);
        }
    }
    tweenAlpha(backdrop, 0, &backdrop->alpha, true, 1.0f, 0.75f, 0.2f);
    loadingText->setText(isMultiplayerGame() ? kWaitingText : kLoadingText);
    loadingText->setPosition(w - loadingText->getTextWidth() - 10.0f, 15.0f, loadingText->z);
    tweenAlpha(loadingText, 0, &loadingText->alpha, true, 0.2f, 1.0f, 0.2f);
    // The blocks were added after the text and would hide it.
    setChildIndex(loadingText, getNumChildren() - 1);
    // With 13 rows this is 2.1 seconds; the last row starts by 1.4 and moves for 0.5, so the
    // blocks have settled by then.
    dispatchTransitionFinishedAfter(0.1f * static_cast<float>(rows) + 0.8f);
    return 1;
}

int32_t TopLayerKD::transitionIn()
{
    const int32_t screen = currentScreen();
    if (screen == kStartupScreen || screen == kReloadScreen)
        return 0;
    // The phase starts at 1 before any game: only the game screen waits for its world.
    if (screen == kGameScreen && gameState.gamePhase == GamePhaseLoading) {
        scheduleCall(FunctorWrapper(this, &TopLayerKD::retryTransitionIn), nullptr, kRetryDelay);
        return 0;
    }
    // Input is let through from the start of the reveal, not from its end.
    transitioning = false;
    const float h = screenMetrics.screenHeight;
    const int32_t perRow = columns > 0 ? columns : 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Box* block = blocks[i];
        const float delay = 0.1f * static_cast<float>(static_cast<int32_t>(i) / perRow) + randomFloat(0.4f, 0.5f);
        // From here the tween owns the block and releases it on finishing; without a tween the
        // block is removed at once. The list is cleared afterwards so that it holds no pointer to
        // a released block.
        if (Animation* fall = tweenY(block, kEase, &block->y, true, 0.5f, block->y - h - 164.0f, delay))
            fall->releaseTargetOnFinish = true;
        else
            removeChildAndRelease(block);
    }
    blocks.clear();
    tweenAlpha(backdrop, 0, &backdrop->alpha, true, 0.4f, 0.0f, 0.0f);
    tweenAlpha(loadingText, 0, &loadingText->alpha, true, 0.2f, 0.0f, 0.0f);
    setChildIndex(loadingText, getNumChildren() - 1);
    dispatchTransitionFinishedAfter(0.1f * static_cast<float>(rows) + 1.2f);
    return 1;
}

void TopLayerKD::retryTransitionIn()
{
    // The first call has already returned 0 to its caller, so the late result is stored here.
    transitionFlag = transitionIn();
}

void TopLayerKD::dispatchTransitionFinished()
{
    // Lowered first, so that whoever is told of the finish can already receive input.
    transitioning = false;
    TopLayer::dispatchTransitionFinished();
}

void TopLayerKD::openWindow(Window* window, int32_t modalType, bool animate)
{
    TopLayer::openWindow(window, modalType, animate);
    if (deviceClass == 2 && getCursorSprite() != nullptr)
        setChildIndex(getCursorSprite(), getNumChildren() - 1);
}

AlertWindow* TopLayerKD::createAlert(const std::string& alertName, const std::string& text, bool confirm)
{
    // An unnamed alert isn't checked for duplicates; a named one that is still around makes this
    // return null, so callers must be ready for that.
    if (!alertName.empty() && findAlertNamed(alertName) != nullptr)
        return nullptr;
    AlertWindow* window = confirm ? static_cast<AlertWindow*>(new ConfirmWindowKD()) : new AlertWindowKD();
    window->name = alertName;
    window->setMessage(text);
    addWindow(window);
    pool(window);
    return window;
}

LabelBox* TopLayerKD::createMessageLabel(const std::string& text, int32_t)
{
    auto* label = new LabelBox();
    label->autoSize = false;
    label->setPadding(8.0f, 10.0f, 7.0f, 10.0f);
    const float margin = getMessageColumn() != nullptr ? getMessageColumn()->margin : 0.0f;
    const float labelWidth = width - 2.0f * margin;
    label->setPartColorAlpha(kPartBackground, 0x000000, 0.8f, labelWidth, 30.0f);
    if (TextField* field = label->getTextField())
        label->setPartSize(kPartLabel, labelWidth - 20.0f, field->height);
    label->setPartText(kPartLabel, text, "smallText");
    return label;
}

ConfirmWindow* TopLayerKD::showCostConfirm(const std::string& text, const GameCurrencyAmount& amount,
                                           const FunctorWrapper& callback)
{
    ConfirmWindow* window = showConfirm(text, callback, -1);
    // With the override set, the plain confirmation is returned without price rows.
    if (window == nullptr || isCostOverride())
        return window;
    if (DisplayObject* message = window->getPart(kPartContent))
        message->setPosition(message->x, message->y - 15.0f, message->z);
    const bool inGame = currentScreen() == kGameScreen;
    const float iconSize = inGame ? 14.0f : 16.0f;
    Layout* cost = createAmountLabel(amount, "tinyText", iconSize, kWhite);
    cost->name = kCostLayoutName;
    cost->spacing = kCostSpacing;
    auto* caption = new TextField("tinyText");
    caption->setText("Cost:");
    // Inserted in front of the amount before arrange() sets positions and the width centreRow()
    // needs.
    cost->addChildAt(caption, 0);
    cost->arrange();
    window->addChild(cost);
    centreRow(window, cost, kCostLayoutY);
    Layout* wallet = createCurrencyLabel(amount, "tinyTextDark", iconSize, kWhite);
    wallet->name = kCostLayoutName;
    wallet->spacing = kCostSpacing;
    wallet->arrange();
    window->addChild(wallet);
    centreRow(window, wallet, window->height - 24.0f);
    window->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &TopLayerKD::onCostConfirmClosed));
    return window;
}

void TopLayerKD::onCostConfirmClosed(Event* event)
{
    if (event == nullptr)
        return;
    auto* window = dynamic_cast<Window*>(static_cast<EventDispatcher*>(event->target));
    if (window == nullptr)
        return;
    // Both rows bear the same name, so the search repeats until it finds none.
    while (DisplayObject* layout = window->getChildByName(kCostLayoutName))
        window->removeChildAndRelease(layout);
    // showCostConfirm() adds this listener on every priced opening; dropping it here keeps a
    // reused window from piling them up.
    window->removeEventListener(Window::kClosedEvent, FunctorWrapper(this, &TopLayerKD::onCostConfirmClosed));
}
