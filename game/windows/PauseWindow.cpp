/*
 * Runs the pause panel: it lists buildable objects by category, starts and ends their placement,
 * and leads to saving, quitting, reloading, help and options. build() creates the widgets once and
 * sorts the catalogue into itemLists; opened() then picks a tab, and the tab and category handlers
 * refill the tile list from those lists. A tap goes through tapEntry, which refuses, toggles
 * placement or asks for a purchase. Saving is spread over events from a window owned by the
 * controls, with quitAfterSave and saved carrying the state between them. Listeners on outside
 * objects must come off before the panel goes.
 */
#include "game/windows/PauseWindow.h"

#include "game/windows/OptionsWindow.h"

#include <algorithm>
#include <string>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/GameTopLayer.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/BuildableObjectInfoWindow.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/ConfirmQuitWindow.h"
#include "game/windows/GameTutorialWindow.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr const char* kClickSound = "button_click.wav";
constexpr int32_t kActionUnlockForBattle = 16;
constexpr int32_t kOwnerCharacter = 10;
// Inclusive: the fill loop visits ids 0 to 511.
constexpr int32_t kLastCatalogueId = 511;
constexpr int32_t kSavedEvent = 890;
constexpr int32_t kConfirmEvent = 5600;
constexpr int32_t kLargeScreenClass = 2;
constexpr float kMaxPanelWidth = 768.0f;
constexpr float kItemListHeight = 145.0f;

void logLocal(const char* what)
{
    writeSyncLog("local: %s (%d)", what, srands);
}

void showAlert(const std::string& text)
{
    if (topLayer)
        topLayer->showAlertMessage(text, -1);
}

bool isNetworkGame()
{
    // No network object counts as not being in a network game.
    return currentGameNetwork && currentGameNetwork->isInGame();
}

// Natural terrain blocks may be built in sandbox, and in arena when its
// difficulty value says so.
bool terrainBuildingAllowed()
{
    return gameState.gameMode == GameModeSandbox || (gameState.gameMode == GameModeArena && difficulty == 2);
}

LabelButton* makeTextButton(PauseWindow* window, Layout* row, const char* text, void (PauseWindow::*handler)(Event*))
{
    auto* button = new LabelButton();
    button->labelOffsetX = 1.0f;
    button->labelOffsetY = 3.0f;
    button->clickSound = kClickSound;
    button->setPartTexture(kPartBackground, "ui_button");
    button->setPartText(kPartLabel, text, "tinyButtonText");
    button->addEventListener(kButtonClick, FunctorWrapper(window, handler));
    row->addChild(button);
    return button;
}

Button* makeIconButton(PauseWindow* window, Layout* row, const char* texture, void (PauseWindow::*handler)(Event*))
{
    auto* button = new Button();
    button->clickSound = kClickSound;
    button->setPartTexture(kPartBackground, texture);
    button->addEventListener(kButtonClick, FunctorWrapper(window, handler));
    row->addChild(button);
    return button;
}

void styleTabLabel(TextField* label, int32_t colour, float registrationY)
{
    if (!label)
        return;
    label->setFont("Zuzirudizuvir.ttf", 5);
    label->setColor(colour);
    label->registrationY = registrationY;
}

BuildableObjectListItem* tileOf(Event* event)
{
    // Gives null for a missing event or a sender that is not a tile, so callers must be ready for
    // null.
    if (!event || !event->target)
        return nullptr;
    return dynamic_cast<BuildableObjectListItem*>(static_cast<EventDispatcher*>(event->target));
}

}  // namespace

PauseWindow::PauseWindow()
{
    className = "PauseWindow";
    modalType = kConfirmType;
    scaleOnDesktop = true;
    capturesKeys = true;
    // A virtual call in a constructor would not reach a subclass, and the qualified name makes
    // that plain. The built flag turns the later call from opened() into a no-op.
    PauseWindow::build();
    getPlacementDispatcher().addEventListener(kPlacingBeganEvent,
                                              FunctorWrapper(this, &PauseWindow::onActionSelectionChanged));
    getPlacementDispatcher().addEventListener(kPlacingEndedEvent,
                                              FunctorWrapper(this, &PauseWindow::onActionSelectionChanged));
}

