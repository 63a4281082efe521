/*
 * Runs the window that lists, fetches, uploads, rates and deletes fortresses on the sharing
 * server, with one request in flight at a time. Choosing a tab sets the window's state, and that
 * state's listing method either draws rows from a cached list or sends a request.
 * onRequestComplete puts the reply into the caches and draws from them again. The action string
 * names the running request: sendRequest sets it and cancelRequest clears it, which must happen
 * before the next request can go out. Selecting a row loads its record into currentGame, which the
 * buttons act on.
 */
#include "game/progress/ServerWindow.h"

#include <algorithm>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/progress/SharedGameRecord.h"
#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/Device.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr const char* kClickSound = "button_click.wav";
constexpr const char* kTabFont = "Zuzirudizuvir.ttf";
constexpr int32_t kTabFontSize = 5;
constexpr float kHeaderRoom = 34.0f;
constexpr float kInfoMargin = 10.0f;
constexpr float kInfoSpacing = 8.0f;
constexpr float kRowAlpha = 0.6f;
constexpr float kFadeSeconds = 0.2f;
constexpr float kScrollSeconds = 0.4f;
constexpr float kStatusPanelWidth = 200.0f;
constexpr float kStatusPanelHeight = 100.0f;
// Added once to the screen's width and height, so the centred dimming layer reaches 100 units past
// a screen-sized rectangle on each side.
constexpr float kStatusOverscan = 200.0f;
constexpr int32_t kDesktopClass = 2;
// The device whose memory takes any fortress.
constexpr int32_t kLargeMemoryDeviceCode = 17;
// A large map is refused when devicePerformanceValue is below this; at 257 or more the player gets
// a warning that can be confirmed.
constexpr int32_t kLowMemoryPerformance = 257;

struct FilterItem {
    const char* label;
    const char* name;
};
// The names are sent to the server as the "filter" parameter. The number of entries matches the
// factor 5 in the list height set by buildHeader, so change the two together.
constexpr FilterItem kFilterItems[] = {
    {"Sort by Date", "date"},       {"Sort by Downloads", "downloads"}, {"Sort by Rating", "rating"},
    {"Search by Name", "name"},     {"Search by Id", "key"},
};

// A sort order can be requested at once, while the other filters need a text from the player
// first.
bool isSortFilter(const std::string& name)
{
    return name == "date" || name == "downloads" || name == "rating";
}

void showAlert(const std::string& text)
{
    if (TopLayer* top = getTopLayer())
        top->showAlertMessage(text, -1);
}

// Hides a node by alpha and touch together, so an invisible button cannot be pressed. The node
// stays in its parent, and a change inside the info column needs layoutInfo afterwards.
void setShown(DisplayObject* node, bool shown)
{
    if (node == nullptr)
        return;
    node->alpha = shown ? 1.0f : 0.0f;
    node->setTouchEnabled(shown);
    appendCumulativeInvalidated(node);
}

bool isShown(const DisplayObject* node)
{
    return node != nullptr && node->alpha > 0.0f;
}

void resizeNode(DisplayObject* node, float w, float h)
{
    node->width = w;
    node->height = h;
    appendDimensionsInvalidated(node);
}

// The one naming rule for a local game's files: id "7" with ".dat" gives "game7.dat". Downloading,
// uploading and the local picture rely on the same name.
std::string gameFile(const std::string& id, const char* extension)
{
    return "game" + id + extension;
}

// The object an event came from.
template <typename T>
T* eventSource(Event* event)
{
    // The target is cast to the dispatcher base first, so that the dynamic_cast can check its real
    // type. A source of another type gives null, which callers must handle.
    if (event == nullptr || event->target == nullptr)
        return nullptr;
    return dynamic_cast<T*>(static_cast<EventDispatcher*>(event->target));
}

std::string ratingsText(int32_t ratings)
{
    return formatLongGrouped(ratings) + (ratings == 1 ? " rating" : " ratings");
}

// A reply with text that reports a failure: unreadable, or "success" 0.
bool replyFailed(const Data& reply, bool ok)
{
    // A readable reply without a "success" field counts as good.
    return !ok || (reply.has("success") && !sharingReplySucceeded(reply));
}

// Uses find, so asking for a missing child gives an empty string and leaves the const reply as it
// is.
std::string childText(const Data& reply, const char* name)
{
    auto found = reply.children.find(name);
    return found == reply.children.end() ? std::string() : found->second.text;
}

}  // namespace

// Shared by every ServerWindow and kept until the program ends, so a game rated in one window
// still counts as rated in the next one. Nothing here writes the keys to disk.
std::set<std::string>& ServerWindow::ratedKeys()
{
    static std::set<std::string> keys;
    return keys;
}

// The closed state is set on the base class directly, which skips the redraw in this class's own
// setState.
ServerWindow::ServerWindow(int32_t windowMode) : mode(windowMode)
{
    className = "ServerWindow";
    modalType = kModalType;
    build();
    Object::setState(kStateClosed);
}

ServerWindow::~ServerWindow()
{
    // Only drops the request; cancelRequest would also start a fade on statusLayer while the
    // window is being destroyed.
    dropRequest();
    if (tabs != nullptr) {
        // The listener goes before the buttons do, so emptying the group cannot call back into a
        // window that is being destroyed. The group is not a child of the window and is deleted
        // here.
        tabs->removeEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &ServerWindow::onTabSelected));
        tabs->removeAllButtons();
        delete tabs;
    }
    // Null when the layer has already released the search window. Otherwise its listeners go
    // first, then its place on the layer, and the reference held here last.
    if (searchWindow != nullptr) {
        searchWindow->removeListenersOfObject(this);
        if (searchWindow->layer != nullptr)
            searchWindow->layer->removeWindow(searchWindow);
        searchWindow->release(1);
    }
}

// ---- construction ---------------------------------------------------------------------

void ServerWindow::build()
{
    // Has to come first, since the title and the window's height are used by the steps below.
    setupGameWindow(this, true, kWidth, kHeight);
    title->alpha = 0.0f;

    // Under the frame, which setupGameWindow put on top.
    gameList = new List(0, kListWidth, height - kHeaderRoom);
    gameList->getBackground()->alpha = 0.0f;
    addChildAt(gameList, 1);

    buildInfoColumn();
    // Behind everything, standing on the window's top edge.
    buildTabs();
    buildHeader();
    buildStatusPanel();
    // Has to wait until the list, the info column and the header exist, because it touches parts
    // of each. The empty key puts them in the state for no selection.
    showGameInfo(std::string());

    // Tracked: the layer may release it before this window goes.
    setObjectReference(&searchWindow, new InputTextFieldWindow());
    searchWindow->modalType = kModalType;
    searchWindow->setTitle("Search", "subheaderText");
    searchWindow->addEventListener(InputTextFieldWindow::kTextEnteredEvent,
                                   FunctorWrapper(this, &ServerWindow::onSearchTextAccepted));
    if (layer2D != nullptr)
        layer2D->addWindow(searchWindow);
}

