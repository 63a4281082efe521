/*
 * Lets the player choose amounts to move between a block's store and the wallet, then queues the
 * pending action with them. setBlockForAction() lays out one row per stored currency, its slider
 * limited by what the giving side holds and by the room on the receiving side. While the window is
 * open, onFrame() shows the running total for kPut. transfer() reads the sliders, checks a kPut
 * and queues the action. Sliders are kept by currency name and reused, while closing throws the
 * icons away.
 */
#include "game/windows/BlockResourcesWindow.h"

#include <algorithm>
#include <vector>

#include "game/blocks/Block.h"
#include "game/multiplayer/LocalPlayer.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameAction.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
constexpr const char* kFont = "CharriotDeluxe.ttf";
constexpr float kFirstSliderY = 160.0f;
constexpr float kSliderStep = 35.0f;
constexpr float kSliderX = 140.0f;
// transfer() passes four amounts to queue(), so it pads its list to at least this length.
constexpr size_t kTransferFields = 4;

std::string displayNameOf(const std::string& currency)
{
    // An unregistered currency is captioned with its own key.
    GameCurrency* registered = getCurrency(currency);
    return registered ? registered->displayName : currency;
}

// How much more of the currency the player may hold; -1 without a limit.
int32_t roomInWallet(const std::string& currency, int32_t player)
{
    const int32_t maximum = getCurrencyMax(currency);
    if (maximum < 1)
        return -1;
    // With a maximum of 500, holding 480 leaves 20. Holding 520 gives 0 and not -20, which
    // setBlockForAction() would take for no limit.
    return std::max(maximum - getCurrencyAmount(currency, player), 0);
}

} // namespace

BlockResourcesWindow::BlockResourcesWindow()
{
    className = "BlockResourcesWindow";
    modalType = kConfirmType;
    localPlayer = getLocalPlayerNumber();
    setupGameWindow(this, true, kWidth, kHeight);

    // Gets no position here: setBlockForAction() places it once the text, and with it the height,
    // is known.
    titleText = new TextField(kFont, 6);
    titleText->wordWrap = true;
    titleText->width = width - 40.0f;
    titleText->lineSpacing = -2.0f;
    titleText->setShadow(0x000000, 0.6f, -1.0f, -1.0f);
    addChild(titleText);

    infoText = new TextField("tinyText");
    infoText->width = width - 40.0f;
    infoText->setPosition(30.0f, 34.0f, 0.0f);
    addChild(infoText);

    transferButton = new LabelButton();
    transferButton->setPartTexture(kPartBackground, "ui_button");
    transferButton->setPartText(kPartLabel, "DO IT!", "smallButtonText");
    transferButton->clickSound = "button_click.wav";
    transferButton->labelOffsetX = 1.0f;
    transferButton->labelOffsetY = 4.0f;
    transferButton->addEventListener(kButtonClick, FunctorWrapper(this, &BlockResourcesWindow::onTransferButton));
    addChild(transferButton);
    // Placed after the parts are set, because the position depends on the button's own width.
    transferButton->setPosition(width - transferButton->width - 30.0f, 24.0f, 0.0f);

    // The two icon columns stand on either side of the sliders, which start at x 140.
    leftIcons = new DisplayObject();
    leftIcons->setPosition(70.0f, 0.0f, 0.0f);
    addChild(leftIcons);
    rightIcons = new DisplayObject();
    rightIcons->setPosition(320.0f, 0.0f, 0.0f);
    addChild(rightIcons);
}

BlockResourcesWindow::~BlockResourcesWindow()
{
    // The listener refers to this window, so one destroyed while still open must not leave it
    // registered.
    if (listening)
        removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &BlockResourcesWindow::onFrame));
}

Slider* BlockResourcesWindow::getSlider(const std::string& currency) const
{
    auto found = sliders.find(currency);
    return found == sliders.end() ? nullptr : found->second;
}