PauseWindow::~PauseWindow()
{
    // The dispatcher is not owned by the window and would otherwise keep calling into a destroyed
    // object.
    getPlacementDispatcher().removeEventListener(kPlacingBeganEvent,
                                                 FunctorWrapper(this, &PauseWindow::onActionSelectionChanged));
    getPlacementDispatcher().removeEventListener(kPlacingEndedEvent,
                                                 FunctorWrapper(this, &PauseWindow::onActionSelectionChanged));
    forgetSaveWindow();
    if (infoWindowListened)
        infoWindowListened->removeEventListener(kClosedEvent, FunctorWrapper(this, &PauseWindow::onInfoWindowClosed));
    // The groups are emptied before they are deleted, because the toggles themselves are children
    // of the window and are not theirs to keep.
    if (tabGroup)
        tabGroup->removeAllButtons();
    if (categoryGroup)
        categoryGroup->removeAllButtons();
    delete tabGroup;
    delete categoryGroup;
    if (confirmQuitWindow) {
        // A window that sits in a layer is taken out and released by that layer; one that was
        // never added is released here. If the top layer released it earlier, the pointer is
        // already null and neither happens.
        if (confirmQuitWindow->layer)
            confirmQuitWindow->layer->removeAndReleaseWindow(confirmQuitWindow);
        else
            confirmQuitWindow->release(1);
    }
}

// ---- building ----------------------------------------------------------------------------

void PauseWindow::build()
{
    if (built)
        return;
    built = true;
    // This width is provisional: onScreenResize() at the end of build() sets the final one.
    setupGameWindow(this, false, screenMetrics.screenWidth - 64.0f, 256.0f);
    if (title)
        title->alpha = 0.0f;
    if (closeButton) {
        closeButton->alpha = 1.0f;
        closeButton->setPartTexture(kPartBackground, "ui_button_close");
        // Moves the close button to the last child index, in front of the children added so far.
        // With six children that is index 5.
        setChildIndex(closeButton, static_cast<int32_t>(getChildList().size()) - 1);
    }

    buttonRow = new Layout(1, 2.0f, 0.0f);
    // Packed right by its place beside the close button; mirroring it would
    // read RELOAD, QUIT, SAVE.
    buttonRow->crossAlign = 6;
    addChild(buttonRow);
    if (!isNetworkGame())
        makeTextButton(this, buttonRow, "SAVE", &PauseWindow::save);
    quitButton = makeTextButton(this, buttonRow, "QUIT", &PauseWindow::confirmQuit);
    if (!isNetworkGame())
        retryButton = makeTextButton(this, buttonRow, "RELOAD", &PauseWindow::confirmReload);

    infoLine = new TextField("tinyTextDark");
    infoLine->lineSpacing = 2.0f;
    infoLine->setPosition(16.0f, 196.0f, infoLine->z);
    addChild(infoLine);

    buildCatalogueWidgets();

    iconRow = new Layout(1, 4.0f, 0.0f);
    iconRow->crossAlign = 6;
    addChild(iconRow);
    helpButton = makeIconButton(this, iconRow, "ui_button_help", &PauseWindow::onHelp);
    optionsIconButton = makeIconButton(this, iconRow, "ui_button_gear", &PauseWindow::onOptions);
    if (!isMultiplayerGame())
        cameraButton = makeIconButton(this, iconRow, "ui_button_camera", &PauseWindow::onCamera);

    // The loop variable is a reference to the pointer, so the new sprites land in the array
    // itself. onScreenResize() gives them their place and width.
    for (Sprite*& separator : separators) {
        separator = new Sprite("ui_window_frame_segment", 0.0f, 0.0f);
        separator->setColor(0x999999);
        addChild(separator);
    }

    // Nulled when the top layer releases it first (at a screen change).
    setObjectReference(&confirmQuitWindow, new ConfirmQuitWindow());
    confirmQuitWindow->addEventListener(ConfirmQuitWindow::kSaveEvent, FunctorWrapper(this, &PauseWindow::saveAndQuit));
    confirmQuitWindow->addEventListener(kConfirmEvent, FunctorWrapper(this, &PauseWindow::quit));
    // Without a top layer the window stays out of any layer, and the destructor releases it
    // directly.
    if (topLayer)
        topLayer->addWindow(confirmQuitWindow);

    // Has to come last: the layout uses the rows, the info line, the item list and the separators
    // without null checks.
    onScreenResize(nullptr);
}

