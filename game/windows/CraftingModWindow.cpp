/*
 * Builds a scrolling list of the modifications one entry allows and crafts the one whose button is
 * pressed. setObject clears the old rows and makes new ones, storing each mod id in its CRAFT
 * button, and onCraftClicked reads the id back from there and looks the modification up on the
 * entry again. Both rely on the entry reference that setObject keeps, so a window without an entry
 * has nothing to craft. The focus grid is rebuilt with the rows, because its cells refer to their
 * buttons.
 */
#include "game/windows/CraftingModWindow.h"

#include <algorithm>
#include <cctype>

#include "game/app/Application.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectModification.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/CraftingStore.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kRowAlpha = 0.6f;
constexpr float kTextInset = 10.0f;
constexpr float kCostIconSize = 14.0f;
constexpr int32_t kHeaderColour = 0xFFCC33;
constexpr const char* kIntro = "Craft a modification to your ";

std::string lowerCase(std::string text)
{
    // The unsigned char parameter matters: std::tolower has undefined behaviour for a negative
    // char, which letters outside ASCII can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Width and wrapping are set before the text, as setObject measures the wrapped height straight
// after this returns.
TextField* wrappedText(const std::string& style, const std::string& text, float width)
{
    auto* field = new TextField(style);
    field->width = width;
    field->wordWrap = true;
    field->setText(text);
    return field;
}

}  // namespace

std::string CraftingModWindow::headerFor(const BuildableObject* entry)
{
    if (entry->category == kCategoryBlock)
        return entry->name + " blocks:";
    return lowerCase(entry->name) + ":";
}

std::string CraftingModWindow::rowTextFor(const BuildableObject* entry, int32_t modId)
{
    // The lookups go through a non-const pointer; this function itself writes nothing to the
    // entry.
    auto* object = const_cast<BuildableObject*>(entry);
    const BuildableObjectModification* modification = object->findAllowedModification(modId);
    // An id the entry doesn't allow gives an empty text instead of a count.
    if (modification == nullptr)
        return std::string();
    // With one built and a cap of 3 the text ends in "(1 built of 3 max)"; with a cap of 0, which
    // means no cap, it ends in "(1 built)".
    std::string text = modification->description + " (" +
                       std::to_string(object->countInstalledModifications(modId)) + " built";
    if (modification->maxPerObject >= 1)
        text += " of " + std::to_string(modification->maxPerObject) + " max)";
    else
        text += ")";
    return text;
}

CraftingModWindow::CraftingModWindow()
{
    className = "CraftingModWindow";
    modalType = kConfirmType;
    setupGameWindow(this, true, kWidth, kHeight);
    title->alpha = 0.0f;
    modList = new List(0, width, height);
    modList->getBackground()->alpha = 0.0f;
    modList->getContentLayout()->margin = kListMargin;
    addChildAt(modList, 1);
    addShownFocus(this, closeButton, 0, 0);
}

CraftingModWindow::~CraftingModWindow() = default;