Slider* BlockResourcesWindow::sliderFor(const std::string& currency)
{
    if (Slider* existing = getSlider(currency))
        return existing;
    auto* slider = new Slider(0.0f, 1.0f, 0.0f);
    slider->counterLabels = true;
    slider->integerValues = true;
    slider->valueLabelPrefix = "+";
    slider->setPartTexture(kPartBackground, "ui_slider_bar");
    if (Button* knob = slider->getKnob())
        knob->setPartTexture(kPartBackground, "ui_slider_handle");
    slider->getMaxLabel()->setFont(kFont, 5);
    slider->getMinLabel()->setFont(kFont, 5);
    slider->getValueLabel()->setFont(kFont, 6);
    slider->getValueLabel()->setShadow(0x000000, 0.6f, -1.5f, -1.5f);
    // Stays invisible until setBlockForAction() gives it a maximum above zero.
    slider->alpha = 0.0f;
    addChild(slider);
    sliders[currency] = slider;
    return slider;
}

GameCurrencyAmount* BlockResourcesWindow::storedAmount() const
{
    // Null both when no block is followed and when the block has no stored amount, so callers test
    // the result.
    return followedBlock ? followedBlock->producedItem : nullptr;
}

void BlockResourcesWindow::setBlock(Block* block)
{
    BlockReferenceWindow::setBlock(block);
    GameCurrencyAmount* stored = storedAmount();
    // A snapshot: onFrame() adds the slider values to this and not to the live total. The base
    // call above must come first, as storedAmount() reads followedBlock.
    storedTotalAtOpening = stored ? stored->getTotal() : 0;
    // Hides the rows of the previous block; setBlockForAction() shows again those it needs.
    for (auto& [name, slider] : sliders)
        slider->alpha = 0.0f;
}

void BlockResourcesWindow::addIcons(const std::string& currency, float y)
{
    GameCurrency* registered = getCurrency(currency);
    if (!registered || registered->iconFrame.empty())
        return;
    for (DisplayObject* column : {leftIcons, rightIcons}) {
        auto* icon = new Sprite(registered->iconFrame, 0.0f, 0.0f);
        icon->setRegistrationAlignment(kAlignCentre, kAlignCentre, kAlignNear);
        icon->setPosition(0.0f, y + 4.0f, 0.0f);
        column->addChild(icon);
    }
}

void BlockResourcesWindow::setBlockForAction(Block* block, GameAction* action)
{
    // Calls the setBlock() override above, so old sliders are hidden and the stored total is taken
    // before the rows are built.
    BlockReferenceWindow::setBlockForAction(block, action);
    GameCurrencyAmount* stored = storedAmount();
    if (!followedBlock || !pendingAction || !stored) {
        titleText->setText("");
        infoText->setText("");
        return;
    }
    const bool put = pendingAction->actionType == kPut;
    titleText->setText(put ? "Store resources in this block:" : "Take resources from this block:");
    infoText->setText("");
    titleText->setPosition(30.0f, height - titleText->getTextHeight() - 20.0f, titleText->z);

    const int32_t capacity = stored->cap;
    float y = kFirstSliderY;
    for (const auto& [name, held] : stored->getEntries()) {
        Slider* slider = sliderFor(name);
        const std::string caption = displayNameOf(name) + " ";
        slider->minLabelPrefix = caption;
        slider->maxLabelPrefix = caption;
        const int32_t mine = getCurrencyAmount(name, localPlayer);
        int32_t maximum = 0;
        if (put) {
            // Storing is limited by free capacity and by the wallet: capacity 100 with 80 stored
            // leaves 20, so a player with 50 can put in 20. A negative capacity sets no limit.
            maximum = capacity < 0 ? mine : std::min(capacity - stored->getTotal(), mine);
            slider->counterTotal = static_cast<float>(mine);
            slider->counterOffset = static_cast<float>(held);
            slider->inverted = false;
        } else {
            const int32_t room = roomInWallet(name, localPlayer);
            // Taking is limited by the wallet's room: room for 20 with 50 held gives 20, while a
            // room of -1 lets all 50 go.
            maximum = room < 0 ? held : std::min(room, held);
            slider->counterTotal = static_cast<float>(held);
            slider->counterOffset = static_cast<float>(mine);
            slider->inverted = true;
        }
        // A store filled beyond its capacity would give a negative maximum; it becomes 0 and the
        // slider stays hidden.
        slider->setRange(0.0f, static_cast<float>(std::max(maximum, 0)));
        slider->setPosition(kSliderX, y, slider->z);
        slider->alpha = maximum > 0 ? 1.0f : 0.0f;
        if (maximum > 0) {
            slider->setValue(true, 0.0f);
            slider->updateLayout();
        }
        addIcons(name, y);
        // Rows run down from 160 to 125, 90 and so on. A currency with a hidden slider still takes
        // its row and icons.
        y -= kSliderStep;
    }
}