void PauseWindow::buildCatalogueWidgets()
{
    tabGroup = new ToggleManager(1, true);
    const char* tabNames[] = {"Build", "Equip"};
    for (int32_t i = 0; i < 2; ++i) {
        auto* tab = new LabelToggle();
        tab->clickSound = kClickSound;
        tab->setPartTexture(kPartBackground, "ui_pause_bottom_tab_button");
        tab->labelOffsetY = 4.0f;
        tab->setLabel(tabNames[i], "");
        styleTabLabel(tab->getSelectedLabelField(), 0xFFFFFF, 4.0f);
        styleTabLabel(tab->getUnselectedLabelField(), 0x999999, -2.0f);
        tab->value = i;
        // Tabs stand side by side from x = 50 with a gap of 2; at a width of 100 they start at 50
        // and 152. The y value hangs them below the panel's lower edge with an overlap of 2.
        tab->setPosition(static_cast<float>(i) * (tab->width + 2.0f) + 50.0f, 2.0f - tab->height, tab->z);
        addChildAt(tab, 1);
        tabGroup->addButton(tab);
        tabs[i] = tab;
    }
    // The Equip tab is made transparent but still created, so tabs[] and the group keep both
    // values.
    if (difficulty == 2)
        tabs[kTabEquip]->alpha = 0.0f;
    tabGroup->addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &PauseWindow::onTabChanged));

    itemList = new List(1, width, kItemListHeight);
    itemList->spacing = 5.0f;
    itemList->margin = 8.0f;
    // The tiles hang from the list's top, under the categories and clear of
    // the action bar that stays in front of the window.
    if (Layout* content = itemList->getContentLayout())
        content->crossAlign = 0;
    itemList->setPosition(0.0f, -2.0f, itemList->z);
    addChildAt(itemList, 1);

    categoryRow = new Layout(1, 5.0f, 0.0f);
    categoryRow->skipTransparent = true;
    addChild(categoryRow);
    categoryGroup = new ToggleManager(1, true);
    const char* categoryNames[] = {"Terrain", "Walls", "Defenses", "Special", "Equipment"};
    for (int32_t i = 0; i < kCategoryCount; ++i) {
        auto* button = new LabelToggle();
        button->clickSound = kClickSound;
        button->labelOffsetX = 1.0f;
        button->labelOffsetY = 3.0f;
        button->setPartColorAlpha(kPartBackground, 0x283542, 0.6f, 80.0f, 30.0f);
        button->setLabel(categoryNames[i], "smallButtonText");
        if (TextField* on = button->getSelectedLabelField())
            on->setColor(0xDFF3FF);
        if (TextField* off = button->getUnselectedLabelField())
            off->setColor(0x628094);
        button->setStateColor(0x6DA3BE, 0x283542);
        button->value = i;
        // Decided once, at build time. The button still exists when hidden, so the array index and
        // the toggle value stay equal to the category.
        if (i == kCategoryTerrain && !terrainBuildingAllowed())
            button->alpha = 0.0f;
        categoryRow->addChild(button);
        categoryGroup->addButton(button);
        categoryButtons[i] = button;
    }
    // Chosen before the listener is attached, so this first selection cannot trigger a refill;
    // opened() does the first one.
    categoryGroup->selectByValue(kCategoryWalls, false);
    categoryGroup->addEventListener(ToggleManager::kChangedEvent,
                                    FunctorWrapper(this, &PauseWindow::onCategoryChanged));

    fillItemLists();
}

