/*
 * Lets the user pick, create or delete a player profile. A pressed row or a name typed into the
 * native field goes to selectPlayer, and the window hides if the name is accepted. Playing as
 * guest and deleting first ask through keyed alerts, whose replies come back to handleEvent
 * together with the typing events. pendingDelete carries the name from the delete button to the
 * confirmed reply. The rows are rebuilt from the stored players on opening and after a profile is
 * created or deleted.
 */
#include "velmar/profile/GamePlayersWindow.h"

#include <algorithm>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/text/TextFilter.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"
#include "velmar/profile/Profile.h"

namespace {

constexpr char kFont[] = "Arial.ttf";
constexpr int32_t kFontSize = 8;
// The native field is given a font name, while the drawn texts are given a font file.
constexpr char kFieldFont[] = "Arial-BoldMT";
constexpr int32_t kFieldFontSize = 20;
constexpr char kTitleText[] = "Create a new profile";
constexpr char kPromptText[] = "Choose a profile below";
constexpr char kFieldPrompt[] = "Enter new profile name:";
constexpr char kGuestLabel[] = "Guest";
constexpr int32_t kBackgroundColour = 0x999999;
constexpr int32_t kCloseColour = 0x990000;
constexpr int32_t kRowColour = 0x009900;
constexpr int32_t kRowTextColour = 0xFFFFFF;
constexpr int32_t kDeleteColour = 0x990000;
constexpr float kEdge = 10.0f;
constexpr float kCloseSize = 30.0f;
constexpr float kBoxHeight = 40.0f;
constexpr float kRowHeight = 40.0f;
constexpr float kDeleteSize = 30.0f;
constexpr float kTitleFromTop = 50.0f;
constexpr float kPromptBelowTitle = 80.0f;
constexpr float kListAlpha = 0.6f;
// The native field waits here, out of sight, until the window has opened.
constexpr float kParkedY = 10000.0f;

bool blankName(const std::string& text)
{
    // Only spaces count as blank, and an empty text passes as blank too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

GamePlayersWindow::GamePlayersWindow()
{
    className = "GamePlayersWindow";
    // The layout runs from the top down with y growing upwards. On a 480 by 320 screen the window
    // is 460 by 300, the title stands at y 250, the name box at 200, the prompt at 170, and the
    // list is 150 high from y 10.
    const float w = screenMetrics.screenWidth - 2.0f * kEdge;
    const float h = screenMetrics.screenHeight - 2.0f * kEdge;
    setPartColor(kPartBackground, kBackgroundColour, w, h);
    setPartColor(kPartClose, kCloseColour, kCloseSize, kCloseSize);

    titleField = new TextField(kFont, kFontSize);
    titleField->setText(kTitleText);
    titleField->setPosition(kEdge, h - kTitleFromTop, titleField->z);
    addChild(titleField);

    const float boxWidth = w - 2.0f * kEdge;
    nameBox = new Fill(0x000000, boxWidth, kBoxHeight, 1.0f);
    nameBox->setPosition(kEdge, titleField->y - kEdge - kBoxHeight, nameBox->z);
    addChild(nameBox);

    promptField = new TextField(kFont, kFontSize);
    promptField->setText(kPromptText);
    promptField->setPosition(kEdge, titleField->y - kPromptBelowTitle, promptField->z);
    addChild(promptField);

    // Keeps the height from going negative on a screen less than 170 high.
    const float listHeight = std::max(0.0f, promptField->y - 2.0f * kEdge);
    list = new List(0, boxWidth, listHeight);
    list->setPartColorAlpha(kPartBackground, 0x000000, kListAlpha, boxWidth, listHeight);
    list->setPosition(kEdge, promptField->y - kEdge - listHeight, list->z);
    addChild(list);

    // The field is not added as a child, so showing, hiding and deleting the window do not carry
    // over to it: openFinished, closed and the destructor handle it by hand.
    inputField = new InputTextField(1, "", 0.0f, kParkedY, boxWidth, kBoxHeight);
    inputField->setFont(kFieldFont, kFieldFontSize);
    inputField->setStyle(InputTextField::kColourWhite, InputTextField::kColourClear, 0, false);
    inputField->setMaxLength(kMaxNameCharacters);
    inputField->disableInput();

    if (topLayer != nullptr) {
        topLayer->setAlertText(kInvalidNameKey, kInvalidNameText);
        topLayer->setAlertText(kNeedProfileKey, kNeedProfileText);
        topLayer->setAlertText(kGuestKey, kGuestText);
        // Left empty because the message contains the profile's name, which confirmDelete fills in
        // at each showing.
        topLayer->setAlertText(kDeleteKey, std::string());
    }

    const FunctorWrapper listener(this, &GamePlayersWindow::handleEvent);
    textInputDispatcher.addAnyEventListener(listener);
    if (topLayer != nullptr) {
        // Remembers which top layer was listened to, so the destructor unregisters from that same
        // one even if the global has changed; the reference is cleared if that layer dies.
        setObjectReference(&alertSource, topLayer);
        topLayer->addEventListener(TopLayer::kAlertShownEvent, listener);
    }
    updateLayout();
}

GamePlayersWindow::~GamePlayersWindow()
{
    textInputDispatcher.removeListenersOfObject(this);
    if (alertSource != nullptr) {
        alertSource->removeEventListener(TopLayer::kAlertShownEvent,
                                         FunctorWrapper(this, &GamePlayersWindow::handleEvent));
        // An alert still up would call back into a window that is gone.
        for (AlertWindow* alert : alertSource->getAlerts())
            alert->removeListenersOfObject(this);
    }
    setObjectReference(&alertSource, static_cast<TopLayer*>(nullptr));
    delete inputField;
    inputField = nullptr;
}

bool GamePlayersWindow::isShown() const
{
    // A window on its way out counts as not shown, so late typing or alert events do not act on
    // the field again.
    return isOpen() && !isClosing();
}

AlertWindow* GamePlayersWindow::showAlert(const std::string& key, bool withReply)
{
    if (topLayer == nullptr)
        return nullptr;
    // The result may be null, so callers test it before changing the alert's message.
    AlertWindow* alert = topLayer->showKeyedAlert(key, withReply, withReply ? kReplyAlertType : kPlainAlertType);
    if (alert != nullptr) {
        // Once per showing: a second showing of an open alert must not double the replies.
        alert->removeListenersOfObject(this);
        alert->addAnyEventListener(FunctorWrapper(this, &GamePlayersWindow::handleEvent));
    }
    return alert;
}

void GamePlayersWindow::onRowPressed(Event* event)
{
    // dynamic_cast needs a class type to start from, hence the step through EventDispatcher. A
    // null event or a sender that is not a display object ends here.
    auto* row = event != nullptr ? dynamic_cast<DisplayObject*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (row == nullptr)
        return;
    // An empty row name marks the guest row, as createProfileRow sets no name on it. The guest is
    // selected only once the alert is confirmed.
    if (row->name.empty()) {
        showAlert(kGuestKey, true);
        return;
    }
    // A refused name leaves the window open.
    if (selectPlayer(row->name))
        hide(true);
}

void GamePlayersWindow::confirmDelete(Event* event)
{
    auto* row = event != nullptr ? dynamic_cast<DisplayObject*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (row == nullptr || row->name.empty())
        return;
    const std::string playerName = row->name;
    if (AlertWindow* alert = showAlert(kDeleteKey, true))
        alert->setMessageFormat("Are you sure you want to permanently delete the profile: %s?", playerName.c_str());
    // Set after showAlert, so a delete alert that closes during that call can clear only the
    // earlier name, not this one.
    pendingDelete = playerName;
}

void GamePlayersWindow::deletePendingProfile()
{
    if (pendingDelete.empty())
        return;
    // The current player is switched to the guest before its data is deleted, so the game does not
    // carry on under a profile that no longer exists.
    if (pendingDelete == getCurrentPlayerName())
        selectPlayer(std::string());
    deletePlayer(pendingDelete);
    pendingDelete.clear();
    refreshProfiles();
}

ListLabelButton* GamePlayersWindow::createProfileRow(const std::string& playerName, bool isGuest)
{
    auto* row = new ListLabelButton();
    row->setPartColor(kPartBackground, kRowColour, list->width - 2.0f * list->margin, kRowHeight);
    row->setPartText(kPartLabel, playerName, kFont, kFontSize, kRowTextColour);
    // The guest row gets neither a delete button nor a name. The label is only for display; the
    // handlers read the player from the row's name, so a stored player called Guest is still told
    // apart from the guest row.
    if (!isGuest) {
        row->setPartColor(0, kDeleteColour, kDeleteSize, kDeleteSize);
        row->name = playerName;
    }
    return row;
}

void GamePlayersWindow::refreshProfiles()
{
    list->removeAllItems();
    // The old guest row has just left the list, so the pointer is dropped; it stays null when
    // guests are not allowed.
    guestRow = nullptr;
    if (guestAllowed != 0) {
        guestRow = createProfileRow(kGuestLabel, true);
        guestRow->addEventListener(kButtonClick, FunctorWrapper(this, &GamePlayersWindow::onRowPressed));
        list->addItem(guestRow, false);
    }
    for (const std::string& playerName : listPlayers()) {
        ListLabelButton* row = createProfileRow(playerName, false);
        row->addEventListener(kButtonClick, FunctorWrapper(this, &GamePlayersWindow::onRowPressed));
        row->addEventListener(ListLabelButton::kFirstActionEvent, FunctorWrapper(this, &GamePlayersWindow::confirmDelete));
        list->addItem(row, false);
    }
    // One layout after the last row serves the whole list.
    list->updateLayout();
}

void GamePlayersWindow::opened()
{
    Window::opened();
    // Forgets a deletion left unanswered at an earlier opening.
    pendingDelete.clear();
    refreshProfiles();
}

void GamePlayersWindow::openFinished()
{
    Window::openFinished();
    // The field is placed by screen position and does not follow the window, so this waits until
    // the opening movement is over. On a box 440 wide the point taken is 220 from its left edge.
    inputField->setPrompts(titleField->getText(), kFieldPrompt);
    // The field is centred on its x and stands on its y.
    const Vec2 at = nameBox->localToGlobal2D(false, nameBox->width * 0.5f, 0.0f);
    inputField->setPosition(at.x + inputOffsetX, at.y + inputOffsetY);
    inputField->enableInput();
}

void GamePlayersWindow::closed()
{
    Window::closed();
    pendingDelete.clear();
    // The field lies outside the window's children, so it would stay active after the window
    // closed.
    inputField->disableInput();
}

void GamePlayersWindow::onCloseButton(Event*)
{
    // The window closes at once only when a named player is current. Otherwise the user must
    // confirm playing as guest or, where guests are not allowed, is told to choose a profile.
    if (!getCurrentPlayerName().empty())
        hide(true);
    else if (guestAllowed != 0)
        showAlert(kGuestKey, true);
    else
        showAlert(kNeedProfileKey, false);
}

void GamePlayersWindow::onTextEntered(const std::string& entered)
{
    // Touches were turned off when typing began, so they come back first, before the early return
    // for an invalid name.
    setTouchEnabled(true);
    // The limit counts characters rather than bytes, so a letter of several bytes is not cut in
    // half. In the test below selectPlayer comes last because it changes the current player, which
    // must happen only for a name that passed the other checks.
    const std::string text = utf8FirstCharacters(entered, static_cast<size_t>(kMaxNameCharacters));
    // selectPlayer also refuses names that would alias stored keys: that is
    // an invalid name too, not a profile made.
    if (text.empty() || blankName(text) || containsBannedWord(text) || !selectPlayer(text)) {
        showAlert(kInvalidNameKey, false);
        inputField->setText(std::string());
        return;
    }
    refreshProfiles();
    hide(true);
    inputField->setText(std::string());
}

void GamePlayersWindow::handleEvent(Event* event)
{
    if (event == nullptr)
        return;
    // Typing events and alert events share this handler and are told apart by their sender.
    const bool fromTextInput = event->target == static_cast<void*>(&textInputDispatcher);
    // The native field must not take input while an alert is up, so it is disabled when the top
    // layer shows one and enabled again when an alert this window listens to closes.
    if (!fromTextInput && isShown()) {
        if (event->type == kClosedEvent)
            inputField->enableInput();
        else if (event->type == TopLayer::kAlertShownEvent)
            inputField->disableInput();
    }
    // The dispatcher serves every native field: only typing while this
    // window is up names a profile.
    if (fromTextInput && isShown()) {
        // The event kind is checked before the cast, since only a DataEvent carries the typed
        // text.
        if (event->type == kTextEditingEndedEvent && event->isDataEvent()) {
            onTextEntered(static_cast<DataEvent*>(event)->stringValues["text"]);
        } else if (event->type == kTextEditingBeganEvent) {
            // Keeps the rows and buttons from being pressed while a name is being typed;
            // onTextEntered lifts this.
            setTouchEnabled(false);
            inputField->setText(std::string());
        }
    }
    auto* alert = !fromTextInput ? dynamic_cast<AlertWindow*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (alert != nullptr) {
        // Confirming the guest alert selects the empty name, which stands for the guest.
        if (alert->name == kGuestKey && event->type == ConfirmWindow::kConfirmedEvent) {
            selectPlayer(std::string());
            hide(true);
        } else if (alert->name == kDeleteKey) {
            // Closing the alert drops the name, so a deletion goes ahead only if the confirmed
            // event arrives before the closed one.
            if (event->type == kClosedEvent)
                pendingDelete.clear();
            else if (event->type == ConfirmWindow::kConfirmedEvent)
                deletePendingProfile();
        }
    }
    // The base class gets each event that is not null, including those already handled above.
    Window::handleEvent(event);
}