// The tabs stand in the order download, upload, uploaded, each starting 2 units after the one
// before. Their listener is added last, so filling the group does not reach onTabSelected.
void ServerWindow::buildTabs()
{
    tabs = new ToggleManager(1, true);
    const char* names[] = {mode == kModeChoose ? "Choose" : "Download", "Upload", "Uploaded"};
    const int32_t values[] = {1, 0, 2};
    float x = 40.0f;
    for (int32_t i = 0; i < 3; ++i) {
        auto* tab = new LabelToggle();
        tab->clickSound = kClickSound;
        tab->setPartTexture(kPartBackground, "ui_pause_top_tab_button");
        tab->setLabel(names[i], "");
        for (TextField* label : {tab->getSelectedLabelField(), tab->getUnselectedLabelField()})
            if (label != nullptr)
                label->setFont(kTabFont, kTabFontSize);
        if (tab->getSelectedLabelField() != nullptr)
            tab->getSelectedLabelField()->setColor(0xFFFFFF);
        if (tab->getUnselectedLabelField() != nullptr)
            tab->getUnselectedLabelField()->setColor(0xDDDDDD);
        // The value, not the position, tells onTabSelected which state to enter: 1 for
        // kStateDownload, 0 for kStateUpload, 2 for kStateUploaded.
        tab->value = values[i];
        tab->name = names[i];
        tab->setPosition(x, height - 2.0f, tab->z);
        x += tab->width + 2.0f;
        addChildAt(tab, 0);
        tabs->addButton(tab);
        tabButtons.push_back(tab);
    }
    tabs->addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &ServerWindow::onTabSelected));
}

// Stacks title, details, button row, preview button and picture in one scrolling column. The order
// of the addChild calls on infoColumn is the order on screen.
void ServerWindow::buildInfoColumn()
{
    infoPane = new ScrollPane(width - kListWidth, height - kHeaderRoom);
    infoPane->lockX = true;
    infoPane->dragScrollsX = false;
    infoPane->getBackground()->alpha = 0.0f;
    infoPane->setPosition(kListWidth, 0.0f, 0.0f);
    addChildAt(infoPane, 2);

    // Leaves the margin free on both sides: a pane 300 wide gives a column of 280.
    const float columnWidth = infoPane->width - 2.0f * kInfoMargin;
    infoColumn = new Layout(0, kInfoMargin, kInfoSpacing);
    infoColumn->flipCode = 9;
    // Goes with setShown, which hides a part by setting its alpha to 0, so that hidden buttons and
    // pictures need not leave a gap in the column.
    infoColumn->skipTransparent = true;

    titleText = new TextField("subheaderText");
    titleText->width = columnWidth;
    titleText->wordWrap = true;
    infoColumn->addChild(titleText);

    detailsText = new TextField("tinyText");
    detailsText->width = columnWidth;
    detailsText->wordWrap = true;
    infoColumn->addChild(detailsText);

    // The row is a plain sprite without a layout of its own, so the buttons are placed by hand
    // from the widths of those before them. The rating label gets its place in showGameInfo, as
    // that depends on its text.
    actionRow = new Sprite();
    actionButton = createWindowButton(mode == kModeChoose ? "CHOOSE" : "DOWNLOAD", "ui_button_long", 0.0f, 0.0f);
    actionButton->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::onActionPressed));
    actionRow->addChild(actionButton);
    thumbUpButton = new Button();
    thumbUpButton->clickSound = kClickSound;
    thumbUpButton->setPartTexture(kPartBackground, "ui_button_thumb_up");
    thumbUpButton->setPosition(actionButton->width + 10.0f, 0.0f, 0.0f);
    thumbUpButton->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::rateUp));
    actionRow->addChild(thumbUpButton);
    thumbDownButton = new Button();
    thumbDownButton->clickSound = kClickSound;
    thumbDownButton->setPartTexture(kPartBackground, "ui_button_thumb_down");
    thumbDownButton->setPosition(thumbUpButton->x + thumbUpButton->width + 5.0f, 0.0f, 0.0f);
    thumbDownButton->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::rateDown));
    actionRow->addChild(thumbDownButton);
    ratingLabel = new TextField("tinyText");
    ratingLabel->setColor(0x666666);
    actionRow->addChild(ratingLabel);
    // The sprite is given a size explicitly so that the column has a height to stack the next part
    // under.
    resizeNode(actionRow, columnWidth, actionButton->height);
    infoColumn->addChild(actionRow);

    previewButton = createWindowButton("PREVIEW", "ui_button_long", 0.0f, 0.0f);
    previewButton->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::requestPreview));
    infoColumn->addChild(previewButton);

    previewImage = new Sprite();
    resizeNode(previewImage, columnWidth, columnWidth);
    infoColumn->addChild(previewImage);

    infoPane->setContent(infoColumn);
}

// The header label and the filter share one place beside the refresh button. They don't overlap
// because the filter is shown in the download state, where setState empties the label.
void ServerWindow::buildHeader()
{
    refreshButton = new Button();
    refreshButton->clickSound = kClickSound;
    refreshButton->setPartTexture(kPartBackground, "ui_button_refresh");
    refreshButton->setPosition(8.0f, height - refreshButton->height - 10.0f, 0.0f);
    refreshButton->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::onRefreshPressed));
    addChild(refreshButton);

    headerLabel = new TextField("tinyText");
    headerLabel->height = 20.0f;
    headerLabel->setPosition(refreshButton->x + refreshButton->width + 8.0f, refreshButton->y + 4.0f, 0.0f);
    addChild(headerLabel);

    filterDropDown = new DropDown();
    filterDropDown->labelOffsetX = 8.0f;
    filterDropDown->labelOffsetY = 4.0f;
    filterDropDown->clickSound = kClickSound;
    filterDropDown->setPartTexture(kPartBackground, "ui_drop_down_button");
    filterDropDown->setLabel("", "tinyText");
    for (const FilterItem& entry : kFilterItems) {
        auto* item = new LabelToggle();
        // getSelectedName returns this name, and onFilterChanged and sendListRequest compare
        // against it; the label is for display.
        item->name = entry.name;
        item->labelOffsetX = 8.0f;
        item->labelOffsetY = 3.0f;
        item->setPartColorAlpha(kPartBackground, 0x333333, 1.0f, filterDropDown->width, filterDropDown->height);
        item->setLabel(entry.label, "tinyText");
        filterDropDown->addItem(item, false);
    }
    // The group holds the first item from the start; the label waits for a choice.
    filterDropDown->setLabel("", "");
    // Room for five items of the button's own height.
    filterDropDown->getList()->setPartColorAlpha(kPartBackground, 0x222222, 1.0f, filterDropDown->width,
                                                  filterDropDown->height * 5.0f);
    filterDropDown->setPosition(refreshButton->x + refreshButton->width + 8.0f,
                                height - filterDropDown->height - 8.0f, 0.0f);
    filterDropDown->addEventListener(kDropDownChangedEvent, FunctorWrapper(this, &ServerWindow::onFilterChanged));
    addChild(filterDropDown);
}

