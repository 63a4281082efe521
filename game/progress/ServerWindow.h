#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/progress/SavedGameInfo.h"
#include "velmar/engine/ui/Window.h"

class DropDown;
class Event;
class Button;
class Fill;
class InputTextFieldWindow;
class LabelButton;
class LabelToggle;
class Layout;
class List;
class NetworkingRequest;
class ProgressBar;
class ScrollPane;
class Sprite;
class TextField;
class ToggleManager;
class UIComponent;

// The fortress-sharing window: other players' uploads to browse, sort, search,
// preview, rate and download (or, in the multiplayer map choice, to choose),
// one of the player's saved games to upload with its screenshot, and this
// device's uploads to delete. Every exchange with the sharing server is one
// signed request at a time; the two listings are cached while the window
// lives and fetched again from page 0 only when stale.
class ServerWindow : public Window {
public:
    static constexpr int32_t kModalType = 5503;
    // Dispatched on the window when a download has been saved as a new game.
    static constexpr int32_t kGameDownloadedEvent = 875;

    static constexpr int16_t kStateClosed = 564;
    static constexpr int16_t kStateDownload = 565;
    static constexpr int16_t kStateUpload = 566;
    static constexpr int16_t kStateUploaded = 567;

    static constexpr int32_t kModeBrowse = 0;
    static constexpr int32_t kModeChoose = 2;

    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;
    static constexpr float kListWidth = 190.0f;
    static constexpr float kRowHeight = 35.0f;
    static constexpr int32_t kNameLength = 20;
    // Bigger worlds may not fit in the memory of weaker devices.
    static constexpr int32_t kLargeBlockCount = 720000;
    static constexpr int32_t kNewestVersion = 6;
    static constexpr const char* kLoadMoreName = "loadMoreButton";
    static constexpr const char* kPreviewFile = "gamePreview.png";

    explicit ServerWindow(int32_t mode);
    ~ServerWindow() override;

    // ---- virtual operations, in slot order ----
    virtual bool sendRequest(const std::string& requestAction, const std::string& url = std::string());
    virtual void showStatus(const std::string& text);
    virtual void hideStatus();
    virtual void showCurrentTab();
    virtual void showUploadTab();
    virtual void listGames(bool force);
    virtual void listUploadedPage(bool force);
    virtual void appendGameRows(const std::vector<SavedGameInfo>& games);
    virtual LabelButton* createGameRow(const SavedGameInfo& game);
    virtual void reloadList();
    virtual void showGameInfo(const std::string& key);
    virtual void onTabSelected(Event* event = nullptr);
    virtual void onFilterChanged(Event* event = nullptr);
    virtual void onSearchTextEntered(Event* event = nullptr);
    virtual void loadMoreGames(Event* event = nullptr);
    virtual void onGameRowSelected(Event* event = nullptr);
    virtual void confirmDelete(Event* event = nullptr);
    virtual void deleteUploaded(Event* event = nullptr);
    virtual void onActionPressed(Event* event = nullptr);
    virtual void onRefreshPressed(Event* event = nullptr);
    virtual void requestPreview(Event* event = nullptr);
    virtual void rateUp(Event* event = nullptr);
    virtual void rateDown(Event* event = nullptr);
    virtual void onUploadProgress(Event* event = nullptr);
    virtual void onDownloadProgress(Event* event = nullptr);
    virtual void onRequestComplete(Event* event = nullptr);
    virtual void onRequestError(Event* event = nullptr);
    virtual SavedGameInfo getDownloadedGame() const;
    virtual void cancelRequest();

    bool setState(int16_t newState) override;
    void opened() override;
    // The list and the info column clip where the window has arrived.
    void openFinished() override;
    void closed() override;
    void onScreenResize(Event* event) override;

    // Keys rated in this run, shared by every sharing window and never saved.
    static std::set<std::string>& ratedKeys();

    int32_t getMode() const { return mode; }
    // The request in flight, while the service still holds it.
    NetworkingRequest* getRequest() const;
    const std::string& getAction() const { return action; }
    const std::vector<SavedGameInfo>& getUploadedGames() const { return uploadedGames; }
    const std::vector<SavedGameInfo>& getListedGames() const { return listedGames; }
    bool isUploadedStale() const { return uploadedStale; }
    bool isListedStale() const { return listedStale; }
    bool isUploadedComplete() const { return uploadedComplete; }
    bool isListedComplete() const { return listedComplete; }
    int32_t getUploadLimit() const { return uploadLimit; }
    int32_t getPageSize() const { return pageSize; }
    int32_t getMaxRows() const { return maxRows; }
    const std::string& getSelectedKey() const { return selectedKey; }
    const SavedGameInfo& getCurrentGame() const { return currentGame; }
    const std::string& getPendingDeleteKey() const { return pendingDeleteKey; }
    const std::string& getSearchText() const { return searchText; }
    const std::string& getSortFilter() const { return sortFilter; }

