/*
 * Builds and redraws one row of the map vote. A refresh reads the player and the player's record,
 * rewrites the label and mineral icon, and then compares the proposed image address with the last
 * one seen to clear, fetch or reuse the preview. A fetch is tracked by its request id alone and
 * ends in the loaded or failed handler, both of which let go of it through forgetRequest. The row
 * only creates its buttons; MapVoteScreen attaches the click listeners.
 */
#include "game/app/MapVoteItem.h"

#include <cstring>

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "game/progress/SharedGameRecord.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {
constexpr float kInset = 5.0f;
constexpr float kLabelX = 53.0f;
constexpr float kLabelWidth = 220.0f;
constexpr float kDisabledAlpha = 0.3f;

template <size_t N>
std::string fieldText(const char (&field)[N])
{
    // A field filled to its last byte has no terminator, so the read is bounded by the array size:
    // four letters in a char[4] give a string of four.
    return std::string(field, strnlen(field, N));
}

// "scheme://host[:port]" of an address, empty when it has none.
std::string originOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return std::string();
    // The search starts after the separator, or its own slashes would match. With the separator at
    // 4 it starts at 7; a slash found right there means an empty host, and the length test below
    // returns an empty string.
    const size_t path = url.find('/', scheme + 3);
    std::string origin = url.substr(0, path);
    return origin.size() > scheme + 3 ? origin : std::string();
}
} // namespace

MapVoteItem::MapVoteItem(int32_t playerNumber, bool local)
    : playerNumber(playerNumber), local(local), rowHeight(local ? kLocalHeight : kOtherHeight)
{
    className = "MapVoteItem";
    name = std::to_string(playerNumber);
    width = kWidth;
    height = rowHeight;

    background = new Fill(0x000000, kWidth, rowHeight, 0.5f);
    addChild(background);
    preview = new Fill(0x000000, kPreviewSize, kPreviewSize, 1.0f);
    // y grows upwards, so this leaves 5 units above the 40-unit preview: y is 20 in a row of 65
    // and 5 in a row of 50.
    preview->setPosition(kInset, rowHeight - 45.0f, 0.0f);
    addChild(preview);

    label = new TextField("tinyText");
    label->wordWrap = true;
    label->width = kLabelWidth;
    label->setPosition(kLabelX, 0.0f, 0.0f);
    addChild(label);

    if (local) {
        mapButton = makeButton("MAP");
        loadButton = makeButton("LOAD");
        loadButton->setPosition(loadButton->x, mapButton->y + mapButton->height + 5.0f, 0.0f);
    } else {
        agreeButton = makeButton("AGREE");
    }
}

MapVoteItem::~MapVoteItem()
{
    // Set before the request is dropped, so that a handler reached during the cancel returns at
    // once.
    releasing = true;
    forgetRequest(true);
}

LabelButton* MapVoteItem::makeButton(const std::string& text)
{
    LabelButton* button = createWindowButton(text, "ui_button", 2.0f, 4.0f);
    // MapVoteScreen::onVoteItemClicked finds the proposal to copy through this value.
    button->value = playerNumber;
    button->setPosition(kWidth - button->width - kInset, kInset, 0.0f);
    addChild(button);
    return button;
}

bool MapVoteItem::isReady()
{
    return hasPlayerValue(playerNumber, "map");
}

bool MapVoteItem::isAllowedPreviewAddress(const std::string& url)
{
    const std::string server = originOf(sharingServerAddress());
    if (server.empty() || url.size() <= server.size() + 1)
        return false;
    // The slash test matters as much as the prefix: a longer host name that merely begins with the
    // server's has another character at this position and is refused. The size check above keeps
    // the index in range and demands something after the slash.
    return url.compare(0, server.size(), server) == 0 && url[server.size()] == '/';
}

std::string MapVoteItem::previewFileName() const
{
    return "gamePreview" + std::to_string(playerNumber) + ".png";
}