void ServerWindow::buildStatusPanel()
{
    statusLayer = new Sprite();
    // The dimming sprite must stay the first child, because fitStatusPanel resizes child 0. Its
    // size of 1 by 1 is replaced there.
    statusLayer->addChild(createSolidSprite(0x000000, 0.4f, 1.0f, 1.0f));
    statusPanel = new UIComponent();
    statusPanel->setPartTexture(kPartBackground, "ui_panel_bg", kStatusPanelWidth, kStatusPanelHeight);
    resizeNode(statusPanel, kStatusPanelWidth, kStatusPanelHeight);
    statusPanel->setPartText(kPartLabel, "", "smallButtonText");
    statusText = dynamic_cast<TextField*>(statusPanel->getPart(kPartLabel));
    if (statusText != nullptr) {
        statusText->width = kStatusPanelWidth;
        statusText->hAlignCode = TextField::kAlignCentre;
    }
    progressBar = new ProgressBar(0xFFCC33, 60.0f, 5.0f);
    // Centred across and 10 units off the middle: (200 - 60) / 2 gives x 70, and (100 - 5) / 2 -
    // 10 gives y 37.5. The text starts at y 50.
    progressBar->setPosition((kStatusPanelWidth - 60.0f) * 0.5f, (kStatusPanelHeight - 5.0f) * 0.5f - 10.0f, 0.0f);
    statusPanel->addChild(progressBar);
    statusLayer->addChild(statusPanel);
    // Needs the dimming sprite and the panel in place. The layer then stays transparent until
    // showStatus fades it in.
    fitStatusPanel();
    statusLayer->alpha = 0.0f;
    addChild(statusLayer);
}

// Positions are relative to the window, so the layer starts at a negative offset when it is
// larger. With a screen 1000 wide and a window 800 wide, the layer is 1200 wide and stands at x
// -200, and the panel inside it at x 500.
void ServerWindow::fitStatusPanel()
{
    const float w = screenMetrics.screenWidth + kStatusOverscan;
    const float h = screenMetrics.screenHeight + kStatusOverscan;
    resizeNode(statusLayer, w, h);
    if (DisplayObject* dim = statusLayer->getChildAt(0))
        resizeNode(dim, w, h);
    statusLayer->setPosition((width - w) * 0.5f, (height - h) * 0.5f, statusLayer->z);
    statusPanel->setPosition((w - kStatusPanelWidth) * 0.5f, (h - kStatusPanelHeight) * 0.5f, 0.0f);
    if (statusText != nullptr)
        statusText->setPosition(0.0f, kStatusPanelHeight * 0.5f, 0.0f);
}

// The index is the order in which buildTabs made the tabs, not the tab's value: index 0 is the tab
// with value 1. Out of range gives null.
LabelToggle* ServerWindow::getTabButton(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(tabButtons.size()) ? tabButtons[static_cast<size_t>(index)]
                                                                          : nullptr;
}

// Rows are named by createGameRow with the sharing key, or with the local id when there is none,
// so the name serves as the selection key as well.
LabelButton* ServerWindow::findRow(const std::string& rowName) const
{
    if (rowName.empty())
        return nullptr;
    return dynamic_cast<LabelButton*>(gameList->findItemByName(rowName));
}

// Includes the "Load More" row while that is in the list.
int32_t ServerWindow::rowCount() const
{
    return gameList->getItemCount();
}

// The stored pointer may outlive the request, so it is compared here and not read. Event handlers
// go through this method before they use the request; null means it is gone.
NetworkingRequest* ServerWindow::getRequest() const
{
    if (request == nullptr || requestId == 0)
        return nullptr;
    // The service releases a request once its final event is delivered.
    return getNetworking()->getRequest(requestId) == request ? request : nullptr;
}

// ---- requests -------------------------------------------------------------------------

bool ServerWindow::sendRequest(const std::string& requestAction, const std::string& url)
{
    // Refuses while another request or action is still set, or when the window is not open.
    // Callers must check the result and touch request only after true; they then add the
    // parameters and files for their action.
    if (request != nullptr || !action.empty() || !isOpen())
        return false;
    INetworking* networking = getNetworking();
    action = requestAction;
    // Without a url the action's name is appended to the server address. An upload and a preview
    // pass the full address that the server gave them.
    request = networking->createRequest(url.empty() ? sharingServerAddress() + requestAction : url);
    requestId = request->requestId;
    request->timeout = 0.0f;
    // These two actions bring a file as their body; the others bring text that onRequestComplete
    // parses.
    const bool binary = requestAction == "download" || requestAction == "image";
    request->responseKind = binary ? NetworkingRequest::kResponseBinary : NetworkingRequest::kResponseText;
    // Previews share one fixed file. A download's path is set by onActionPressed instead, since it
    // depends on the new game's id.
    if (requestAction == "image")
        request->savePath = kPreviewFile;
    request->addEventListener(NetworkingRequest::kUploadProgressEvent,
                              FunctorWrapper(this, &ServerWindow::onUploadProgress));
    request->addEventListener(NetworkingRequest::kDataReceivedEvent,
                              FunctorWrapper(this, &ServerWindow::onDownloadProgress));
    request->addEventListener(NetworkingRequest::kFinishedEvent, FunctorWrapper(this, &ServerWindow::onRequestComplete));
    request->addEventListener(NetworkingRequest::kFailedEvent, FunctorWrapper(this, &ServerWindow::onRequestError));
    showStatus("Loading...");
    return true;
}

// Leaves action as it is, so sendRequest goes on refusing until cancelRequest has run. If the
// service has already released the request, only the two fields are cleared.
void ServerWindow::dropRequest()
{
    if (request == nullptr)
        return;
    // Listeners go first: cancelling delivers the request's failure at once.
    if (NetworkingRequest* live = getRequest()) {
        live->removeListenersOfObject(this);
        getNetworking()->cancelRequest(requestId);
    }
    request = nullptr;
    requestId = 0;
}

// Also the normal end of a request that has succeeded or failed. It clears action, so a handler
// must be done with comparing it, and a follow-up request can be sent only afterwards.
void ServerWindow::cancelRequest()
{
    dropRequest();
    action.clear();
    hideStatus();
}

void ServerWindow::showStatus(const std::string& text)
{
    if (statusText != nullptr)
        statusText->setText(text);
    // Resets the bar, which would otherwise start from where the last request left it.
    progressBar->setValue(true, 0.0f);
    // Moves the layer above the children added since, so that it covers the whole window.
    setChildIndex(statusLayer, getNumChildren() - 1);
    tweenAlpha(statusLayer, 0, &statusLayer->alpha, true, kFadeSeconds, 1.0f, 0.0f);
}

void ServerWindow::hideStatus()
{
    if (statusLayer == nullptr)
        return;
    // Also over a fade-in that has not shown a frame yet.
    tweenAlpha(statusLayer, 0, &statusLayer->alpha, true, kFadeSeconds, 0.0f, 0.0f);
}

