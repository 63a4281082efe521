/*
 * Lets the player name the current game and save it, either by typing a name or by taking one from
 * the list of saved games. build makes the widgets in the constructor, opened fills them from the
 * session, and openFinished adds a native text field that lives until closed. Typed names arrive
 * as text input events and listed ones as row clicks; both end in setGameName, and the gameName it
 * sets is what SAVE writes. While an alert covers the window, the field's input is off. The
 * listeners on the text input dispatcher, the top layer and the watched alert have to be removed
 * before the window goes.
 */
#include "game/windows/SaveGameWindow.h"

#include <algorithm>

#include "game/progress/SavedGameInfo.h"
#include "game/windows/ConfirmWindowKD.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/TextFilter.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kDesktopClass = 2;
constexpr float kListHeight = 200.0f;
constexpr float kListMargin = 8.0f;
constexpr float kLabelTopOffset = 35.0f;
constexpr float kPanelWidth = ConfirmWindowKD::kPanelWidth;
constexpr float kPanelHeight = ConfirmWindowKD::kPanelHeight;
constexpr float kPanelRight = 30.0f;
constexpr float kPanelBottom = 10.0f;
constexpr float kButtonInset = 8.0f;
constexpr float kFieldHeight = 30.0f;
constexpr float kFieldBelowLabel = 17.0f;
constexpr int32_t kFieldFontSize = 14;
constexpr float kRowHeight = 36.0f;
constexpr int32_t kRowLabelColour = 0x6DA3BE;
constexpr int32_t kRowColour = 0x283542;
constexpr float kRowAlpha = 0.6f;
constexpr float kSlideInFrom = 80.0f;
constexpr float kSlideInSeconds = 0.6f;

constexpr char kFieldFont[] = "Arial";
constexpr char kNamePrompt[] = "Tap here to name this game...";
constexpr char kFieldPrompt[] = "Enter game name...";
constexpr char kInvalidName[] = "You have entered an invalid game name. Please try again.";
constexpr char kNoName[] = "Please specify a name for this game.";
constexpr char kSaveFailed[] = "There was a problem saving your game. Please try again.";
// The store's own key beside the saved games: never a game's name.
constexpr char kReservedName[] = "_lastId";

void showAlertText(const std::string& text)
{
    if (topLayer != nullptr)
        topLayer->showAlert(text, false, -1);
}

bool onlySpaces(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string SaveGameWindow::cutGameName(const std::string& typed)
{
    return utf8FirstCharacters(typed, kMaxNameLength);
}

// The reserved name is matched exactly, including case. An empty name is refused too, because
// onlySpaces is true for empty text, but onKeyboardEvent drops empty text before asking.
bool SaveGameWindow::isRefusedGameName(const std::string& name)
{
    return name == kReservedName || onlySpaces(name) || containsBannedWord(name);
}

SaveGameWindow::SaveGameWindow()
{
    className = "SaveGameWindow";
    modalType = kAlertType;
    build();
}

// Repeats the clean-up of closed for a window deleted while still open; after closed these steps
// find nothing left to do.
SaveGameWindow::~SaveGameWindow()
{
    releaseNameField();
    stopWatchingAlert();
    if (listeningToTopLayer && topLayer != nullptr)
        topLayer->removeEventListener(TopLayer::kAlertShownEvent, FunctorWrapper(this, &SaveGameWindow::onAlertShown));
}

void SaveGameWindow::build()
{
    // Added before the look so that the frame is drawn above them.
    gameList = new List(0, kWidth, kListHeight);
    gameList->margin = kListMargin;
    gameList->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, kWidth, kListHeight);
    addChild(gameList);

    nameLabel = new TextField("smallText");
    nameLabel->hAlignCode = TextField::kAlignCentre;
    nameLabel->width = kWidth;
    addChild(nameLabel);

    panel = new Sprite("ui_panel_bg_dark", 0.0f, 0.0f);
    // Derived from the width the sprite starts with, so it has to come before updateLayout
    // stretches the panel. A width of 40 gives 18, which leaves 4 in the middle to stretch.
    panel->setSliceGridUniform(panel->width * 0.5f - 2.0f);
    addChild(panel);

    saveButton = createChoiceButton("SAVE");
    saveButton->setKey(kKeyEnter, false, false, false);
    saveButton->addEventListener(kButtonClick, FunctorWrapper(this, &SaveGameWindow::onSaveClicked));
    addChild(saveButton);

    // CANCEL is this window's close button.
    cancelButton = createChoiceButton("CANCEL");
    cancelButton->setKey(kKeyEscape, false, false, false);
    cancelButton->addEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
    if (closeButton != nullptr)
        removeChildAndRelease(closeButton);
    // From here on the cancel button is the window's close button. updateLayout puts it inside the
    // panel, so the window's own placing is switched off.
    closeButton = cancelButton;
    addPart(kPartClose, cancelButton);
    placeCloseButton = false;

    title->alpha = 0.0f;
    setupGameWindow(this, false, kWidth, kHeight);
    // setupGameWindow has put the frame above the earlier children, so these three move to the end
    // of the child order. The panel goes first, or it would cover its buttons.
    setChildIndex(panel, getNumChildren() - 1);
    setChildIndex(saveButton, getNumChildren() - 1);
    setChildIndex(cancelButton, getNumChildren() - 1);
    updateLayout();
}

