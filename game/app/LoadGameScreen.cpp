/*
 * Builds the menu screen on which a game of the current mode is chosen, inspected, deleted or
 * started. `rebuildList` fills the left list from the saved games, a pressed row goes through
 * `selectRow`, and `refreshDetails` redraws the right column from what that left behind. The
 * choice lives in `selectedRow` and `selectedId`: an empty id means that a start row, not a saved
 * game, is chosen, and `onPlayPressed` branches on this. Rebuilding the list replaces the rows and
 * their pointers but leaves `selectedId` alone, so a handler that rebuilds has to bring the two
 * together again. The chosen location is shared through `gameState.chosenTerrainType`, with -1 for
 * none.
 */
#include "game/app/LoadGameScreen.h"

#include <algorithm>

#include "game/app/Application.h"
#include "game/app/MainMenu.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "game/progress/SavedGameInfo.h"
#include "game/progress/ServerWindow.h"
#include "game/windows/DifficultyWindow.h"
#include "game/windows/TerrainSetupWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
constexpr float kRowSpacing = 2.0f;
constexpr float kTopSpacerHeight = 8.0f;
constexpr float kModeHeaderHeight = 18.0f;
constexpr float kBaseHeaderHeight = 22.0f;
constexpr float kPreviewSize = 86.0f;
constexpr float kOptionRowWidth = 120.0f;
constexpr float kOptionRowHeight = 20.0f;
constexpr float kColumnGap = 8.0f;
// A column layout puts this many children in one column before it starts another.
constexpr int32_t kColumnCapacity = 64;
constexpr int32_t kWhite = 0xffffff;
constexpr float kRowAlpha = 0.5f;
constexpr float kDeleteIconAlpha = 0.6f;
// One second past the last second of the offer, so the countdown still reads 1 second, not 0, when
// the time equals `kChristmasEnds`.
constexpr int64_t kChristmasCountdownEnd = LoadGameScreen::kChristmasEnds + 1;
constexpr char kClickSound[] = "button_click.wav";
constexpr char kFloatingBlocks[] = "floatingBlocks";
constexpr char kChristmasTheme[] = "christmasTheme";
constexpr char kToggleName[] = "toggle";
constexpr char kLabelName[] = "label";
constexpr char kMultiplayerStartText[] =
    "Start a new multiplayer game. You can select your starting base after the match is created.";
constexpr char kBuildBaseText[] =
    "Build and upload a new base to use it as the starting location for multiplayer games.";
constexpr int32_t kMinimumPlayers = 2;
constexpr int32_t kMaximumPlayers = 4;
constexpr char kNoLobbyText[] = "Multiplayer matches are not available in this version.";
// Saved-game rows carry their id in their name behind this mark, so no other row can look like one.
constexpr char kGameRowPrefix[] = "game:";

// Alpha written directly reaches the drawing only through the invalidation.
void showAt(DisplayObject* node, float value)
{
    node->alpha = value;
    appendCumulativeInvalidated(node);
}

// An invisible node that takes up room in the list or the right column.
Sprite* makeSpacer(float width, float height)
{
    auto* spacer = new Sprite();
    resizeMenuNode(spacer, width, height);
    spacer->alpha = 0.0f;
    return spacer;
}

// The layer that takes this screen's windows: the main menu if there is one, otherwise the global
// layer. The result can be null, which the constructor checks.
Layer2D* windowLayer()
{
    return currentMainMenu != nullptr ? static_cast<Layer2D*>(currentMainMenu) : layer2D;
}

// Null rows and rows without a label field are passed over, so callers may hand in `selectedRow`
// or `firstRow` unchecked.
void setLabelColour(ListLabelButton* row, int32_t colour)
{
    if (row == nullptr)
        return;
    if (TextField* label = row->getLabelField())
        label->setColor(colour);
}

// The end is inclusive, matching `onFrame`, which stops counting down when the time is greater
// than `kChristmasEnds`.
bool christmasOffered(int32_t mode)
{
    return !LoadGameScreen::isMultiplayerMode(mode) && getTimeSeconds() <= LoadGameScreen::kChristmasEnds;
}

} // namespace

bool LoadGameScreen::isMultiplayerMode(int32_t mode)
{
    return mode == GameModeCoOp || mode == GameModeArena;
}