// Sends a listing request for the page after the records already held, or for the first page when
// the cache is stale. Does nothing if sendRequest refuses.
void ServerWindow::sendListRequest(const std::string& requestAction, bool stale, const std::vector<SavedGameInfo>& games)
{
    if (!sendRequest(requestAction))
        return;
    // Pages count from 0. With a page size of 20 and 40 games held, 40 / 20 asks for page 2, the
    // third one. Until a reply has set pageSize, page 0 is requested, which also avoids dividing
    // by zero.
    const int32_t page = pageSize < 1 || stale ? 0 : static_cast<int32_t>(games.size()) / pageSize;
    request->parameters["mode"] = std::to_string(gameState.gameMode);
    request->parameters["page"] = std::to_string(page);
    // The device's own uploads are selected by device id and take no filter.
    if (requestAction == "list_uploaded") {
        request->parameters["deviceId"] = deviceIdentifier;
        return;
    }
    // Remembers the filter that was sent, because the drop-down may have changed by the time
    // onRequestError needs it.
    requestFilter = filterDropDown->getSelectedName();
    request->parameters["filter"] = requestFilter;
    // A name search sends its text as "param" and an id search as "key"; the sort orders send
    // neither.
    if (requestFilter == "name" && !searchText.empty())
        request->parameters["param"] = searchText;
    else if (requestFilter == "key" && !searchText.empty())
        request->parameters["key"] = searchText;
}

// Keeps an existing selection when more rows arrive. The null event makes onGameRowSelected take
// the first game row.
void ServerWindow::selectFirstRowIfNone()
{
    if (gameList->hasItems() && selectedKey.empty())
        onGameRowSelected(nullptr);
}

// Draws from the cache when it is fresh; force asks for the next page even then. The reply comes
// back here with force false, after onRequestComplete has cleared listedStale, and so reaches the
// drawing part.
void ServerWindow::listGames(bool force)
{
    if (listedStale || force) {
        sendListRequest("list", listedStale, listedGames);
        return;
    }
    appendGameRows(listedGames);
    selectFirstRowIfNone();
}

// Works like listGames, on the cache of this device's own uploads.
void ServerWindow::listUploadedPage(bool force)
{
    if (uploadedStale || force) {
        sendListRequest("list_uploaded", uploadedStale, uploadedGames);
        return;
    }
    appendGameRows(uploadedGames);
    selectFirstRowIfNone();
}

// ---- tabs and rows --------------------------------------------------------------------

void ServerWindow::showCurrentTab()
{
    // Any state other than the two server lists ends in the upload tab, so the caller has to rule
    // out the closed state first.
    if (getState() == kStateUploaded)
        listUploadedPage(false);
    else if (getState() == kStateDownload)
        listGames(false);
    else
        showUploadTab();
}

// Shows this device's saved games of the current game mode. The list of uploads has to be loaded
// first, because onActionPressed compares its size with uploadLimit and both come from the same
// reply.
void ServerWindow::showUploadTab()
{
    clearRows();
    showGameInfo(std::string());
    if (uploadedStale) {
        // Page 0; the reply brings the tab back here.
        sendListRequest("list_uploaded", true, uploadedGames);
        return;
    }
    // Rebuilds the list before it is read, so a game downloaded a moment ago appears too.
    refreshSavedGameList();
    for (const SavedGameInfo& game : savedGameList())
        if (game.mode == gameState.gameMode)
            createGameRow(game);
    gameList->updateLayout();
    selectFirstRowIfNone();
}

void ServerWindow::clearRows()
{
    gameList->removeAllItems();
    gameList->updateLayout();
}

void ServerWindow::removeRow(const std::string& rowName)
{
    if (LabelButton* row = findRow(rowName)) {
        gameList->removeItem(row, true);
        gameList->updateLayout();
    }
}

// Takes the whole cache, not just the new page. Rows that already exist are skipped by
// createGameRow, so repeated calls add what is missing and keep the rest.
void ServerWindow::appendGameRows(const std::vector<SavedGameInfo>& games)
{
    // Taken out first, so that a new one lands below the added rows.
    if (DisplayObject* more = gameList->findItemByName(kLoadMoreName))
        gameList->removeItem(more, true);
    int32_t created = 0;
    for (const SavedGameInfo& game : games)
        if (createGameRow(game) != nullptr)
            ++created;

    // The two server lists each have a flag for having reached their end. The upload tab has none
    // and gets no "Load More" row.
    bool* complete = getState() == kStateDownload ? &listedComplete : (getState() == kStateUploaded ? &uploadedComplete : nullptr);
    if (complete != nullptr && !*complete) {
        // Fewer new rows than a page means that the server has no more. With a page size of 20 and
        // 20 rows shown, a cache of 33 adds 13 and ends the list, while a cache of 40 adds 20 and
        // offers more.
        if (pageSize < 1 || created < pageSize) {
            *complete = true;
        } else if (gameList->getItemCount() < maxRows) {
            auto* more = new LabelButton();
            more->name = kLoadMoreName;
            more->clickSound = kClickSound;
            more->setPartColorAlpha(kPartBackground, kListAccentColour, 0.9f, gameList->getInnerWidth(), kRowHeight);
            more->setPartText(kPartLabel, "Load More Games...", "smallText", 0, 0xFFFFFF);
            more->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::loadMoreGames));
            gameList->addItem(more, false);
        }
    }
    gameList->updateLayout();
}

// Returns null, without adding anything, for a record with no key or id, for one named like the
// "Load More" row and for one already listed. The caller runs updateLayout once after its last
// row.
LabelButton* ServerWindow::createGameRow(const SavedGameInfo& game)
{
    const std::string& rowName = game.sharingKey.empty() ? game.id : game.sharingKey;
    if (rowName.empty() || rowName == kLoadMoreName || findRow(rowName) != nullptr)
        return nullptr;
    const float rowWidth = gameList->getInnerWidth();
    auto* row = new ListLabelButton();
    row->name = rowName;
    row->clickSound = kClickSound;
    row->labelOffsetX = 5.0f;
    row->setPartColorAlpha(kPartBackground, kListRowColour, kRowAlpha, rowWidth, kRowHeight);
    row->setPartText(kPartLabel, truncateWithSuffix(game.name, kNameLength, "..."), "smallText", 0, kListLabelColour);
    // Both ids must be filled in, or a record without a device id would match an empty
    // deviceIdentifier and get a delete button.
    const bool ownUpload = !game.sharingKey.empty() && !game.deviceId.empty() && game.deviceId == deviceIdentifier;
    for (int32_t i = 0; i < ListLabelButton::kActionCount; ++i) {
        Button* part = row->getActionButton(i);
        if (part == nullptr)
            continue;
        // The first action part becomes the delete button on the player's own uploads. The other
        // parts are made invisible and untouchable, so a press there does not count as an action.
        if (i == 0 && ownUpload) {
            part->setPartTexture(kPartBackground, "ui_button_close_flat");
            part->alpha = 0.6f;
        } else {
            part->alpha = 0.0f;
            part->setTouchEnabled(false);
        }
    }
    row->addEventListener(kButtonClick, FunctorWrapper(this, &ServerWindow::onGameRowSelected));
    if (ownUpload)
        row->addEventListener(ListLabelButton::kFirstActionEvent, FunctorWrapper(this, &ServerWindow::confirmDelete));
    gameList->addItem(row, false);
    return row;
}