int32_t PauseWindow::categoryOf(const BuildableObject* entry)
{
    // The leading :: picks the catalogue's own constants. Without it, kCategoryEquipment would
    // mean this class's button index of the same name. Bots and null give -1, which keeps them out
    // of the lists.
    if (!entry || entry->category == ::kCategoryBot)
        return -1;
    if (entry->category == ::kCategoryEquipment)
        return kCategoryEquipment;
    // Groups 3 and 12 share Defenses, and a group without a case, such as 7, falls to Special.
    switch (entry->buildGroup) {
    case 0:
        return kCategoryTerrain;
    case 2:
        return kCategoryWalls;
    case 3:
    case 12:
        return kCategoryDefenses;
    default:
        return kCategorySpecial;
    }
}

bool PauseWindow::isListed(const BuildableObject* entry)
{
    return entry && !entry->hidden && (entry->buildGroup != 0 || terrainBuildingAllowed());
}

bool PauseWindow::isOfferedInMode(const BuildableObject* entry, int32_t mode)
{
    const auto& modes = entry->gameModes;
    // A list with nothing but negative values means no restriction, and so does an empty one, for
    // which all_of is true. {-1, -1} fits any mode, while {3, -1} fits mode 3 alone.
    if (std::all_of(modes.begin(), modes.end(), [](int8_t m) { return m < 0; }))
        return true;
    return std::find(modes.begin(), modes.end(), static_cast<int8_t>(mode)) != modes.end();
}

void PauseWindow::fillItemLists()
{
    for (auto& list : itemLists)
        list.clear();
    // Ids without an entry yield null, which isListed() rejects.
    for (int32_t id = 0; id <= kLastCatalogueId; ++id) {
        BuildableObject* entry = getBuildableObject(id, 0);
        if (!isListed(entry))
            continue;
        const int32_t category = categoryOf(entry);
        if (category < 0)
            continue;
        auto& list = itemLists[category];
        // The order is compared as a signed byte, so a stored 200 becomes -56 and sorts ahead of
        // 0.
        const auto order = static_cast<int8_t>(entry->listOrder);
        // Finds the first entry with a strictly greater order, so equal orders keep their id
        // sequence. Adding a 5 to 5, 5, 9 puts it just before the 9.
        auto later = std::find_if(list.begin(), list.end(), [order](const BuildableObject* other) {
            return static_cast<int8_t>(other->listOrder) > order;
        });
        list.insert(later, entry);
    }
}

// ---- layout ------------------------------------------------------------------------------