std::string LoadGameScreen::modeHeaderText(int32_t mode)
{
    switch (mode) {
    case GameModeSurvival:
        return "Survival Mode";
    case GameModeQuickstart:
        return "Quickstart Mode";
    case GameModeSandbox:
        return "Sandbox Mode";
    case GameModeCoOp:
        return "Co-Op Mode";
    case GameModeArena:
        return "Arena Mode";
    default:
        return std::string();
    }
}

// Undoes the naming done in `addRow`. The prefix is 5 characters long (the array's 6 less its
// terminator), so "game:ab12" gives "ab12". Start rows, headers and spacers lack the prefix and
// give an empty id, as does a null row.
std::string LoadGameScreen::rowGameId(const DisplayObject* row)
{
    if (row == nullptr)
        return std::string();
    const std::string& name = row->name;
    const size_t prefix = sizeof(kGameRowPrefix) - 1;
    if (name.compare(0, prefix, kGameRowPrefix) != 0)
        return std::string();
    return name.substr(prefix);
}

// Creates the widgets first and fills them last: `rebuildList` needs the list, and
// `refreshDetails` needs the buttons, the preview, the icon and the options column.
LoadGameScreen::LoadGameScreen()
{
    className = "LoadGameScreen";
    name = "LoadGameScreen";
    if (currentGameNetwork != nullptr)
        currentGameNetwork->endSession(kSessionEndReason);
    if (currentMainMenu != nullptr)
        currentMainMenu->showBackButton(MainMenu::kGameMode, "");

    list = new List(0, kListWidth, height);
    list->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, kListWidth, height);
    list->getContentLayout()->spacing = kRowSpacing;
    list->getContentLayout()->margin = 0.0f;
    // Above the frame's translucent middle, below the columns.
    addChildAt(list, frameSprite != nullptr ? getChildIndex(frameSprite) + 1 : std::min<int32_t>(1, getNumChildren()));

    titleText = new TextField("subheaderText");
    titleText->width = kListWidth;
    descriptionText = new TextField("smallText");
    descriptionText->width = kListWidth;
    descriptionText->wordWrap = true;
    preview = new Sprite();
    resizeMenuNode(preview, kPreviewSize, kPreviewSize);
    preview->setShowBounds(true);
    preview->setBoundsColor(0x111111, 1.0f);
    showAt(preview, 0.0f);
    optionsColumn = new Layout(1, 5.0f, 0.0f);
    // `refreshDetails` adds two option rows at the most, so this capacity keeps them in a single
    // column.
    optionsColumn->itemsPerColumn = kColumnCapacity;
    mapButton = createMenuButton("Map", -1);
    playButton = createMenuButton("Play", -1);

    rightColumn->addChild(titleText);
    rightColumn->addChild(descriptionText);
    rightColumn->addChild(makeSpacer(5.0f, 5.0f));
    rightColumn->addChild(preview);
    rightColumn->addChild(makeSpacer(2.0f, 2.0f));
    rightColumn->addChild(optionsColumn);
    rightColumn->addChild(makeSpacer(10.0f, 10.0f));
    rightColumn->addChild(mapButton);
    rightColumn->addChild(playButton);

    // A child of the screen and not of `rightColumn`, so that `layout` can lay it over the
    // description's text instead of giving it a place of its own in the stack.
    mineralIcon = new Sprite();
    addChild(mineralIcon);

    // Tracked: the menu's layer may release them before this screen goes.
    setObjectReference(&terrainWindow, new TerrainSetupWindow());
    setObjectReference(&difficultyWindow, new DifficultyWindow());
    setObjectReference(&sharingWindow, new ServerWindow(ServerWindow::kModeBrowse));
    if (Layer2D* layer = windowLayer()) {
        layer->addWindow(terrainWindow);
        layer->addWindow(difficultyWindow);
        layer->addWindow(sharingWindow);
    }
    // These listeners hold `this`. The windows sit on a layer outside this screen, so the
    // destructor has to take the listeners off again.
    sharingWindow->addEventListener(ServerWindow::kGameDownloadedEvent,
                                    FunctorWrapper(this, &LoadGameScreen::onSharedGameSaved));
    terrainWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &LoadGameScreen::onTerrainChosen));
    difficultyWindow->addEventListener(DifficultyWindow::kChosenEvent,
                                       FunctorWrapper(this, &LoadGameScreen::onDifficultyChosen));

    // The list comes first because it sets `selectedRow`, `firstRow` and `newGameRow`, which
    // `refreshDetails` compares to choose the text and to show or hide Map. The frame listener
    // comes last, when the options column that `onFrame` searches exists.
    rebuildList();
    refreshDetails();
    layout();
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &LoadGameScreen::onFrame));
}