void SaveGameWindow::updateLayout()
{
    Window::updateLayout();
    if (panel == nullptr)
        return;
    gameList->setPosition(0.0f, 0.0f, gameList->z);
    nameLabel->width = width;
    nameLabel->setPosition(0.0f, height - kLabelTopOffset, nameLabel->z);
    panel->width = kPanelWidth;
    panel->height = kPanelHeight;
    appendDimensionsInvalidated(panel);
    panel->setPosition(width - kPanelRight - kPanelWidth, kPanelBottom, panel->z);
    saveButton->setPosition(panel->x + kButtonInset, panel->y + kButtonInset, saveButton->z);
    cancelButton->setPosition(panel->x + kPanelWidth - kButtonInset - cancelButton->width,
                              panel->y + kPanelHeight - kButtonInset - cancelButton->height, cancelButton->z);
}

// The name label also shows on the desktop class: the native field of the
// Linux stand-in takes the keys but draws nothing, so the label is the only
// place the name can be seen.
void SaveGameWindow::setTouchesTaken(bool on)
{
    // With touches off, a tap can't pick a row or save halfway through typing a name. cancelButton
    // is left alone, so the window can still be closed.
    gameList->setTouchEnabled(on);
    saveButton->setTouchEnabled(on);
    nameLabel->alpha = on ? 1.0f : 0.0f;
    appendCumulativeInvalidated(nameLabel);
}

void SaveGameWindow::opened()
{
    Window::opened();
    setTouchesTaken(true);
    // Proposes the name of the game being played. If there is none, the prompt below goes into the
    // label alone and gameName stays empty, so SAVE still asks for a name.
    setGameName(currentSaveInfo.name);
    if (nameLabel->getText().empty())
        nameLabel->setText(kNamePrompt);
    if (deviceClass == kDesktopClass && nameField != nullptr)
        nameField->setText(kFieldPrompt);
    fillGameList();
    gameList->scrollToY(kSlideInFrom, 0.0f);
    gameList->scrollToY(0.0f, kSlideInSeconds);
}

// The native field is positioned from the label's place on the screen, so it is made once the
// opening has finished rather than in build. A repeated call returns at the field check, which
// keeps the text input listener from being added twice.
void SaveGameWindow::openFinished()
{
    Window::openFinished();
    gameList->updateClipRect();
    if (nameField != nullptr)
        return;
    nameField = new InputTextField(1, "", 0.0f, 0.0f, nameLabel->width, kFieldHeight);
    nameField->setFont(kFieldFont, kFieldFontSize);
    nameField->setStyle(InputTextField::kColourWhite, InputTextField::kColourClear, 0, false);
    nameField->setMaxLength(static_cast<int32_t>(kMaxNameLength));
    if (deviceClass == kDesktopClass)
        nameField->setText(gameName.empty() ? std::string(kFieldPrompt) : gameName);
    textInputDispatcher.addAnyEventListener(FunctorWrapper(this, &SaveGameWindow::onKeyboardEvent));
    if (topLayer != nullptr && !listeningToTopLayer) {
        topLayer->addEventListener(TopLayer::kAlertShownEvent, FunctorWrapper(this, &SaveGameWindow::onAlertShown));
        listeningToTopLayer = true;
    }
    placeNameField();
}