void PauseWindow::onScreenResize(Event* event)
{
    Window::onScreenResize(event);
    // A resize can arrive before the widgets exist; then the base class's handling is enough.
    if (!built || !background)
        return;
    // Leaves 48 units of screen free up to the cap: a screen 700 wide gives 652, one 1024 wide
    // gives 768.
    const float panelWidth = std::min(screenMetrics.screenWidth - 48.0f, kMaxPanelWidth);
    background->width = panelWidth;
    appendDimensionsInvalidated(background);
    width = panelWidth;
    // Through the setter: a registration written directly moves the drawing
    // but not the hit tests.
    setRegistrationY(-22.0f);
    if (DisplayObject* frame = getChildByName("window_frame")) {
        frame->width = width + 4.0f;
        appendDimensionsInvalidated(frame);
    }
    // Shifts the background by half the difference between panel and screen. For 768 on 1024 that
    // is -128.
    if (deviceClass == kLargeScreenClass)
        background->setRegistrationX((width - screenMetrics.screenWidth) / 2.0f);

    if (closeButton)
        closeButton->setPosition(width - closeButton->width - 10.0f, height - closeButton->height - 10.0f,
                                 closeButton->z);
    // Arranged first, because the row's width and height are read just below to pack it against
    // the close button.
    buttonRow->arrange();
    const float closeX = closeButton ? closeButton->x : width;
    buttonRow->setPosition(closeX - buttonRow->width - 3.0f, height - buttonRow->height - 8.0f, buttonRow->z);
    iconRow->arrange();
    iconRow->setPosition(10.0f, height - iconRow->height - 10.0f, iconRow->z);
    categoryRow->arrange();
    // Relies on the list's height and y having been set in buildCatalogueWidgets(), as they are
    // set again only below. Both places use the same values, so this comes to -2 + 145 + 5 = 148.
    categoryRow->setPosition(10.0f, itemList->y + itemList->height + 5.0f, categoryRow->z);
    itemList->setSize(width, kItemListHeight);
    itemList->setPosition(0.0f, -2.0f, itemList->z);
    itemList->updateLayout();

    // One y per separator: under the button row, under the info line and at the list's top edge. A
    // further separator needs a further value here, or the loop would read past the end.
    const float separatorY[] = {buttonRow->y - 10.0f, infoLine->y - 12.0f, itemList->y + itemList->height};
    for (size_t i = 0; i < separators.size(); ++i) {
        separators[i]->width = width - 10.0f;
        separators[i]->setPosition(5.0f, separatorY[i], separators[i]->z);
        appendDimensionsInvalidated(separators[i]);
    }
    if (deviceClass == kLargeScreenClass) {
        // Centres the scaled panel: 768 wide at scale 1 on a 1024 screen gives x = 128. The y
        // value depends on the registration set above, so that has to come first; a 256-high panel
        // on a 768 screen gives -22 + 512 = 490.
        x = (screenMetrics.screenWidth - width * scaleX) / 2.0f;
        y = registrationY + (screenMetrics.screenHeight - height * scaleY);
    }
}

// ---- opening and closing -----------------------------------------------------------------

void PauseWindow::opened()
{
    Window::opened();
    build();
    pendingItem = nullptr;
    const bool fighting = currentControls && currentControls->getState() == Controls::kStateFighting;
    // Selected without notifying, then both handlers are called by hand, so the texts and tiles
    // are renewed even when the tab is the same as last time. The tab handler goes first because
    // it may change the category that the second one lists.
    tabGroup->selectByValue(fighting ? kTabEquip : kTabBuild, false);
    onTabChanged(nullptr);
    onCategoryChanged(nullptr);
    logLocal("pause window open");
}

void PauseWindow::closed()
{
    Window::closed();
    logLocal("pause window close");
}

// ---- buttons -----------------------------------------------------------------------------

void PauseWindow::onHelp(Event*)
{
    if (currentTutorialWindow != nullptr)
        currentTutorialWindow->show(true, -1);
    logLocal("help btn");
}

void PauseWindow::onOptions(Event*)
{
    openOptions();
    logLocal("options btn");
}

Window* PauseWindow::createOptionsWindow()
{
    return new OptionsWindow(false);
}

void PauseWindow::onCamera(Event*)
{
    // A screenshot needs a saved game. The window is hidden before screenshot mode starts.
    if (!currentSaveId.empty()) {
        hide(true);
        if (currentControls)
            currentControls->startScreenshotMode();
    } else {
        showAlert("You must save this game before you can take a screen shot of it.");
    }
    logLocal("camera btn");
}

void PauseWindow::confirmQuit(Event*)
{
    // The window that also offers saving is used for local games outside a Quickstart attack.
    // Multiplayer games and such attacks get a plain question, whose confirmation leads straight
    // to quit().
    const bool inAttack = gameState.gameMode == GameModeQuickstart && gameState.attackState != 0;
    if (!isMultiplayerGame() && !inAttack) {
        if (confirmQuitWindow)
            confirmQuitWindow->show(true, -1);
    } else if (topLayer) {
        topLayer->showConfirm("Are you sure you want to quit?", FunctorWrapper(this, &PauseWindow::quit), -1);
    }
    logLocal("quit");
}