// Unhooks all that could still call into this object. A window pointer may already be null here.
// For the others, the listeners go first, then the window leaves the layer it is on now, which is
// asked of the window itself since `currentMainMenu` may have changed since construction, and last
// the screen gives up its hold on it.
LoadGameScreen::~LoadGameScreen()
{
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &LoadGameScreen::onFrame));
    for (Window* window : {static_cast<Window*>(terrainWindow), static_cast<Window*>(difficultyWindow),
                           static_cast<Window*>(sharingWindow)}) {
        if (window == nullptr)
            continue;
        window->removeListenersOfObject(this);
        if (window->layer != nullptr)
            window->layer->removeWindow(window);
        window->release(1);
    }
}

void LoadGameScreen::onEnter() {}

void LoadGameScreen::onLeave() {}

// The base class handles the click first; Play and Map are this screen's own. Map only opens the
// window, and its result arrives through `onTerrainChosen` when the window closes.
void LoadGameScreen::onMenuButtonClicked(Event* event)
{
    MenuSubLayer::onMenuButtonClicked(event);
    DisplayObject* button = clickedButton(event);
    if (button == nullptr)
        return;
    if (button == playButton)
        onPlayPressed();
    else if (button == mapButton)
        terrainWindow->show(true, -1);
}

void LoadGameScreen::openSharingWindow(Event*)
{
    if (sharingWindow != nullptr)
        sharingWindow->show(true, -1);
}

// `refreshDetails` reads `gameState.chosenTerrainType` afresh, so the description and the mineral
// icon follow the location now set.
void LoadGameScreen::onTerrainChosen(Event*)
{
    refreshDetails();
}

// The second half of starting a new Survival game: `onPlayPressed` opens the difficulty window and
// stops, and the menu moves on to the equip state from here.
void LoadGameScreen::onDifficultyChosen(Event*)
{
    if (currentMainMenu != nullptr)
        currentMainMenu->setState(MainMenu::kEquip);
}

void LoadGameScreen::openStorePage()
{
    if (INetworking* networking = getNetworking())
        networking->openAppStorePage("cindervale");
}

// Adds a button row at the end of the list. A non-empty `gameId` goes into the row's name, from
// which `rowGameId` reads it back; start and sharing rows pass an empty id and stay nameless. The
// row is as wide as the list less the margin on both sides. `rebuildList` updates the list's
// layout once all rows are in.
ListLabelButton* LoadGameScreen::addRow(const std::string& label, int32_t colour, const std::string& gameId)
{
    const float rowWidth = list->width - 2.0f * list->getContentLayout()->margin;
    auto* row = new ListLabelButton();
    row->name = gameId.empty() ? std::string() : kGameRowPrefix + gameId;
    row->labelOffsetX = 5.0f;
    row->clickSound = kClickSound;
    row->setPartColorAlpha(kPartBackground, 0x000000, kRowAlpha, rowWidth, kRowHeight);
    row->setPartText(kPartLabel, label, "smallText", 0, colour);
    list->addItem(row, false);
    return row;
}

Sprite* LoadGameScreen::addHeader(const std::string& text, float height)
{
    auto* header = new Sprite();
    resizeMenuNode(header, list->width, height);
    auto* field = new TextField("subheaderText");
    field->setText(text);
    header->addChild(field);
    list->addItem(header, false);
    return header;
}