void MapVoteItem::refresh()
{
    IGameNetwork* network = currentGameNetwork;
    GNPlayer* player = network ? network->getPlayerByNumber(playerNumber, true) : nullptr;
    PlayerRecord* record = getPlayerRecord(playerNumber);
    if (!player || !record)
        return;

    // A new icon may be created below, so without this step each refresh would add another one to
    // the row.
    if (mineralIcon) {
        mineralIcon->release(1);
        mineralIcon = nullptr;
    }
    // A named map wins over the terrain type's name. Type 0 is a real choice; only a negative one
    // counts as none.
    std::string mapText = fieldText(record->pendingMapName);
    const int32_t terrain = record->chosenTerrainType;
    if (mapText.empty() && terrain >= 0)
        mapText = getTerrainTypeName(terrain);
    if (mapText.empty()) {
        mapText = "No Preference";
    } else if (terrain >= 0) {
        // The spaces leave room for the icon, which sits at the label's left edge.
        mapText = "     " + mapText;
        const std::string mineral = getRareMineralForTerrainType(terrain);
        GameCurrency* currency = mineral.empty() ? nullptr : getCurrency(mineral);
        if (currency) {
            mineralIcon = new Sprite(currency->iconFrame, 0.0f, 0.0f);
            mineralIcon->setPosition(label->x - 1.0f, rowHeight - 30.0f, 0.0f);
            addChild(mineralIcon);
        }
    }

    std::string text = local ? "You" : player->name;
    if (record->present && gameState.fixedCharacterLevel < 1)
        text += " - L." + std::to_string(record->characterLevel);
    text += "\n" + mapText;
    const bool ready = isReady();
    if (ready)
        text += "\nReady!";
    label->setColor(ready ? kReadyColor : kLabelColor);
    label->setText(text);
    // The height depends on the text just set, so this must follow setText. It pins the top of the
    // text near the row's top: 30 units of text in a row of 50 give y = 21.
    label->setPosition(label->x, rowHeight - label->getTextHeight() + 1.0f, 0.0f);

    const std::string image = fieldText(record->pendingMapImage);
    if (image.empty()) {
        forgetRequest(true);
        loadedImageUrl.clear();
        imageLoaded = false;
        showPlainPreview();
    } else if (image != loadedImageUrl) {
        forgetRequest(true);
        // Remembered before the address is checked, so a refused or failed address is not tried
        // again at the next refresh, only after the record names a different one.
        loadedImageUrl = image;
        imageLoaded = false;
        showPlainPreview();
        // A peer's address is fetched only from the sharing server, and not for ever.
        if (isAllowedPreviewAddress(image)) {
            INetworking* networking = getNetworking();
            NetworkingRequest* request = networking->createRequest(image);
            requestId = request->requestId;
            request->responseKind = NetworkingRequest::kResponseBinary;
            request->timeout = kPreviewTimeoutSeconds;
            request->savePath = previewFileName();
            request->addEventListener(NetworkingRequest::kFinishedEvent,
                                      FunctorWrapper(this, &MapVoteItem::onPreviewLoaded));
            request->addEventListener(NetworkingRequest::kFailedEvent,
                                      FunctorWrapper(this, &MapVoteItem::onPreviewFailed));
        }
    } else {
        // Same address as before: the null event puts the texture back if it had arrived, and does
        // nothing while the download is still running or after it failed.
        onPreviewLoaded(nullptr);
    }

    // Tests the local player, not this row's, so READY locks the buttons of the other rows too.
    if (hasPlayerValue(getNetworkLocalPlayerNumber(), "map"))
        setButtonsEnabled(false);
}

void MapVoteItem::onPreviewLoaded(Event* event)
{
    if (releasing || (!event && !imageLoaded))
        return;
    imageLoaded = true;
    // The file name depends only on the player number, so a new map reuses it and the texture has
    // to be read again.
    reloadTexture(previewFileName());
    preview->setUntextured(false);
    preview->setTexture(previewFileName(), kPreviewSize, kPreviewSize);
    preview->setColor(0xffffff, 1.0f);
    forgetRequest(false);
}

void MapVoteItem::onPreviewFailed(Event*)
{
    if (releasing)
        return;
    showPlainPreview();
    forgetRequest(false);
}

void MapVoteItem::showPlainPreview()
{
    preview->setUntextured(true);
    preview->setColor(0x000000, 1.0f);
}

NetworkingRequest* MapVoteItem::getPendingRequest() const
{
    return requestId != 0 ? getNetworking()->getRequest(requestId) : nullptr;
}

void MapVoteItem::forgetRequest(bool cancel)
{
    NetworkingRequest* request = getPendingRequest();
    const int32_t id = requestId;
    // Cleared before the cancel, so a nested call finds nothing pending. The listeners go first
    // for the same reason: the cancel must not call back into this row.
    requestId = 0;
    if (!request)
        return;
    request->removeListenersOfObject(this);
    // The service releases the request itself once it is over.
    if (cancel && !request->isDone())
        getNetworking()->cancelRequest(id);
}

void MapVoteItem::setButtonsEnabled(bool on)
{
    for (LabelButton* button : {mapButton, loadButton, agreeButton}) {
        if (!button)
            continue;
        button->setEnabled(on);
        button->setTouchEnabled(on);
        button->alpha = on ? 1.0f : kDisabledAlpha;
    }
}