// Marks the cache stale, which makes the listing method ask for page 0. Old rows stay until the
// reply replaces them, and if another request is running the flag stays set for the next time the
// tab is shown. The upload tab is not affected.
void ServerWindow::reloadList()
{
    if (getState() == kStateUploaded) {
        uploadedStale = true;
        listUploadedPage(false);
    } else if (getState() == kStateDownload) {
        listedStale = true;
        listGames(false);
    }
}

// The column is arranged first, so that the pane works with its new height.
void ServerWindow::layoutInfo()
{
    infoColumn->arrange();
    infoPane->updateLayout();
}

// Does not arrange the column; callers run layoutInfo after it.
void ServerWindow::showLocalImage(const std::string& path, float side)
{
    previewImage->setUntextured(false);
    previewImage->setColor(0xFFFFFF);
    previewImage->setTexture(path);
    resizeNode(previewImage, side, side);
    setShown(previewImage, true);
}

// Makes key the selection and redraws what depends on it: row colours, currentGame, visible
// buttons, picture and texts. An empty key means no selection. It may be called again with the
// same key to refresh, as is done after a rating.
void ServerWindow::showGameInfo(const std::string& key)
{
    for (DisplayObject* item : gameList->getItems()) {
        auto* row = dynamic_cast<LabelButton*>(item);
        if (row == nullptr || row->name == kLoadMoreName)
            continue;
        const bool selected = !key.empty() && row->name == key;
        row->setPartColorAlpha(kPartBackground, selected ? kListRowSelectedColour : kListRowColour, kRowAlpha,
                               row->width, kRowHeight);
        if (TextField* label = row->getLabelField())
            label->setColor(selected ? kListLabelSelectedColour : kListLabelColour);
    }
    // Compared before selectedKey is overwritten. A redraw of the same game keeps its loaded
    // preview, and only a new selection resets it.
    const bool selectionChanged = key != selectedKey;
    selectedKey = key;

    // Starts from a blank record, so a key that isn't found does not leave the buttons acting on
    // the game selected before.
    currentGame = SavedGameInfo();
    const std::vector<SavedGameInfo>* cache =
        getState() == kStateDownload ? &listedGames : (getState() == kStateUploaded ? &uploadedGames : nullptr);
    if (!key.empty()) {
        if (cache != nullptr) {
            auto found = std::find_if(cache->begin(), cache->end(),
                                      [&key](const SavedGameInfo& game) { return game.sharingKey == key; });
            if (found != cache->end())
                currentGame = *found;
        } else if (getState() == kStateUpload && savedgame::isValidSavedGameId(key)) {
            currentGame = readGameMetadata(key);
            // Set from the key, because onActionPressed uploads only when the record's id equals
            // the selected key.
            currentGame.id = key;
        }
    }
    setShown(refreshButton, getState() == kStateDownload || getState() == kStateUploaded);
    if (getState() != kStateDownload)
        filterDropDown->collapse();
    setShown(filterDropDown, getState() == kStateDownload);

    // Decided by the record and not by the tab: without a sharing key the game has no rating or
    // preview request, and its picture comes from disk.
    const bool local = !key.empty() && currentGame.sharingKey.empty();
    if (key.empty()) {
        for (DisplayObject* node : {static_cast<DisplayObject*>(previewButton), static_cast<DisplayObject*>(previewImage),
                                    static_cast<DisplayObject*>(actionButton), static_cast<DisplayObject*>(thumbUpButton),
                                    static_cast<DisplayObject*>(thumbDownButton),
                                    static_cast<DisplayObject*>(ratingLabel)})
            setShown(node, false);
    } else if (local) {
        setShown(actionButton, true);
        setShown(thumbUpButton, false);
        setShown(thumbDownButton, false);
        setShown(previewButton, false);
        ratingLabel->setText("");
        const std::string image = gameFile(key, ".png");
        std::string path;
        if (documentExists(image) && documentPath(image, path))
            showLocalImage(path, detailsText->width);
        else
            setShown(previewImage, false);
    } else {
        setShown(actionButton, true);
        // The preview button is hidden when a preview has been loaded or the last selection had
        // none to offer. Clearing previewURL lets the same address be requested again. If the
        // button is already visible there is nothing to reset.
        if (selectionChanged && !isShown(previewButton)) {
            setShown(previewButton, true);
            setShown(previewImage, false);
            previewURL.clear();
        }
        if (mode == kModeChoose) {
            setShown(thumbUpButton, false);
            setShown(thumbDownButton, false);
            setShown(ratingLabel, false);
        } else if (ratedKeys().count(currentGame.sharingKey) != 0) {
            setShown(thumbUpButton, false);
            setShown(thumbDownButton, false);
            ratingLabel->setText("Thanks for\nthe rating!");
            setShown(ratingLabel, true);
            // The text is set first, since its height is measured here. It ends 4 units inside the
            // button's height: with a button 40 high at y 0 and a text 24 high, y is 40 - 4 - 24 =
            // 12.
            ratingLabel->setPosition(actionButton->x + actionButton->width + 10.0f,
                                     actionButton->y + actionButton->height - 4.0f - ratingLabel->getTextHeight(), 0.0f);
        } else {
            setShown(thumbUpButton, true);
            setShown(thumbDownButton, true);
            ratingLabel->setText("");
            setShown(ratingLabel, true);
            ratingLabel->setPosition(thumbUpButton->x, thumbUpButton->y - 35.0f, 0.0f);
        }
    }

    titleText->setText(currentGame.name);
    std::string details;
    const std::string location = "Location: " + getTerrainTypeName(currentGame.terrainMapType) + "\n";
    if (!key.empty() && !local) {
        details = "Online Game (Id: " + currentGame.sharingKey + ")\n\n" + location + "Downloads: " +
                  formatLongGrouped(currentGame.downloads) + "\n";
        // A record starts with ratingPercent -1, so the value is raised to at least 0. 12 ratings
        // at 75 percent read "Rating: 75% (12 ratings)".
        if (currentGame.ratings < 1)
            details += "Rating: No Ratings\n";
        else
            details += "Rating: " + std::to_string(std::max(currentGame.ratingPercent, 0)) + "% (" +
                       ratingsText(currentGame.ratings) + ")\n";
    } else if (local) {
        details = "Saved Game\n\n" + location;
    }
    detailsText->setText(details);
    layoutInfo();
}

void ServerWindow::onTabSelected(Event*)
{
    // A change of the tab group while the window is not open must not start a listing.
    if (!isOpen())
        return;
    const int32_t selected = tabs->getSelectedValue();
    const int16_t next = selected == 0 ? kStateUpload : (selected == 1 ? kStateDownload : kStateUploaded);
    // The old rows go before the state changes, because setState may draw the new tab from its
    // cache at once and appendGameRows keeps the rows it finds.
    clearRows();
    showGameInfo(std::string());
    setState(next);
}

// A sort order reloads the list at once and is remembered in sortFilter, to return to when a
// search is given up. The two searches open the text window, and the reload waits until that has
// closed.
void ServerWindow::onFilterChanged(Event*)
{
    searchText.clear();
    const std::string chosen = filterDropDown->getSelectedName();
    if (isSortFilter(chosen)) {
        sortFilter = chosen;
        reloadList();
        return;
    }
    if (searchWindow == nullptr)
        return;
    // Emptied before the window opens, so closing it without accepting a text reads as no search.
    enteredSearchText.clear();
    searchWindow->setText(std::string());
    // Removed before it is added, so that choosing a search twice does not leave the handler
    // registered twice.
    searchWindow->removeEventListener(Window::kClosedEvent, FunctorWrapper(this, &ServerWindow::onSearchTextEntered));
    searchWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &ServerWindow::onSearchTextEntered));
    searchWindow->show(true, -1);
}