    ToggleManager* getTabs() const { return tabs; }
    LabelToggle* getTabButton(int32_t index) const;
    List* getGameList() const { return gameList; }
    ScrollPane* getInfoPane() const { return infoPane; }
    TextField* getTitleText() const { return titleText; }
    TextField* getDetailsText() const { return detailsText; }
    LabelButton* getActionButton() const { return actionButton; }
    Button* getThumbUpButton() const { return thumbUpButton; }
    Button* getThumbDownButton() const { return thumbDownButton; }
    TextField* getRatingLabel() const { return ratingLabel; }
    LabelButton* getPreviewButton() const { return previewButton; }
    Sprite* getPreviewImage() const { return previewImage; }
    Button* getRefreshButton() const { return refreshButton; }
    TextField* getHeaderLabel() const { return headerLabel; }
    DropDown* getFilterDropDown() const { return filterDropDown; }
    Sprite* getStatusLayer() const { return statusLayer; }
    TextField* getStatusText() const { return statusText; }
    ProgressBar* getProgressBar() const { return progressBar; }
    InputTextFieldWindow* getSearchWindow() const { return searchWindow; }
    // The row of that name (a listed game's key or a local game's id), or null.
    LabelButton* findRow(const std::string& name) const;
    int32_t rowCount() const;

private:
    // The request in flight cancelled and forgotten, the window left as it is.
    void dropRequest();
    void build();
    void buildTabs();
    void buildInfoColumn();
    void buildHeader();
    void buildStatusPanel();
    void clearRows();
    void removeRow(const std::string& name);
    void layoutInfo();
    void fitStatusPanel();
    void sendListRequest(const std::string& requestAction, bool stale, const std::vector<SavedGameInfo>& games);
    // "1" up, "0" down; once per game in this run.
    void sendRating(const char* rating);
    void selectFirstRowIfNone();
    void showTabMissedWhileBusy(int16_t first, int16_t last);
    bool checkDownloadedFile();
    void onLargeMapConfirmed(Event* event = nullptr);
    void onDeleteConfirmed(Event* event = nullptr);
    void onSearchTextAccepted(Event* event = nullptr);
    void showLocalImage(const std::string& path, float side);

    int32_t mode = 0;
    NetworkingRequest* request = nullptr;
    int32_t requestId = 0;
    std::string action;
    std::vector<SavedGameInfo> uploadedGames;
    std::vector<SavedGameInfo> listedGames;
    bool uploadedStale = true;
    bool listedStale = true;
    bool uploadedComplete = false;
    bool listedComplete = false;
    int32_t uploadLimit = 20;
    int32_t pageSize = 0;
    int32_t maxRows = 100;
    std::string selectedKey;
    SavedGameInfo currentGame;
    SavedGameInfo downloadedGame;
    std::string pendingDeleteKey;
    std::string searchText;
    std::string sortFilter = "downloads";

    // The filter of the "list" in flight, for a failed search.
    std::string requestFilter;
    // The URL the preview image was last asked for.
    std::string previewURL;
    // The text the search window accepted, read when it has closed.
    std::string enteredSearchText;

    ToggleManager* tabs = nullptr;
    std::vector<LabelToggle*> tabButtons;
    List* gameList = nullptr;
    ScrollPane* infoPane = nullptr;
    Layout* infoColumn = nullptr;
    TextField* titleText = nullptr;
    TextField* detailsText = nullptr;
    Sprite* actionRow = nullptr;
    LabelButton* actionButton = nullptr;
    Button* thumbUpButton = nullptr;
    Button* thumbDownButton = nullptr;
    TextField* ratingLabel = nullptr;
    LabelButton* previewButton = nullptr;
    Sprite* previewImage = nullptr;
    Button* refreshButton = nullptr;
    TextField* headerLabel = nullptr;
    DropDown* filterDropDown = nullptr;
    Sprite* statusLayer = nullptr;
    UIComponent* statusPanel = nullptr;
    TextField* statusText = nullptr;
    ProgressBar* progressBar = nullptr;
    InputTextFieldWindow* searchWindow = nullptr;
};