// Reads the saved games again and makes all rows anew, with the first start row highlighted. The
// three row pointers are cleared together with the items they point to. `selectedId` is not
// touched, which `deleteGame` relies on to find the selected game's new row.
void LoadGameScreen::rebuildList()
{
    refreshSavedGameList();
    list->removeAllItems();
    selectedRow = firstRow = newGameRow = nullptr;
    const int32_t mode = gameState.gameMode;
    // With no mode set the list stays empty and the row pointers stay null, a state that
    // `selectRow` and `refreshDetails` check for.
    if (mode < 0) {
        list->updateLayout();
        return;
    }
    const bool multiplayer = isMultiplayerMode(mode);
    list->addItem(makeSpacer(1.0f, kTopSpacerHeight), false);
    addHeader(modeHeaderText(mode), kModeHeaderHeight);
    if (multiplayer) {
        addHeader("Or build a base...", kBaseHeaderHeight);
        addRow("Upload/Download", kUnselectedColour, "")
            ->addEventListener(kButtonClick, FunctorWrapper(this, &LoadGameScreen::openSharingWindow));
        // In multiplayer modes the two start rows differ: `firstRow` leads to the lobby and
        // `newGameRow` to building a base. In the other modes both pointers name the one "New
        // Game" row.
        firstRow = addRow("Start Game", kSelectedColour, "");
        // Moves "Start Game" up above the base header. Before this the list holds spacer, mode
        // header, base header, "Upload/Download" and "Start Game"; taking the last one out leaves
        // 4 items, and index 4 - 2 = 2 is the place right after the mode header. Another row added
        // before this point would shift that index.
        list->removeItem(firstRow, false);
        list->insertItem(firstRow, list->getItemCount() - 2, false);
        newGameRow = addRow("Build New Base", kUnselectedColour, "");
        newGameRow->addEventListener(kButtonClick, FunctorWrapper(this, &LoadGameScreen::onRowPressed));
    } else {
        // The sharing row opens a window and does not go through `onRowPressed`, so pressing it
        // leaves the selection as it is.
        if (mode == GameModeSandbox)
            addRow("Upload/Download", kWhite, "")
                ->addEventListener(kButtonClick, FunctorWrapper(this, &LoadGameScreen::openSharingWindow));
        firstRow = addRow("New Game", kSelectedColour, "");
        newGameRow = firstRow;
    }
    // Registered once for both branches. Outside multiplayer `newGameRow` is this same row, which
    // is why only the multiplayer branch adds a listener for it separately.
    firstRow->addEventListener(kButtonClick, FunctorWrapper(this, &LoadGameScreen::onRowPressed));
    selectedRow = firstRow;

    for (const SavedGameInfo& info : savedGameList()) {
        // The id becomes part of the preview's file name and the name of the save to load, so an
        // entry whose id fails the check gets no row, nor does a game of another mode.
        if (info.mode != mode || !savedgame::isValidSavedGameId(info.id))
            continue;
        // Only the row shows the shortened name; `refreshDetails` puts the full one in the title.
        ListLabelButton* row = addRow(truncateWithSuffix(info.name, kMaxNameLength, "..."), kUnselectedColour, info.id);
        // The delete icon is the row's action button 0. It reports through its own event, which
        // leads to `askDeleteGame`, while a click on the row selects the game.
        row->setPartTexture(0, "ui_button_close_flat");
        if (Button* close = row->getActionButton(0))
            close->alpha = kDeleteIconAlpha;
        row->addEventListener(kButtonClick, FunctorWrapper(this, &LoadGameScreen::onRowPressed));
        row->addEventListener(ListLabelButton::kFirstActionEvent, FunctorWrapper(this, &LoadGameScreen::askDeleteGame));
    }
    list->addItem(makeSpacer(5.0f, 5.0f), false);
    list->updateLayout();
    // The old rows are gone from the grid with the list's.
    if (getFocusManager().isActive())
        activateFocus();
}

// Lays out a grid of two columns: the list's buttons on the left, Map above Play on the right.
// `cellY` advances for buttons only, so headers and spacers leave no empty cells. In a multiplayer
// mode "Start Game" gets 0, "Upload/Download" 1, "Build New Base" 2 and the first saved game 3.
void LoadGameScreen::registerFocus()
{
    int32_t cellY = 0;
    for (DisplayObject* item : list->getItems())
        if (dynamic_cast<ListLabelButton*>(item) != nullptr)
            getFocusManager().addComponent(item, 0, cellY++);
    getFocusManager().addComponent(mapButton, 1, 0);
    getFocusManager().addComponent(playButton, 1, 1);
}