void PauseWindow::quit(Event*)
{
    if (Application* app = getApplication())
        app->changeScreen(ScreenMainMenu);
}

void PauseWindow::confirmReload(Event*)
{
    if (!topLayer)
        return;
    // A save name decides the wording, since without one there is no saved state to go back to.
    const char* text = currentSaveInfo.name.empty()
                               ? "Would you like to restart this game?"
                               : "Would you like to reload this game from the last time you saved it?";
    topLayer->showConfirm(text, FunctorWrapper(this, &PauseWindow::reload), -1);
}

void PauseWindow::reload(Event*)
{
    // Stored before the screen change, so the name is already in place when the reload screen
    // takes over. It is empty for a game without a save id.
    pendingGameName = currentSaveId;
    if (Application* app = getApplication())
        app->changeScreen(ScreenReload);
}

void PauseWindow::openStorePage(Event*)
{
    if (INetworking* networking = getNetworking())
        networking->openAppStorePage("cindervale");
}

// ---- saving ------------------------------------------------------------------------------

Window* PauseWindow::saveWindow() const
{
    // The save window belongs to the controls and may be missing, so callers check for null.
    return currentControls ? currentControls->saveWindow : nullptr;
}

void PauseWindow::listenToSaveWindow()
{
    Window* window = saveWindow();
    if (!window)
        return;
    // Drops earlier listeners first, so saving twice in a row does not deliver the events twice.
    forgetSaveWindow();
    window->addEventListener(kSavedEvent, FunctorWrapper(this, &PauseWindow::onGameSaved));
    window->addEventListener(kClosedEvent, FunctorWrapper(this, &PauseWindow::onSaveWindowClosed));
    // Held as a reference that is cleared when the window is released, which lets
    // forgetSaveWindow() and the destructor test it for null.
    setObjectReference(&saveWindowListened, window);
}

void PauseWindow::forgetSaveWindow()
{
    if (!saveWindowListened)
        return;
    saveWindowListened->removeEventListener(kSavedEvent, FunctorWrapper(this, &PauseWindow::onGameSaved));
    saveWindowListened->removeEventListener(kClosedEvent, FunctorWrapper(this, &PauseWindow::onSaveWindowClosed));
    setObjectReference(&saveWindowListened, static_cast<Window*>(nullptr));
}

void PauseWindow::save(Event*)
{
    if (!canSaveGame(true))
        return;
    // Cleared here because an abandoned save-and-quit leaves the flag set, and a plain save would
    // then leave the game.
    quitAfterSave = 0;
    saved = 0;
    listenToSaveWindow();
    if (Window* window = saveWindow())
        window->show(true, -1);
    logLocal("save");
}

void PauseWindow::saveAndQuit(Event*)
{
    quitAfterSave = 1;
    // Forgets an earlier success; otherwise closing the window without saving would count as saved
    // and quit.
    saved = 0;
    listenToSaveWindow();
    if (Window* window = saveWindow())
        window->show(true, -1);
}

void PauseWindow::onGameSaved(Event*)
{
    saved = 1;
    // No message when quitting, as the game is left as soon as the save window closes.
    if (!quitAfterSave)
        showAlert("Your game was saved successfully!");
}

void PauseWindow::onSaveWindowClosed(Event*)
{
    forgetSaveWindow();
    // Quitting waits for the window to close and needs both flags. With quitAfterSave at 1 and
    // saved at 0 the player closed it without saving and stays in the game.
    if (quitAfterSave && saved)
        quit(nullptr);
}

// ---- the catalogue -----------------------------------------------------------------------

std::string PauseWindow::infoLineText()
{
    std::string text;
    if (gameState.barracksGame)
        text = "Barracks: L." + std::to_string(gameState.baseLevel);
    // A negative fixed level means the player's own profile level applies, so the experience
    // figures are shown. With a fixed level and no barracks the line is empty.
    if (gameState.fixedCharacterLevel < 0) {
        const PlayerProfile& profile = currentPlayerProfile();
        text += "      Character: L." + std::to_string(profile.characterLevel) + "      Exp: " +
                std::to_string(profile.experience) + "      Lvl Up: " + std::to_string(profile.nextLevelExperience);
    }
    return text;
}