// Only stores the text. The search starts in onSearchTextEntered when the window closes, which
// also covers closing it without a text.
void ServerWindow::onSearchTextAccepted(Event* event)
{
    if (auto* entry = dynamic_cast<DataEvent*>(event)) {
        auto found = entry->stringValues.find("text");
        enteredSearchText = found != entry->stringValues.end() ? found->second : std::string();
    }
}

void ServerWindow::onSearchTextEntered(Event*)
{
    // Serves one closing of the search window; onFilterChanged registers it again for the next
    // search.
    if (searchWindow != nullptr)
        searchWindow->removeEventListener(Window::kClosedEvent,
                                          FunctorWrapper(this, &ServerWindow::onSearchTextEntered));
    searchText = enteredSearchText;
    enteredSearchText.clear();
    // The drop-down shows the search text in place of the filter's label. With no text entered it
    // goes back to the last sort order.
    if (!searchText.empty()) {
        filterDropDown->setLabel(searchText, "");
        reloadList();
    } else {
        filterDropDown->selectItemNamed(sortFilter, false);
    }
}

// Passes force, since the cache is fresh and would otherwise just be drawn again.
void ServerWindow::loadMoreGames(Event*)
{
    if (getState() == kStateUploaded)
        listUploadedPage(true);
    else if (getState() == kStateDownload)
        listGames(true);
}

// Without a usable event source it selects the first game row. The "Load More" row is a
// LabelButton too and is told apart by its name; in a list with nothing else, row ends as null and
// the selection stays.
void ServerWindow::onGameRowSelected(Event* event)
{
    auto* row = eventSource<LabelButton>(event);
    if (row == nullptr) {
        for (DisplayObject* item : gameList->getItems())
            if ((row = dynamic_cast<LabelButton*>(item)) != nullptr && row->name != kLoadMoreName)
                break;
            else
                row = nullptr;
    }
    if (row != nullptr)
        showGameInfo(row->name);
}

void ServerWindow::confirmDelete(Event* event)
{
    auto* row = eventSource<LabelButton>(event);
    if (row == nullptr)
        return;
    // Keeps the key of the row whose button was pressed, which need not be the selected one, until
    // the player has answered. Without a top layer no question appears and nothing is deleted.
    pendingDeleteKey = row->name;
    if (TopLayer* top = getTopLayer())
        top->showConfirm("Are you sure you want to delete the uploaded game: " + row->getLabel() +
                             "? This will not delete it from your device if you have it saved.",
                         FunctorWrapper(this, &ServerWindow::onDeleteConfirmed), -1);
}

void ServerWindow::onDeleteConfirmed(Event*)
{
    deleteUploaded();
}

void ServerWindow::deleteUploaded(Event*)
{
    // The key is kept while the request runs, because onRequestComplete uses it to remove the game
    // from the lists.
    if (pendingDeleteKey.empty() || !sendRequest("delete"))
        return;
    request->parameters["key"] = pendingDeleteKey;
    request->parameters["deviceId"] = deviceIdentifier;
}

// ---- the action button ----------------------------------------------------------------

void ServerWindow::onLargeMapConfirmed(Event*)
{
    // The null event marks the call as not coming from the button. That skips the size check,
    // which would ask the same question again, but not the version check.
    onActionPressed(nullptr);
}

// Downloads or chooses the selected online game, or starts an upload, depending on the state. An
// upload takes two requests: "get_put" brings an address, and onRequestComplete then sends the
// files there.
void ServerWindow::onActionPressed(Event* event)
{
    if (selectedKey.empty())
        return;
    if (getState() == kStateDownload || getState() == kStateUploaded) {
        const bool fromButton = event != nullptr && event->target == static_cast<EventDispatcher*>(actionButton);
        // Maps over kLargeBlockCount stop here in either case. They go on only through
        // onLargeMapConfirmed, which is offered to devices at or above the performance limit.
        if (fromButton && currentGame.blockCount > kLargeBlockCount && deviceCode != kLargeMemoryDeviceCode) {
            if (devicePerformanceValue < kLowMemoryPerformance) {
                showAlert("Sorry! This map was built on a device with more memory than the one you're using and is "
                          "too big to open.");
            } else if (TopLayer* top = getTopLayer()) {
                top->showConfirm("Please note: this map may cause memory crashes on this device due to its large size.",
                                 FunctorWrapper(this, &ServerWindow::onLargeMapConfirmed), -1);
            }
            return;
        }
        // Also after a confirmed memory warning: a newer format cannot be loaded here.
        if (currentGame.version > kNewestVersion) {
            showAlert(mode == kModeChoose ? "You must update Cindervale to the latest version from the App Store "
                                            "before you can select this game."
                                          : "You must update Cindervale to the latest version from the App Store "
                                            "before you can download this game.");
            return;
        }
        if (currentGame.sharingKey.empty())
            return;
        // Choosing does not download anything: the key, name, picture address and terrain type are
        // left for whoever opened the window, and it closes.
        if (mode == kModeChoose) {
            pendingMapKey = currentGame.sharingKey;
            pendingMapName = currentGame.name;
            pendingMapImage = currentGame.imageAddress;
            gameState.chosenTerrainType = currentGame.terrainMapType;
            hide(true);
            return;
        }
        if (!sendRequest("download"))
            return;
        // A copy, because currentGame follows the selection while the download runs. It gets a new
        // local id, which names the .dat file and later the metadata.
        downloadedGame = currentGame;
        downloadedGame.id = newSavedGameId();
        request->parameters["key"] = downloadedGame.sharingKey;
        request->savePath = gameFile(downloadedGame.id, ".dat");
        return;
    }
    // Requires a record that was read for exactly this selection; an empty or different id ends
    // here.
    if (getState() != kStateUpload || currentGame.id.empty() || currentGame.id != selectedKey)
        return;
    // The checks run in order and the first that fails is reported. Format version 2 is refused
    // and 3 passes.
    if (currentGame.version <= 2) {
        showAlert("This game's data needs to be updated. Please load this game and resave it before uploading.");
    } else if (!documentExists(gameFile(currentGame.id, ".png"))) {
        showAlert(deviceClass == kDesktopClass
                      ? "This game needs a screen shot to be uploaded. Click the camera button in the pause window "
                        "to save a screen shot."
                      : "This game needs a screen shot to be uploaded. Tap the camera button in the pause window to "
                        "save a screen shot.");
    } else if (uploadLimit >= 1 && static_cast<int32_t>(uploadedGames.size()) >= uploadLimit) {
        showAlert("Currently, you can have up to " + std::to_string(uploadLimit) +
                  " games online at once. Please remove one of your uploaded games before adding this one.");
    } else {
        sendRequest("get_put");
    }
}