// A missing event or a target that is not a list row is ignored. Letting null through would make
// `selectRow` fall back to the first row.
void LoadGameScreen::onRowPressed(Event* event)
{
    auto* row = event != nullptr ? dynamic_cast<ListLabelButton*>(static_cast<EventDispatcher*>(event->target))
                                 : nullptr;
    if (row != nullptr)
        selectRow(row);
}

// Makes `row` the selection and brings `selectedId`, the terrain type and the details in line with
// it. Null stands for the first row, treated as a new game; if there is no first row either, the
// selection is cleared.
void LoadGameScreen::selectRow(ListLabelButton* row)
{
    // The old row loses its colour before the new one gains it, so pressing the row that is
    // already selected leaves it highlighted.
    setLabelColour(selectedRow, kUnselectedColour);
    const bool given = row != nullptr;
    selectedRow = given ? row : firstRow;
    if (selectedRow == nullptr) {
        selectedId.clear();
        gameState.chosenTerrainType = -1;
        refreshDetails();
        return;
    }
    setLabelColour(selectedRow, kSelectedColour);
    const std::string id = given ? rowGameId(row) : std::string();
    if (!id.empty()) {
        selectedId = id;
        // A saved game brings its own terrain type from its metadata. Choosing a start row resets
        // the type to -1, which also drops a location picked earlier with Map.
        gameState.chosenTerrainType = readGameMetadata(id).terrainMapType;
    } else {
        selectedId.clear();
        gameState.chosenTerrainType = -1;
    }
    refreshDetails();
}

// Redraws the right column from the selection, the mode and the chosen terrain without changing
// any of them. The description starts empty and the option rows are thrown away and made again, so
// repeated calls do not pile up text or rows. Whatever changes the selection or the terrain has to
// call this afterwards.
void LoadGameScreen::refreshDetails()
{
    const int32_t mode = gameState.gameMode;
    const bool multiplayer = isMultiplayerMode(mode);
    // In a multiplayer mode this holds for "Build New Base" but not for "Start Game", so Map is
    // hidden for the lobby row.
    const bool newGameSelected = selectedId.empty() && selectedRow != nullptr && selectedRow == newGameRow;
    showAt(mapButton, newGameSelected ? 1.0f : 0.0f);
    // Alpha alone only hides the button; touch goes off with it so that an invisible Map cannot be
    // pressed.
    mapButton->setTouchEnabled(newGameSelected);

    const int32_t terrainType = gameState.chosenTerrainType;
    const std::string mineral = terrainType < 0 ? std::string() : getRareMineralForTerrainType(terrainType);
    std::string description;
    if (!selectedId.empty()) {
        const SavedGameInfo info = readGameMetadata(selectedId);
        titleText->setText(info.name);
        if (mode == GameModeSurvival) {
            const int32_t saved = getSavedGameDifficulty(selectedId);
            // Level 12 on the easier difficulty reads "Round 12 (Easy)", with the terrain name on
            // the line below. A difficulty other than the two named here adds no brackets.
            description = "Round " + intToString(info.level) + " ";
            if (saved == DifficultyEasier)
                description += "(Easy)";
            else if (saved == DifficultyNormal)
                description += "(Normal)";
            description += "\n";
        }
        playButton->setLabel("Load");
        std::string path;
        // Id "ab12" looks for "gameab12.png" among the documents. Both calls must succeed before
        // `path` is used.
        const std::string image = "game" + selectedId + ".png";
        if (documentExists(image) && documentPath(image, path)) {
            preview->setUntextured(false);
            preview->setColor(0xFFFFFF);
            showAt(preview, 1.0f);
            preview->setTexture(path);
        } else {
            // Without a picture the texture of the game shown before has to go, or it would remain
            // on the node.
            preview->removeTexture();
            preview->setUntextured(true);
            preview->setColor(0x000000);
            showAt(preview, 0.0f);
        }
        // Sets the size again after the texture has changed, so the preview keeps its fixed square
        // whatever the picture's dimensions.
        resizeMenuNode(preview, kPreviewSize, kPreviewSize);
    } else {
        titleText->setText("New Game");
        playButton->setLabel("Play");
        showAt(preview, 0.0f);
    }
    // The icon is cleared up front and comes back below only if the terrain's mineral has a
    // currency; the other paths leave it hidden.
    mineralIcon->removeTexture();
    showAt(mineralIcon, 0.0f);

    // False for the start rows of a multiplayer mode, whose fixed texts stand in place of the
    // terrain and resource lines.
    bool located = true;
    if (multiplayer && selectedId.empty()) {
        located = false;
        if (selectedRow != nullptr && selectedRow == firstRow)
            description = kMultiplayerStartText;
        else if (selectedRow != nullptr && selectedRow == newGameRow)
            description = kBuildBaseText;
    }
    if (located) {
        description += getTerrainTypeName(terrainType);
        // A negative terrain type gives an empty mineral name and skips the lookup. That case and
        // a name with no currency both end in "Random Resource Type".
        GameCurrency* currency = mineral.empty() ? nullptr : getCurrency(mineral);
        if (currency != nullptr) {
            mineralIcon->setTexture(currency->iconFrame);
            showAt(mineralIcon, 1.0f);
            description += "\n    " + currency->displayName;
        } else {
            description += "\nRandom Resource Type";
        }
    }
    descriptionText->setText(description);

    // The rows are rebuilt because which options are offered depends on the mode and the time. The
    // player's ticks survive in `optionValues`.
    clearOptionRows();
    if (floatingBlocksDefault)
        addOptionCheckBox(kFloatingBlocks, floatingBlocks, "Floating Blocks");
    if (christmasOffered(mode))
        addOptionCheckBox(kChristmasTheme, false, "Christmas Theme");
    showAt(optionsColumn, optionsColumn->isTouchEnabled() ? 1.0f : 0.6f);
    // The new text and rows can change heights in the right column, so it is stacked again.
    layout();
}

