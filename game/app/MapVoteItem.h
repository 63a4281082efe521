#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/scene/Sprite.h"

class Event;
class LabelButton;
class NetworkingRequest;
class TextField;

// One player's row on the map vote, named by the player number: the preview
// of the proposed map, who and what was proposed, and the row's buttons
// (MAP and LOAD on the local row, AGREE on the others).
class MapVoteItem : public Sprite {
public:
    static constexpr float kWidth = 320.0f;
    static constexpr float kLocalHeight = 65.0f;
    static constexpr float kOtherHeight = 50.0f;
    static constexpr float kPreviewSize = 40.0f;
    static constexpr int32_t kLabelColor = 0xffffff;
    static constexpr int32_t kReadyColor = 0xffcc33;
    // A preview that has not arrived by then is given up.
    static constexpr int32_t kPreviewTimeoutSeconds = 20;

    MapVoteItem(int32_t playerNumber, bool local);
    ~MapVoteItem() override;

    // ---- virtual operations, in slot order ----
    virtual bool isReady();
    virtual void refresh();
    virtual void onPreviewLoaded(Event* event = nullptr);
    virtual void onPreviewFailed(Event* event = nullptr);

    // Whether a preview address may be fetched: only from the sharing server.
    static bool isAllowedPreviewAddress(const std::string& url);
    // "gamePreview" + player number + ".png".
    std::string previewFileName() const;

    int32_t getPlayerNumber() const { return playerNumber; }
    bool isLocal() const { return local; }
    float getRowHeight() const { return rowHeight; }
    TextField* getLabel() const { return label; }
    Sprite* getPreview() const { return preview; }
    Sprite* getMineralIcon() const { return mineralIcon; }
    LabelButton* getMapButton() const { return mapButton; }
    LabelButton* getLoadButton() const { return loadButton; }
    LabelButton* getAgreeButton() const { return agreeButton; }
    // Null once the request is over or forgotten.
    NetworkingRequest* getPendingRequest() const;
    bool isImageLoaded() const { return imageLoaded; }

private:
    LabelButton* makeButton(const std::string& text);
    void showPlainPreview();
    void forgetRequest(bool cancel);
    void setButtonsEnabled(bool on);

    int32_t playerNumber;
    bool local;
    float rowHeight;
    Sprite* background = nullptr;
    Sprite* preview = nullptr;
    TextField* label = nullptr;
    Sprite* mineralIcon = nullptr;
    LabelButton* mapButton = nullptr;
    LabelButton* loadButton = nullptr;
    LabelButton* agreeButton = nullptr;
    std::string loadedImageUrl;
    bool imageLoaded = false;
    // The service owns the request; 0 when none is pending.
    int32_t requestId = 0;
    bool releasing = false;
};