void ServerWindow::onRefreshPressed(Event*)
{
    reloadList();
}

void ServerWindow::requestPreview(Event*)
{
    // An address equal to previewURL has already been requested and is not fetched again. It is
    // remembered only once the request has gone out, and onRequestError forgets it so that the
    // player can retry.
    if (selectedKey.empty() || currentGame.imageAddress.empty() || currentGame.imageAddress == previewURL)
        return;
    const std::string url = currentGame.imageAddress;
    if (sendRequest("image", url))
        previewURL = url;
}

void ServerWindow::rateUp(Event*)
{
    sendRating("1");
}

void ServerWindow::rateDown(Event*)
{
    sendRating("0");
}

void ServerWindow::sendRating(const char* rating)
{
    // sendRequest stands last in the condition, so nothing is sent for a local game or for one
    // already rated since the program started.
    if (currentGame.sharingKey.empty() || ratedKeys().count(currentGame.sharingKey) != 0 || !sendRequest("rate"))
        return;
    request->parameters["key"] = currentGame.sharingKey;
    request->parameters["rating"] = rating;
    request->parameters["ratings"] = std::to_string(currentGame.ratings);
    request->parameters["deviceId"] = deviceIdentifier;
}

// ---- request events -------------------------------------------------------------------

void ServerWindow::onUploadProgress(Event*)
{
    // Only "put" moves the bar by bytes sent. onDownloadProgress leaves that action out, so the
    // two never drive the bar during the same request.
    NetworkingRequest* live = getRequest();
    if (live == nullptr || action != "put")
        return;
    // Nothing to show while the length is unknown.
    progressBar->setValue(false, live->totalBytesToSend > 0
                                     ? static_cast<float>(live->bytesSent) / static_cast<float>(live->totalBytesToSend)
                                     : 0.0f);
}

void ServerWindow::onDownloadProgress(Event*)
{
    NetworkingRequest* live = getRequest();
    if (live == nullptr || action.empty() || action == "put")
        return;
    // 512 of 2048 bytes set the bar to 0.25; an unknown total leaves it at 0.
    progressBar->setValue(false, live->totalBytesToLoad > 0
                                     ? static_cast<float>(live->bytesLoaded) / static_cast<float>(live->totalBytesToLoad)
                                     : 0.0f);
}

// Returns true if the downloaded file is a valid saved game. Otherwise it deletes the file, tells
// the player why and returns false, so that the caller writes no metadata for it.
bool ServerWindow::checkDownloadedFile()
{
    // A refusal arrives as a short text in place of the game's bytes.
    const std::string file = gameFile(downloadedGame.id, ".dat");
    DataBuffer bytes = readWholeFile(file, LocationDocuments);
    std::string error;
    const bool valid = bytes.data != nullptr && checkSavedGameBuffer(bytes.data, static_cast<size_t>(bytes.size), error);
    std::string reply;
    // Only a file under 4096 bytes is taken for a text reply. The text is copied here because the
    // buffer is freed on the next line, for valid and invalid files alike.
    if (!valid && bytes.data != nullptr && bytes.size < 4096)
        reply.assign(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.size));
    delete[] bytes.data;
    if (valid)
        return true;
    std::string path;
    if (documentPath(file, path))
        removeFile(path);
    bool ok = false;
    const Data answer = reply.empty() ? Data() : readSharingReply(reply, ok);
    // The server's own message is shown if the text could be parsed and holds one; otherwise the
    // general message is used.
    const std::string message = ok ? sharingReplyMessage(answer) : std::string();
    showAlert(message.empty() ? "There was an error with your request. Please try again." : "Error: " + message);
    return false;
}

void ServerWindow::onRequestComplete(Event* event)
{
    NetworkingRequest* live = getRequest();
    // Ignores an event that comes after the action was cleared or that belongs to another request.
    if (live == nullptr || action.empty() || (event != nullptr && event->target != static_cast<EventDispatcher*>(live)))
        return;
    Data reply;
    if (!live->responseText.empty()) {
        bool ok = false;
        reply = readSharingReply(live->responseText, ok);
        // A refusal by the server can arrive as a finished request, so it is passed to the error
        // handler, which also ends the request.
        if (replyFailed(reply, ok)) {
            onRequestError(event);
            return;
        }
        // Read before the lists are handled, because appendGameRows uses it to tell whether more
        // pages follow.
        if (reply.has("pageSize"))
            pageSize = reply.child("pageSize").intValue;
    }
    // Parsed once for the three actions that use records: "list", "list_uploaded" and "put".
    std::vector<SavedGameInfo> games;
    if (reply.has("games")) {
        Data& list = reply.child("games");
        for (int32_t i = 0; i < list.count(); ++i) {
            SavedGameInfo game;
            readSharedGameRecord(list.element(i), game);
            games.push_back(game);
        }
    }

    if (action == "get_put") {
        const std::string url = childText(reply, "result");
        const std::string id = selectedKey;
        // The first request has to be ended before the second, since sendRequest refuses while one
        // is set. The address and the id were copied above.
        cancelRequest();
        // Both files must still be there, as they are sent by name below. If one is missing the
        // upload ends without a message.
        if (url.empty() || !savedgame::isValidSavedGameId(id) || !documentExists(gameFile(id, ".dat")) ||
            !documentExists(gameFile(id, ".png")))
            return;
        const SavedGameInfo game = currentGame;
        if (!sendRequest("put", url))
            return;
        auto& form = request->parameters;
        form["version"] = std::to_string(game.version);
        form["mode"] = std::to_string(gameState.gameMode);
        form["name"] = game.name;
        form["description"] = game.description;
        form["author"] = game.author;
        form["deviceId"] = deviceIdentifier;
        form["level"] = std::to_string(game.level);
        form["terrainMapType"] = std::to_string(game.terrainMapType);
        form["blockCount"] = std::to_string(game.blockCount);
        request->files["file"] = gameFile(id, ".dat");
        request->files["image"] = gameFile(id, ".png");
        return;
    }
    if (action == "download") {
        // The metadata is written only after the file has passed its check, so a refused download
        // leaves no record behind.
        if (!downloadedGame.id.empty() && checkDownloadedFile()) {
            writeGameMetadata(downloadedGame);
            dispatchEvent(kGameDownloadedEvent);
        }
        // Cleared after the event, so that listeners can still call getDownloadedGame while it is
        // being delivered.
        downloadedGame = SavedGameInfo();
        cancelRequest();
        return;
    }
    if (action == "list") {
        // The first page replaces a stale cache and its rows; later pages are added behind what is
        // there. The flag is cleared here, so that listGames below draws instead of asking again.
        if (listedStale) {
            if (getState() == kStateDownload) {
                clearRows();
                showGameInfo(std::string());
            }
            listedGames.clear();
            listedStale = false;
            listedComplete = false;
        }
        // Games of a newer format or of another game mode are left out of the cache, and so get no
        // row.
        for (const SavedGameInfo& game : games)
            if (game.version <= kNewestVersion && game.mode == gameState.gameMode)
                listedGames.push_back(game);
        if (getState() == kStateDownload && !listedGames.empty())
            listGames(false);
        // Ended first, because showing the missed tab may need to send a request of its own.
        cancelRequest();
        showTabMissedWhileBusy(kStateDownload, kStateDownload);
        return;
    }
    if (action == "list_uploaded" || action == "put") {
        if (action == "list_uploaded") {
            // The allowed number of uploads comes in "result". Missing text gives 0, which
            // onActionPressed treats as no limit.
            uploadLimit = std::atoi(childText(reply, "result").c_str());
            if (uploadedStale) {
                if (getState() == kStateUploaded) {
                    clearRows();
                    showGameInfo(std::string());
                }
                uploadedGames.clear();
                uploadedStale = false;
                uploadedComplete = false;
            }
            uploadedGames.insert(uploadedGames.end(), games.begin(), games.end());
        } else {
            // A game just uploaded goes to the front, while listed pages are added at the end.
            uploadedGames.insert(uploadedGames.begin(), games.begin(), games.end());
        }
        // The upload tab waits for this reply before it shows its rows, and uploadedStale is false
        // by now, so it draws them instead of asking again.
        if (getState() == kStateUpload)
            showUploadTab();
        else if (getState() == kStateUploaded && !uploadedGames.empty())
            listUploadedPage(false);
        cancelRequest();
        showTabMissedWhileBusy(kStateUpload, kStateUploaded);
        return;
    }
    if (action == "delete") {
        const std::string key = pendingDeleteKey;
        auto sameKey = [&key](const SavedGameInfo& game) { return game.sharingKey == key; };
        // Removed from both caches as well as from the rows, or the game would come back when a
        // tab is next drawn from its cache.
        listedGames.erase(std::remove_if(listedGames.begin(), listedGames.end(), sameKey), listedGames.end());
        uploadedGames.erase(std::remove_if(uploadedGames.begin(), uploadedGames.end(), sameKey), uploadedGames.end());
        removeRow(key);
        pendingDeleteKey.clear();
        cancelRequest();
        return;
    }
    if (action == "image") {
        std::string path;
        if (documentPath(kPreviewFile, path)) {
            // Previews use the same file name, so the texture held for that path has to be read
            // again or the last game's picture would appear.
            reloadTexture(path);
            setShown(previewButton, false);
            showLocalImage(path, infoPane->width - 2.0f * kInfoMargin);
            layoutInfo();
            // After the layout, since the shown picture changes how far the pane can scroll. The
            // picture is the column's last part, so scrolling to the end brings it into view.
            infoPane->scrollToY(infoPane->getMaxScrollY(), kScrollSeconds);
        }
        cancelRequest();
        return;
    }
    if (action == "rate") {
        // Added before the redraw, which then replaces the thumb buttons with the thanks.
        ratedKeys().insert(currentGame.sharingKey);
        showGameInfo(selectedKey);
        cancelRequest();
        return;
    }
    // Ends the request for an action not handled above, so that the window does not stay busy.
    cancelRequest();
}