void SaveGameWindow::onScreenResize(Event* event)
{
    // The base class goes first, since placeNameField reads the label's new position. The field is
    // not a child of the window and has to be moved separately.
    Window::onScreenResize(event);
    if (nameField == nullptr)
        return;
    nameField->setFont(kFieldFont, kFieldFontSize);
    placeNameField();
}

void SaveGameWindow::placeNameField()
{
    if (nameField == nullptr)
        return;
    // Measured from the label's horizontal middle: a label 400 wide gives a local x of 200. The
    // field then goes 17 units lower.
    const Vec2 at = nameLabel->localToGlobal2D(false, nameLabel->width * 0.5f, 0.0f);
    nameField->setPosition(at.x, at.y - kFieldBelowLabel);
}

void SaveGameWindow::closed()
{
    Window::closed();
    // The window may close in the middle of typing. Once releaseNameField has removed the
    // listener, the editing-ended event can't restore the list, SAVE and the label, so it is done
    // here.
    setTouchesTaken(true);
    releaseNameField();
    stopWatchingAlert();
    if (listeningToTopLayer && topLayer != nullptr)
        topLayer->removeEventListener(TopLayer::kAlertShownEvent, FunctorWrapper(this, &SaveGameWindow::onAlertShown));
    listeningToTopLayer = false;
}

void SaveGameWindow::releaseNameField()
{
    if (nameField == nullptr)
        return;
    // The listeners go first, so that an event raised while the field is being deleted can't reach
    // this window.
    textInputDispatcher.removeListenersOfObject(this);
    delete nameField;
    nameField = nullptr;
}

// Rebuilds the list from nothing, so it can run again after a deletion. A negative mode leaves the
// list empty.
void SaveGameWindow::fillGameList()
{
    gameList->removeAllItems();
    const int32_t mode = gameState.gameMode;
    if (mode < 0)
        return;
    const float rowWidth = gameList->width - 2.0f * kListMargin;
    for (const SavedGameInfo& info : savedGameList()) {
        if (info.mode != mode)
            continue;
        auto* row = new ListLabelButton();
        // The id travels in the row's name and the visible name in its label: onDeleteRequested
        // reads the first, onGameRowClicked the second.
        row->name = info.id;
        row->labelOffsetX = 5.0f;
        row->clickSound = "button_click.wav";
        row->setPartColorAlpha(kPartBackground, kRowColour, kRowAlpha, rowWidth, kRowHeight);
        row->setPartText(kPartLabel, info.name, "smallText", 0, kRowLabelColour);
        row->addEventListener(kButtonClick, FunctorWrapper(this, &SaveGameWindow::onGameRowClicked));
        gameList->addItem(row, false);
    }
    gameList->updateLayout();
}

// gameName is the value that gets saved; the label and the desktop field are copies for display.
// Nothing is checked here, so typed text has to be tested before the call.
void SaveGameWindow::setGameName(const std::string& name)
{
    gameName = name;
    nameLabel->setText(name);
    if (deviceClass == kDesktopClass && nameField != nullptr)
        nameField->setText(name);
}

// If the current save is stored as "Base" and gameName is "Base 2", currentSaveId is cleared
// before saveGame runs; if gameName is still "Base", the id is kept.
bool SaveGameWindow::saveCurrentGame()
{
    // Another name makes another saved game; the same name overwrites this one.
    if (!currentSaveId.empty() && getSavedGameName(currentSaveId) != gameName)
        currentSaveId.clear();
    return saveGame(gameName);
}

// Each early return leaves the window open with its name kept, so the player can try again.
// kSavedEvent goes out after a successful save and before hide, so listeners hear of the save
// first.
void SaveGameWindow::onSaveClicked(Event*)
{
    if (!canSaveGame(true))
        return;
    if (gameName.empty()) {
        showAlertText(kNoName);
        return;
    }
    if (!saveCurrentGame()) {
        showAlertText(kSaveFailed);
        return;
    }
    dispatchEvent(kSavedEvent);
    hide(true);
}