// Removes the last child until none is left. The toggle's listener holds `this` and is taken off
// before the row is released.
void LoadGameScreen::clearOptionRows()
{
    while (optionsColumn->getNumChildren() > 0) {
        DisplayObject* row = optionsColumn->getChildAt(optionsColumn->getNumChildren() - 1);
        row->removeListenersOfObject(this);
        if (auto* toggle = dynamic_cast<Sprite*>(row) != nullptr ? row->getChildByName(kToggleName) : nullptr)
            toggle->removeListenersOfObject(this);
        optionsColumn->removeChildAndRelease(row);
    }
}

// A value stored earlier in this screen wins over the caller's default.
bool LoadGameScreen::getOptionValue(const std::string& key, bool defaultValue) const
{
    const auto found = optionValues.find(key);
    return found != optionValues.end() ? found->second : defaultValue;
}

// Adds one option row whose name is the option's key; `findOptionRow` and `onOptionToggled` both
// depend on that name. The tick is set before the listener is added, so restoring a value does not
// reach `onOptionToggled`.
void LoadGameScreen::addOptionCheckBox(const std::string& key, bool defaultValue, const std::string& label)
{
    const bool value = getOptionValue(key, defaultValue);
    auto* row = new Sprite();
    row->name = key;
    resizeMenuNode(row, kOptionRowWidth, kOptionRowHeight);
    auto* toggle = new ToggleButton();
    toggle->name = kToggleName;
    toggle->setPartTexture(kPartBackground, "ui_button_check_box");
    toggle->clickSound = kClickSound;
    toggle->setPosition(0.0f, 0.0f, 0.0f);
    if (value)
        toggle->setSelected(true);
    toggle->addEventListener(kToggleChangedEvent, FunctorWrapper(this, &LoadGameScreen::onOptionToggled));
    row->addChild(toggle);
    auto* text = new TextField("microText");
    text->name = kLabelName;
    text->setText(label);
    text->setPosition(25.0f, 7.0f, 0.0f);
    row->addChild(text);
    optionsColumn->addChild(row);
    // Writes the starting value to the global flag and to `optionValues` even if the player never
    // touches the box. The toggle already agrees with it, so it is not set again.
    setOptionValue(key, value);
}

Sprite* LoadGameScreen::findOptionRow(const std::string& key) const
{
    return dynamic_cast<Sprite*>(optionsColumn->getChildByName(key));
}

// Keeps three copies of an option equal: the global flag, the visible checkbox if there is one,
// and the remembered value. A key without a global flag is still remembered.
void LoadGameScreen::setOptionValue(const std::string& key, bool value)
{
    if (key == kFloatingBlocks)
        floatingBlocks = value;
    else if (key == kChristmasTheme)
        christmasTheme = value;
    if (Sprite* row = findOptionRow(key))
        if (auto* toggle = dynamic_cast<ToggleButton*>(row->getChildByName(kToggleName)))
            if (toggle->isSelected() != value)
                toggle->setSelected(value);
    optionValues[key] = value;
}