void PauseWindow::onTabChanged(Event*)
{
    // Sends the tabs to the bottom of the child order, behind the panel; the last one moved ends
    // up at index 0.
    for (ToggleButton* tab : tabGroup->getButtons())
        setChildIndex(tab, 0);
    const int32_t tab = tabGroup->getSelectedValue();
    categoryButtons[kCategoryEquipment]->alpha = tab == kTabEquip ? 1.0f : 0.0f;
    infoLine->setText(infoLineText());
    infoLine->x = (width - infoLine->getTextWidth()) / 2.0f;
    dispatchEvent(kTabChangedEvent);
    // Keeps tab and category in step: Equip forces Equipment, and Build replaces Equipment with
    // Walls but keeps any other choice. Passing true announces the change, so onCategoryChanged()
    // refills the list.
    const int32_t category = categoryGroup->getSelectedValue();
    if (category == kCategoryEquipment && tab == kTabBuild)
        categoryGroup->selectByValue(kCategoryWalls, true);
    else if (tab == kTabEquip)
        categoryGroup->selectByValue(kCategoryEquipment, true);
    // Arranged again because the Equipment button has just been shown or hidden.
    categoryRow->arrange();
    logLocal("slot tab change");
}

void PauseWindow::onCategoryChanged(Event*)
{
    itemList->removeAllItems();
    // Runs after the tiles are gone, so a placement event sent from here finds no tile to
    // highlight.
    endPlacingObject();
    const int32_t category = categoryGroup->getSelectedValue();
    if (category >= 0 && category < kCategoryCount) {
        for (BuildableObject* entry : itemLists[category]) {
            // The lists are filled once at build time, but the hidden flag, the difficulty and the
            // game mode can change later, so they are tested at each refill.
            if (!isListed(entry) || !isOfferedInMode(entry, gameState.gameMode))
                continue;
            auto* tile = new BuildableObjectListItem(entry);
            tile->addEventListener(kButtonClick, FunctorWrapper(this, &PauseWindow::onItemTapped));
            tile->addEventListener(kCatalogueInfoRequestedEvent, FunctorWrapper(this, &PauseWindow::onItemInfo));
            itemList->addItem(tile, false);
        }
    }
    // One layout pass once the tiles are in.
    itemList->updateLayout();
    dispatchEvent(kItemsRefilledEvent);
    logLocal("list tab change");
}

void PauseWindow::onItemTapped(Event* event)
{
    BuildableObjectListItem* tile = tileOf(event);
    tapEntry(tile ? tile->entry : nullptr);
}

void PauseWindow::tapEntry(BuildableObject* entry)
{
    // Drops an earlier unpaid choice, so a late confirmation cannot buy an object the player has
    // moved on from.
    pendingItem = nullptr;
    if (!entry) {
        endPlacingObject();
        logLocal("list item tap");
        return;
    }
    const int32_t mode = gameState.gameMode;
    const int32_t characterLevel = catalogueCharacterLevel();
    // The first refusal that fits wins, from the state of the battle through the unlock to the
    // levels. A locked object that also needs a higher character level reports the lock alone.
    if ((mode == GameModeSurvival || mode == GameModeQuickstart) && gameState.attackState == 1) {
        showAlert("You can't change your selected items during an attack.");
    } else if (mode == GameModeCoOp && isMultiplayerGame() && currentControls &&
               currentControls->getState() != Controls::kStateBuilding) {
        showAlert("You must enter your barracks to change your selected items during the attack.");
    } else if (!entry->unlocked) {
        showAlert(entry->name + " needs to be unlocked before you can use it.");
    } else if (entry->requiredCharacterLevel > characterLevel) {
        showAlert("Your character must be at least level " + std::to_string(entry->requiredCharacterLevel) +
                  " to use this object. You are currently level " + std::to_string(characterLevel) + ".");
    } else if (entry->requiredBaseLevel > gameState.baseLevel) {
        showAlert("You must upgrade your barracks to level " + std::to_string(entry->requiredBaseLevel) +
                  " before you can use this object.");
    } else if (entry->available) {
        // Tapping the object already being placed puts it away; another one takes its place.
        if (getPlacingObject() == entry)
            endPlacingObject();
        else
            beginPlacingObject(entry);
    } else {
        // Remembered for buyPendingItem(), which the dialog calls with an event that does not name
        // the object.
        pendingItem = entry;
        GameCurrencyAmount* cost = entry->createScaledCost(1.0f);
        if (auto* top = dynamic_cast<TopLayerKD*>(topLayer); top && cost)
            top->showCostConfirm(entry->name + " needs to be bought before you can use it in this battle.", *cost,
                                 FunctorWrapper(this, &PauseWindow::buyPendingItem));
        // The cost is released here whether or not a dialog was shown, once the call that uses it
        // has returned.
        if (cost)
            cost->release(1);
    }
    logLocal("list item tap");
}