void CraftingModWindow::setObject(BuildableObject* entry)
{
    // Set before the null test, so that null also replaces the former entry and onCraftClicked
    // then stops at once.
    setObjectReference(&object, entry);
    modList->removeAllItems();
    // Each row's CRAFT down the column under the close mark; the first CRAFT takes the focus.
    getFocusManager().clear();
    // Row 0 of the focus grid belongs to the close button, so the CRAFT buttons count from 1.
    int32_t focusRow = 1;
    if (entry == nullptr) {
        addShownFocus(this, closeButton, 0, 0);
        return;
    }
    // A list 384 wide leaves 384 - 2 * 8 = 368 for a row.
    const float rowWidth = modList->width - 2.0f * kListMargin;
    const std::string header = headerFor(entry);

    auto* intro = new LabelBox();
    intro->autoSize = false;
    intro->setPadding(kTextInset, -1.0f, -1.0f, -1.0f);
    intro->setPartColorAlpha(kPartBackground, kListRowColour, kRowAlpha, rowWidth, 25.0f);
    intro->setPartText(kPartLabel, kIntro + header, "microText");
    intro->setText(kIntro + header);
    if (TextField* text = intro->getTextField())
        text->colorSubstring(header, kHeaderColour, 0, -1);
    modList->addItem(intro, false);

    for (const auto& allowed : entry->allowedModifications) {
        const int32_t modId = allowed->modId;
        TextField* nameText = wrappedText("subheaderText", allowed->name, rowWidth - 2.0f * kTextInset);
        TextField* description = wrappedText("tinyTextDark", rowTextFor(entry, modId), rowWidth - 2.0f * kTextInset);
        // The row grows with the description. With a description 30 high and a name 12 high, the
        // row is 80, the name stands at 80 - 10 - 12 = 58 and the description at 58 - 4 - 30 = 24.
        const float rowHeight = description->getTextHeight() + 50.0f;

        auto* row = createSolidSprite(kListRowColour, kRowAlpha, rowWidth, rowHeight);
        nameText->setPosition(kTextInset, rowHeight - kTextInset - nameText->getTextHeight(), 0.0f);
        row->addChild(nameText);
        description->setPosition(kTextInset, nameText->y - 4.0f - description->getTextHeight(), 0.0f);
        row->addChild(description);

        LabelButton* craft = createWindowButton("CRAFT", "ui_button", 0.0f, 0.0f);
        craft->value = modId;
        craft->addEventListener(kButtonClick, FunctorWrapper(this, &CraftingModWindow::onCraftClicked));
        craft->setPosition(rowWidth - kTextInset - craft->width, rowHeight - kTextInset - craft->height, 0.0f);
        row->addChild(craft);
        addShownFocus(this, craft, 0, focusRow++);

        Layout* cost = createAmountLabel(*allowed->rareCost, "tinyText", kCostIconSize, 0xFFFFFF);
        // The cost stands left of the button and is centred on its height: a label 14 high beside
        // a button 24 high is raised by 5.
        cost->setPosition(craft->x - kTextInset - cost->width, craft->y + (craft->height - cost->height) * 0.5f,
                          0.0f);
        row->addChild(cost);
        modList->addItem(row, false);
    }
    // The layout is updated once, after the last row is in.
    modList->updateLayout();
    // Clearing the grid dropped the close button too, so it is registered again.
    addShownFocus(this, closeButton, 0, 0);
}

void CraftingModWindow::onCraftClicked(Event* event)
{
    // A null event or a target that isn't a Button leaves button null, and the click is ignored.
    auto* button =
        event != nullptr ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (object == nullptr || button == nullptr)
        return;
    const int32_t modId = button->value;
    const BuildableObjectModification* allowed = object->findAllowedModification(modId);
    if (allowed == nullptr)
        return;
    TopLayer* top = getTopLayer();
    const GameCurrencyAmount& cost = *allowed->rareCost;
    // The wallet is tested before the cap, so a player held back by both gets the buy question.
    if (!canAffordAmount(cost, CurrencyOwner::kCurrentWallet)) {
        askToBuyMore(kNotEnoughToCraftText);
        return;
    }
    // A cap below 1 never refuses. With a cap of 2, one built passes and two built are turned
    // away.
    if (allowed->maxPerObject >= 1 && object->countInstalledModifications(modId) >= allowed->maxPerObject) {
        if (top != nullptr)
            top->showAlertMessage("You can't add another " + allowed->name + " to your " + object->name +
                                      " - you can only have a maximum of " + std::to_string(allowed->maxPerObject) +
                                      ".",
                                  -1);
        return;
    }
    // Paid once the modification is in: a full entry takes none and pays nothing.
    BuildableObjectModification* installed = object->installModification(modId);
    if (installed == nullptr)
        return;
    // A failed payment takes out just the modification installed above and leaves the window open.
    if (!payAmount(cost, CurrencyOwner::kCurrentWallet)) {
        object->uninstallModification(installed);
        return;
    }
    playSound("hammering_metal.wav");
    // Dispatched before hiding, because CraftingWindow drops its listener for this event once the
    // window has closed.
    dispatchEvent(kCraftedEvent);
    hide(true);
}