// Reads the visible checkbox, so an option that is not offered now counts as unchecked, whatever
// `getOptionValue` remembers for it.
bool LoadGameScreen::isOptionChecked(const std::string& key) const
{
    Sprite* row = findOptionRow(key);
    auto* toggle = row != nullptr ? dynamic_cast<ToggleButton*>(row->getChildByName(kToggleName)) : nullptr;
    return toggle != nullptr && toggle->isSelected();
}

void LoadGameScreen::onOptionToggled(Event* event)
{
    auto* toggle = event != nullptr ? dynamic_cast<ToggleButton*>(static_cast<EventDispatcher*>(event->target))
                                    : nullptr;
    if (toggle == nullptr || toggle->getParent() == nullptr)
        return;
    // The toggle itself is named alike in all option rows; the key is the name of the row around
    // it.
    setOptionValue(toggle->getParent()->name, toggle->isSelected());
}

// Rewrites the Christmas row's label with the time left. Ten seconds before `kChristmasEnds` it
// counts 11 seconds, and 1 in the last second. After that the label is no longer updated, and the
// next `refreshDetails` leaves the row out.
void LoadGameScreen::onFrame(Event*)
{
    const int64_t now = getTimeSeconds();
    if (isMultiplayerMode(gameState.gameMode) || now > kChristmasEnds)
        return;
    Sprite* row = findOptionRow(kChristmasTheme);
    auto* label = row != nullptr ? dynamic_cast<TextField*>(row->getChildByName(kLabelName)) : nullptr;
    if (label != nullptr)
        label->setText("Christmas Theme - ends in " +
                       formatDuration(" ", 1, static_cast<float>(kChristmasCountdownEnd - now)));
}

// The order of the cases matters: a selected save comes before any new game, then Survival asks
// for a difficulty, then the multiplayer start rows split into lobby and base building, and what
// remains goes to the equip state.
void LoadGameScreen::onPlayPressed()
{
    const int32_t mode = gameState.gameMode;
    const bool multiplayer = isMultiplayerMode(mode);
    Application* app = getApplication();
    if (!selectedId.empty()) {
        currentSaveId = selectedId;
        if (multiplayer) {
            // The start type is set before the state changes. `currentSaveId` has just been
            // filled, so `startMenuGame` takes its reload path.
            setStartType(StartTypeMapBuilding);
            startMenuGame();
        } else if (currentMainMenu != nullptr) {
            currentMainMenu->setState(MainMenu::kEquip);
        }
        return;
    }
    if (mode == GameModeSurvival) {
        difficultyWindow->show(true, -1);
        return;
    }
    if (multiplayer && selectedRow != nullptr && selectedRow == firstRow) {
        // The menu's lobby forms the match; the application moves the menu
        // to the map vote when it starts.
        const bool lobbyShown = currentMainMenu != nullptr &&
                                currentMainMenu->openLobby(mode, kMinimumPlayers, kMaximumPlayers);
        // The alert covers both a missing menu and a lobby that did not open. In either case no
        // game is started from here.
        if (!lobbyShown && topLayer != nullptr)
            topLayer->showAlert(kNoLobbyText, false, -1);
        return;
    }
    if (multiplayer) {
        // Building a new base goes directly to `ScreenGame`, not through `startMenuGame`, which
        // would switch to reloading if `currentSaveId` held an id.
        setStartType(StartTypeMapBuilding);
        if (app != nullptr)
            app->setState(ScreenGame);
        return;
    }
    if (currentMainMenu != nullptr)
        currentMainMenu->setState(MainMenu::kEquip);
}

// Only asks; the deletion happens in `deleteGame` once confirmed. The id is kept rather than the
// row, since the row can be replaced by a rebuild while the question is open. Without a top layer
// to ask on, nothing is deleted.
void LoadGameScreen::askDeleteGame(Event* event)
{
    auto* row = event != nullptr ? dynamic_cast<DisplayObject*>(static_cast<EventDispatcher*>(event->target))
                                 : nullptr;
    const std::string id = rowGameId(row);
    if (id.empty() || topLayer == nullptr)
        return;
    deleteCandidate = id;
    topLayer->showConfirm("Are you sure you want to permanently delete the game: " + getSavedGameName(id) + "?",
                          FunctorWrapper(this, &LoadGameScreen::deleteGame), -1);
}