void PauseWindow::buyPendingItem(Event*)
{
    if (!pendingItem)
        return;
    // The character's action pays, or refuses, in the turn it runs.
    queueTurnActionWithIds(kActionUnlockForBattle, true, kOwnerCharacter, getNetworkLocalPlayerNumber(),
                           static_cast<float>(pendingItem->catalogueId), 0.0f, 0.0f, 0.0f, 0.0f);
    // Cleared after queueing, so a second confirmation does nothing.
    pendingItem = nullptr;
}

Window* PauseWindow::infoWindow() const
{
    return currentControls ? currentControls->objectInfoWindow : nullptr;
}

void PauseWindow::onItemInfo(Event* event)
{
    BuildableObjectListItem* tile = tileOf(event);
    auto* window = dynamic_cast<BuildableObjectInfoWindow*>(infoWindow());
    if (tile && tile->entry && window) {
        // The object is set before the window is shown, so it opens with the tapped entry.
        window->setObject(tile->entry);
        window->show(true, kAlertType);
        // The window may still be listened to from an earlier tap; adding the listener again would
        // handle one closing twice.
        if (infoWindowListened != window) {
            if (infoWindowListened)
                infoWindowListened->removeEventListener(kClosedEvent,
                                                        FunctorWrapper(this, &PauseWindow::onInfoWindowClosed));
            window->addEventListener(kClosedEvent, FunctorWrapper(this, &PauseWindow::onInfoWindowClosed));
            setObjectReference(&infoWindowListened, static_cast<Window*>(window));
        }
    }
    logLocal("list item info");
}

void PauseWindow::onInfoWindowClosed(Event*)
{
    if (infoWindowListened) {
        infoWindowListened->removeEventListener(kClosedEvent, FunctorWrapper(this, &PauseWindow::onInfoWindowClosed));
        setObjectReference(&infoWindowListened, static_cast<Window*>(nullptr));
    }
    // Renews the lock marks on the tiles now in the list, so a change made to an entry while the
    // window was open becomes visible.
    refreshItemLocks(nullptr);
    logLocal("info window close");
}

void PauseWindow::refreshItemLocks(Event*)
{
    for (DisplayObject* item : itemList->getItems())
        if (item->getClassName() == "BuildableObjectListItem")
            static_cast<BuildableObjectListItem*>(item)->refreshLock();
    logLocal("update item locks");
}

void PauseWindow::onActionSelectionChanged(Event*)
{
    BuildableObject* placing = getPlacingObject();
    // With nothing being placed, placing is null and the highlights go out. The entry's own null
    // test keeps a tile without an entry from matching that null.
    for (DisplayObject* item : itemList->getItems())
        if (auto* tile = dynamic_cast<BuildableObjectListItem*>(item))
            tile->setHighlighted(tile->entry != nullptr && tile->entry == placing);
    logLocal("p build action change");
}