void SaveGameWindow::onGameRowClicked(Event* event)
{
    // event->target is a void pointer made from an EventDispatcher, so it has to be cast back to
    // that type before dynamic_cast can look for the row.
    auto* row = event != nullptr ? dynamic_cast<LabelButton*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (row != nullptr)
        setGameName(row->getLabel());
}

void SaveGameWindow::onDeleteRequested(Event* event)
{
    auto* row = event != nullptr ? dynamic_cast<DisplayObject*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (row == nullptr || topLayer == nullptr)
        return;
    // The id is copied because the answer comes later, in onDeleteConfirmed, which gets no row to
    // read it from.
    deleteCandidate = row->name;
    topLayer->showConfirm("Are you sure you want to permanently delete the game: " + getSavedGameName(deleteCandidate) +
                              "?",
                          FunctorWrapper(this, &SaveGameWindow::onDeleteConfirmed), -1);
}

// The candidate is cleared last, since deleteSavedGame needs it; a second confirmation then does
// nothing.
void SaveGameWindow::onDeleteConfirmed(Event*)
{
    if (deleteCandidate.empty())
        return;
    deleteSavedGame(deleteCandidate);
    fillGameList();
    deleteCandidate.clear();
}

// Turns the field's input off while an alert is open and waits for that alert to close. One alert
// is watched at a time, so the earlier listener is removed before the new one is set.
void SaveGameWindow::onAlertShown(Event*)
{
    Window* top = Window::topOpenWindowOf(topLayer);
    if (top == nullptr)
        return;
    if (nameField != nullptr)
        nameField->disableInput();
    stopWatchingAlert();
    setObjectReference(&watchedAlert, top);
    top->addEventListener(kClosedEvent, FunctorWrapper(this, &SaveGameWindow::onAlertClosed));
}

void SaveGameWindow::onAlertClosed(Event*)
{
    stopWatchingAlert();
    // An alert that opened under the closing one still covers the field.
    if (Window::topOpenWindowOf(topLayer) != nullptr) {
        // If alert B opened over alert A, the watch moved to B. When B closes, A is on top and is
        // watched in turn, so the field's input stays off until A closes too.
        onAlertShown();
        return;
    }
    if (nameField != nullptr && isOpen())
        nameField->enableInput();
}

void SaveGameWindow::stopWatchingAlert()
{
    // The listener has to come off while the reference still points at the alert. With nothing
    // watched this does nothing, so callers need no check.
    if (watchedAlert != nullptr)
        watchedAlert->removeEventListener(kClosedEvent, FunctorWrapper(this, &SaveGameWindow::onAlertClosed));
    setObjectReference(&watchedAlert, static_cast<Window*>(nullptr));
}

void SaveGameWindow::onKeyboardEvent(Event* event)
{
    if (nameField == nullptr || event == nullptr ||
        event->target != static_cast<void*>(static_cast<EventDispatcher*>(&textInputDispatcher)))
        return;
    if (event->type == kTextEditingBeganEvent) {
        setTouchesTaken(false);
        // Emptied so that the prompt or an earlier name doesn't become part of the typed text.
        nameField->setText("");
        return;
    }
    if (event->type != kTextEditingEndedEvent)
        return;
    // Placed before the returns below, so the list and SAVE work again however the typing ended.
    setTouchesTaken(true);
    auto* data = dynamic_cast<DataEvent*>(event);
    std::string typed;
    // Without a DataEvent or a "text" value, typed stays empty and the earlier gameName is kept.
    if (data != nullptr) {
        const auto found = data->stringValues.find("text");
        if (found != data->stringValues.end())
            typed = found->second;
    }
    // Cut before the check, so the test sees the name as it would be stored: a banned word beyond
    // the limit doesn't count.
    typed = cutGameName(typed);
    if (typed.empty())
        return;
    if (isRefusedGameName(typed)) {
        showAlertText(kInvalidName);
        nameField->setText("");
        return;
    }
    // Cleared first: on the desktop the field itself shows the name.
    nameField->setText("");
    setGameName(typed);
}