void LoadGameScreen::deleteGame(Event*)
{
    if (deleteCandidate.empty())
        return;
    // The candidate is copied and cleared first, so a second call without a new question does
    // nothing.
    const std::string deleted = deleteCandidate;
    deleteCandidate.clear();
    // Has to be worked out before `rebuildList` resets the row pointers. The last test limits it
    // to multiplayer modes, where "Build New Base" is a row of its own.
    const bool baseRowSelected = selectedRow != nullptr && selectedRow == newGameRow && newGameRow != firstRow;
    // The file goes before the rebuild, which reads the saved games again.
    deleteSavedGame(deleted);
    rebuildList();
    if (selectedId.empty()) {
        // A start row stays selected, with the location chosen for it.
        if (baseRowSelected) {
            setLabelColour(firstRow, kUnselectedColour);
            // The highlight is moved by hand because `selectRow` would set the terrain type to -1
            // and lose the location.
            selectedRow = newGameRow;
            setLabelColour(newGameRow, kSelectedColour);
        }
        refreshDetails();
        return;
    }
    // The highlight, the details and Play follow the game still selected;
    // with the selected game deleted they fall back to the first row.
    ListLabelButton* follow = nullptr;
    // With "a" selected and "b" deleted, the new list is searched for the row of "a". If the
    // selected game itself was deleted, or its row is not found, `follow` stays null and
    // `selectRow` falls back to the first row and clears `selectedId`.
    if (selectedId != deleted)
        for (DisplayObject* item : list->getItems())
            if (rowGameId(item) == selectedId)
                follow = dynamic_cast<ListLabelButton*>(item);
    selectRow(follow);
}

// Rebuilds the list so that the downloaded game gets a row, then finds that row by the same
// prefixed name `addRow` gave it.
void LoadGameScreen::onSharedGameSaved(Event*)
{
    const std::string id = sharingWindow != nullptr ? sharingWindow->getDownloadedGame().id : std::string();
    rebuildList();
    // The new game is shown as if its row had been pressed.
    if (!id.empty())
        if (auto* row = dynamic_cast<ListLabelButton*>(list->findItemByName(kGameRowPrefix + id)))
            selectRow(row);
}

// Works from the inside out: the options column is arranged before the right column is stacked,
// the stacked height gives the column's position, and the mineral icon is placed from both the
// column and the description in it.
void LoadGameScreen::layout(Event* event)
{
    MenuSubLayer::layout(event);
    if (list == nullptr)
        return;
    // Its content hangs from the top of the sub-screen.
    optionsColumn->arrange();
    stackTopDown(rightColumn);
    // Y grows upwards here, so the column's height is subtracted to hang it 8 below the top: with
    // a height of 320 and a column of 250 it sits at 62 and ends at 312. At a width of 480 it
    // starts at 248 and the list ends at 232, which leaves 16 between them.
    rightColumn->setPosition(width * 0.5f + kColumnGap, height - kTopSpacerHeight - rightColumn->height,
                             rightColumn->z);
    // The icon takes the room the four spaces leave on the description's last line.
    mineralIcon->setPosition(rightColumn->x + descriptionText->x - 2.0f,
                             rightColumn->y + descriptionText->y - 2.0f, mineralIcon->z);
    // The transparent background is set again with the new height so that it keeps covering the
    // whole list.
    if (list->height != height) {
        list->setSize(list->width, height);
        list->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, list->width, height);
    }
    list->setPosition(width * 0.5f - kColumnGap - list->width, 0.0f, list->z);
}

// Starts what the menu has settled on: a non-empty `currentSaveId` is reloaded, otherwise a new
// game begins. `pendingGameName` is filled before the state changes so that it is in place when
// the reload screen is entered. Returns false without an application, else the result of the state
// change.
bool startMenuGame()
{
    Application* app = getApplication();
    if (app == nullptr)
        return false;
    if (!currentSaveId.empty()) {
        pendingGameName = currentSaveId;
        return app->setState(ScreenReload);
    }
    return app->setState(ScreenGame);
}