void BlockResourcesWindow::opened()
{
    BlockReferenceWindow::opened();
    if (!listening) {
        addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &BlockResourcesWindow::onFrame));
        listening = true;
    }
}

void BlockResourcesWindow::closed()
{
    BlockReferenceWindow::closed();
    // setBlockForAction() adds new icons for each use, so old ones would pile up if kept.
    leftIcons->removeAndReleaseAllChildren();
    rightIcons->removeAndReleaseAllChildren();
    if (listening) {
        removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &BlockResourcesWindow::onFrame));
        listening = false;
    }
}

void BlockResourcesWindow::onFrame(Event*)
{
    // Reset on each frame, so the over-capacity colour goes once the total fits again.
    infoText->setColor(kInfoColor);
    GameCurrencyAmount* stored = storedAmount();
    if (!followedBlock || !pendingAction || !stored || pendingAction->actionType != kPut)
        return;
    int32_t pending = 0;
    for (const auto& [name, slider] : sliders)
        pending += static_cast<int32_t>(slider->getValue());
    // With 80 stored at opening and sliders at 15 and 10 the total is 105, which is over a
    // capacity of 100. Exactly 100 still counts as fitting.
    const int32_t total = pending + storedTotalAtOpening;
    const int32_t capacity = stored->cap;
    if (capacity < 0) {
        infoText->setTextFormat("Pending storage total: %d (infinite capacity)", total);
        return;
    }
    infoText->setTextFormat("Pending storage total: %d (%d capacity)", total, capacity);
    if (total > capacity)
        infoText->setColor(kOverCapacityColor);
}

void BlockResourcesWindow::onTransferButton(Event*)
{
    transfer();
}

void BlockResourcesWindow::transfer()
{
    GameCurrencyAmount* stored = storedAmount();
    if (!followedBlock || !pendingAction)
        return;
    auto* amount = new GameCurrencyAmount();
    std::vector<int32_t> fields;
    // Walks the currency group and not the sliders, so each number's place in fields follows the
    // group's order. A currency without a slider adds 0.
    for (const std::string& name : getCurrencyNamesInGroup(kStorableCurrencyGroup)) {
        const Slider* slider = getSlider(name);
        const int32_t n = slider ? static_cast<int32_t>(slider->getValue()) : 0;
        amount->add(name, n);
        fields.push_back(n);
    }
    // Pads but does not shorten: amounts 5 and 3 become 5, 3, 0, 0, so the four reads below stay
    // in range.
    fields.resize(std::max(fields.size(), kTransferFields), 0);
    const char* refusal = nullptr;
    // Only kPut is checked here, against the live stored total. Filling the block exactly is
    // allowed.
    if (pendingAction->actionType == kPut) {
        if (!canAffordAmount(*amount, localPlayer))
            refusal = "You don't have enough resources for this transfer.";
        else if (stored && stored->cap >= 0 && stored->getTotal() + amount->getTotal() > stored->cap)
            refusal = "There's not enough room in the block for this transfer.";
    }
    if (refusal) {
        // A refusal leaves the window open with the sliders as they are, so the player can change
        // the amounts.
        if (topLayer)
            topLayer->showAlertMessage(refusal, -1);
    } else {
        pendingAction->queue(true, static_cast<float>(fields[0]), static_cast<float>(fields[1]),
                             static_cast<float>(fields[2]), static_cast<float>(fields[3]), 0.0f);
        hide(true);
    }
    // Reached after a refusal as well as a transfer; the action was given plain numbers and does
    // not use this object.
    amount->release(1);
}