// Draws the current tab if its state lies outside first to last, the range that the finished
// listing has already dealt with. Callers end their request first.
void ServerWindow::showTabMissedWhileBusy(int16_t first, int16_t last)
{
    // A tab chosen while this listing was in flight could not send its own.
    const int16_t now = getState();
    if (isOpen() && now != kStateClosed && (now < first || now > last))
        showCurrentTab();
}

// Handles both a failed request and a finished one whose reply reports a failure. Either way the
// player gets an alert and the window is free for the next request.
void ServerWindow::onRequestError(Event*)
{
    NetworkingRequest* live = getRequest();
    if (live == nullptr || action.empty())
        return;
    // Brings the preview button back and forgets the address, so the picture can be requested
    // again.
    if (action == "image") {
        previewURL.clear();
        setShown(previewButton, true);
        setShown(previewImage, false);
        layoutInfo();
    }
    std::string message;
    bool answered = false;
    if (!live->responseText.empty()) {
        bool ok = false;
        const Data reply = readSharingReply(live->responseText, ok);
        answered = ok;
        message = ok ? sharingReplyMessage(reply) : std::string();
        // After a failed search the old rows would look like its result, so the rows, the
        // selection and the cache are emptied. requestFilter is the filter that was sent, not the
        // one now chosen.
        if (getState() == kStateDownload && action == "list" && (requestFilter == "name" || requestFilter == "key")) {
            clearRows();
            showGameInfo(std::string());
            listedGames.clear();
        }
    }
    // An unreadable reply says nothing the player could act on.
    showAlert(answered ? "Error: " + message : "There was an error with your request. Please try again.");
    // Comes last, because the reply's text is read from the live request above.
    cancelRequest();
}

// Holds a record from the start of a download until kGameDownloadedEvent has been delivered, and a
// blank one otherwise.
SavedGameInfo ServerWindow::getDownloadedGame() const
{
    return downloadedGame;
}

// ---- window -------------------------------------------------------------------------

bool ServerWindow::setState(int16_t newState)
{
    // Entering the current state again redraws nothing, which is why opened sets another state
    // first.
    if (newState == getState())
        return true;
    // Stored before anything is drawn, because showGameInfo and the listing methods read it to
    // pick the cache and the visible parts.
    Object::setState(newState);
    showGameInfo(std::string());
    if (newState == kStateDownload) {
        headerLabel->setText("");
        actionButton->setLabel(mode == kModeChoose ? "CHOOSE" : "DOWNLOAD");
        listGames(false);
    } else if (newState == kStateUpload) {
        headerLabel->setText("Upload a saved game:");
        headerLabel->setPosition(refreshButton->x + refreshButton->width + 4.0f, headerLabel->y, 0.0f);
        actionButton->setLabel("UPLOAD");
        showUploadTab();
    } else if (newState == kStateUploaded) {
        headerLabel->setText("Your online games:");
        headerLabel->setPosition(refreshButton->x + refreshButton->width + 8.0f, headerLabel->y, 0.0f);
        actionButton->setLabel(mode == kModeChoose ? "SELECT" : "DOWNLOAD");
        listUploadedPage(false);
    }
    return true;
}

void ServerWindow::opened()
{
    Window::opened();
    pendingDeleteKey.clear();
    tabs->selectAt(0, false);
    clearRows();
    showGameInfo(std::string());
    // A value that matches none of the tabs, set on the base class, so that the next call runs in
    // full and fills the list.
    Object::setState(-1);
    setState(tabs->getSelectedValue() == 1 ? kStateDownload : kStateUpload);
}

void ServerWindow::openFinished()
{
    Window::openFinished();
    // The list and the info pane clip their content, so their clip areas are brought up to date
    // once the opening has finished.
    gameList->updateClipRect();
    infoPane->updateClipRect();
}

void ServerWindow::closed()
{
    Window::closed();
    pendingDeleteKey.clear();
    // Without this a late reply would be handled while the window is closed. The cached lists
    // stay, so reopening can show them without a new request.
    cancelRequest();
    setState(kStateClosed);
}

void ServerWindow::onScreenResize(Event* event)
{
    Window::onScreenResize(event);
    // The layer's size comes from the screen's, so it is fitted again here; other device classes
    // keep the size set when the window was built.
    if (deviceClass == kDesktopClass)
        fitStatusPanel();
}
