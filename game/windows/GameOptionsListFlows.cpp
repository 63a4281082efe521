// The flows the options list's action and mapping rows start: input
// capture, the cloud transfers, the troubleshooting pages, restoring
// purchases and erasing all data.
#include "game/windows/GameOptionsList.h"

#include <iterator>
#include <set>

#include "game/app/Application.h"
#include "game/app/GameInputActions.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IStore.h"

namespace {

// Seconds, counted down by frameSeconds in updateInputCapture. It keeps the press that clicked a
// mapping row, or that ended a capture, from being read as the next input at once.
constexpr float kCaptureCooldown = 0.4f;
constexpr float kPromptAlpha = 0.8f;
constexpr float kPromptFadeSeconds = 0.5f;
constexpr int32_t kPromptEasing = 5;
constexpr int32_t kPromptTextSize = 10;
constexpr float kPromptLineSpacing = 4.0f;
// Indexed by directionIndex, so this order must stay that of the slots in an action's
// directionalKeys.
constexpr const char* kDirectionNames[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
// Used where the list has no troubleshooting row to point at, and whenever an upload is refused at
// its start; otherwise the shorter text below does.
constexpr char kLongAccessText[] =
    "There was a problem accessing iCloud. Please make sure Documents and Data in your device's iCloud settings is "
    "set to On, restart your device, and try again.";
constexpr char kShortAccessText[] = "There was a problem accessing iCloud. Use the Troubleshooting button for more help.";

TopLayer* top()
{
    return getTopLayer();
}

// Without a top layer the message is dropped silently, so callers can't count on the player having
// seen it.
void alert(const std::string& text)
{
    if (TopLayer* layer = top())
        layer->showAlert(text, false, -1);
}

bool controllerAtZero()
{
    return currentGamePad && currentGamePad->isConnected(0);
}

// The cause of a cloud that can't take a transfer; empty when it could.
std::string cloudRefusal(const ICloud& cloud, const std::string& notReadyText)
{
    // The first failing condition decides the sentence, so the order matters: an unavailable cloud
    // is reported as such even when it is also unsupported or has no document.
    if (!cloud.isAvailable())
        return cloud.getSentenceName() + " could not be accessed from this device.";
    if (!cloud.supported)
        return cloud.getSentenceName() + " is not enabled.";
    if (!cloud.documentReady)
        return notReadyText;
    return std::string();
}

// The most recently pressed of the held codes; seen records when each was
// first held (codes no longer held leave it).
// A spent code (one already stored) is passed over until it is let go, so
// one press stores one input.
int32_t newestHeld(std::map<int32_t, int64_t>& seen, std::set<int32_t>& spent, const std::vector<int32_t>& held,
                   int64_t frame)
{
    std::map<int32_t, int64_t> now;
    // Rebuilding the record from the held codes alone makes a released code lose its frame, so
    // pressing it again counts as a new press. With 5 held since frame 10 and 9 first seen at
    // frame 12, the record becomes {5: 10, 9: 12} and 9 is the newest.
    for (int32_t code : held) {
        auto before = seen.find(code);
        now[code] = before == seen.end() ? frame : before->second;
    }
    seen = std::move(now);
    // Must follow the replacement of seen: a spent code is freed exactly when it is missing from
    // the current frame's held codes.
    for (auto it = spent.begin(); it != spent.end();)
        it = seen.count(*it) ? std::next(it) : spent.erase(it);
    int32_t newest = -1;
    int64_t newestFrame = -1;
    // The map runs in ascending code order and the comparison accepts equality, so of two codes
    // first held in the same frame the higher one wins. If every held code is spent the result
    // stays -1.
    for (const auto& [code, since] : seen)
        if (!spent.count(code) && since >= newestFrame) {
            newest = code;
            newestFrame = since;
        }
    return newest;
}

}  // namespace

// ---- input capture ----------------------------------------------------------

void GameOptionsList::startInputCapture(Event* event)
{
    // Applies to row clicks and to the follow-up call from setInputMapping alike. The follow-up
    // passes because updateInputCapture only stores an input once the cooldown has run out.
    if (inputCooldown > 0.0f)
        return;
    const bool keyboard = keyboardAvailable;
    const bool padReported = currentGamePad && currentGamePad->isConnected(-1);
    // Only this combination gets a message. With no keyboard and no pad reported at all, the last
    // branches below end the capture silently.
    if (padReported && !keyboard && !controllerAtZero()) {
        alert("You must connect a supported controller first!");
        return;
    }
    // The clicked control's name is the action's name. A call without an event keeps the current
    // action and doesn't restart the cooldown, so the next direction can be pressed immediately.
    if (event && event->target) {
        capturingAction = static_cast<EventDispatcher*>(event->target)->name;
        inputCooldown = kCaptureCooldown;
    }
    if (capturingAction.empty() || !hasInputAction(capturingAction))
        return;
    const InputAction& action = getInputAction(capturingAction);
    const std::string current = inputMappingText(capturingAction);
    const std::string tail = " to change the input for " + capturingAction + " (currently " + current + ")";
    std::string prompt;
    // The directional cases come first because they change how many inputs are asked for: with a
    // pad at zero a single prompt covers the action, while the keyboard alone is asked for four
    // keys in turn.
    if (keyboard && action.hasDirectional && controllerAtZero()) {
        prompt = "Move an analog stick or D-Pad" + tail;
    } else if (keyboard && action.hasDirectional) {
        // Starting from -1, the first prompt is index 0, "UP"; each stored key leads back here for
        // 1, 2 and 3. Stepping past 3 wraps to 0.
        ++directionIndex;
        if (directionIndex < 0 || directionIndex > 3)
            directionIndex = 0;
        prompt = std::string("Press the ") + kDirectionNames[directionIndex] + " key" + tail;
    } else if (keyboard && controllerAtZero()) {
        prompt = "Press any key or button" + tail;
    } else if (keyboard) {
        prompt = "Press any key" + tail;
    } else if (!controllerAtZero()) {
        // Neither a keyboard nor a pad at zero can answer, so the action is forgotten; otherwise
        // updateInputCapture would go on treating a capture as running.
        capturingAction.clear();
        return;
    } else {
        prompt = "Press any button" + tail;
    }

    TopLayer* layer = top();
    // The window survives from one direction to the next and only its text changes;
    // closeCapturePrompt is what ends its life.
    if (!capturePrompt) {
        capturePrompt = new Window();
        capturePrompt->name = "inputCapturePrompt";
        if (layer)
            layer->addWindow(capturePrompt);
    }
    Window* window = capturePrompt;
    window->capturesKeys = true;
    const float screenW = screenMetrics.screenWidth;
    const float screenH = screenMetrics.screenHeight;
    window->setPartColorAlpha(kPartBackground, 0x000000, 1.0f, screenW, screenH);
    window->setPartText(kPartLabel, prompt, defaultFont, kPromptTextSize, 0xFFFFFF);
    if (TextField* title = window->getTitle()) {
        title->wordWrap = true;
        title->lineSpacing = kPromptLineSpacing;
        // Leaves a tenth of the screen free on each side once centred: on a screen 1000 wide the
        // title is 800 wide and starts at 100.
        title->width = screenW * 0.8f;
        title->hAlignCode = TextField::kAlignCentre;
        title->setText(prompt);
    }
    window->setSize(screenW, screenH);
    window->updateLayout();
    if (TextField* title = window->getTitle())
        title->setPosition((screenW - title->width) / 2.0f, (screenH - title->getTextHeight()) / 2.0f, 0.0f);
    if (Button* close = window->getCloseButton())
        close->setTouchEnabled(false);
    // Only a newly opened prompt fades in. Alpha is zeroed before the tween starts, and a prompt
    // already open for an earlier direction keeps its alpha.
    if (!window->isOpen()) {
        window->show(false, Window::kConfirmType);
        window->alpha = 0.0f;
        tweenAlpha(window, kPromptEasing, &window->alpha, true, kPromptFadeSeconds, kPromptAlpha, 0.0f);
    }
}

int32_t GameOptionsList::setInputMapping(int32_t key, int32_t button)
{
    if (capturingAction.empty())
        return 0;
    // The key is probably still down when the next direction is asked, and that step has no
    // cooldown. Marking it spent stops one long press from filling several directions.
    if (key != -1)
        spentKeys.insert(key);
    if (button != -1)
        spentButtons.insert(button);
    if (hasInputAction(capturingAction)) {
        InputAction& action = getInputAction(capturingAction);
        if (key != -1) {
            // A directional action takes the key into the slot of the direction being asked and
            // leaves its single key alone. With no direction being asked, the key isn't stored.
            if (action.hasDirectional) {
                if (directionIndex >= 0 && directionIndex <= 3)
                    action.directionalKeys[directionIndex] = key;
            } else {
                action.key = key;
            }
        }
        if (button != -1)
            action.gamepadButton = button;
    }
    if (auto row = inputMappingButtons.find(capturingAction); row != inputMappingButtons.end() && row->second) {
        row->second->setLabel(inputMappingText(capturingAction));
        row->second->updateLayout();
    }
    changed = true;
    if (capturePrompt) {
        // Indices 0 to 2 still have a direction to follow; 3 was the last. Returning here keeps
        // the action captured and holds back the change event, so listeners hear once, after the
        // fourth key, rather than between directions.
        if (key != -1 && directionIndex >= 0 && directionIndex <= 2) {
            startInputCapture();
            return 1;
        }
        directionIndex = -1;
        closeCapturePrompt();
    }
    inputCooldown = kCaptureCooldown;
    // Cleared before the dispatch, so a listener already finds the capture over and may start
    // another without its action being wiped afterwards.
    capturingAction.clear();
    inputMappingDispatcher().dispatchEvent(kInputMappingChangedEvent);
    return 1;
}

// Directions stored before the cancel keep their new keys, since nothing is rolled back, and no
// change event is dispatched.
void GameOptionsList::cancelInputCapture()
{
    directionIndex = -1;
    closeCapturePrompt();
    inputCooldown = kCaptureCooldown;
    capturingAction.clear();
}

void GameOptionsList::closeCapturePrompt()
{
    if (!capturePrompt)
        return;
    // The member is cleared before hiding, so code reached through hide finds no prompt and a
    // later capture builds a fresh window.
    Window* prompt = capturePrompt;
    capturePrompt = nullptr;
    prompt->hide(false);
    Layer2D* layer = prompt->layer;
    // A prompt created while there was no top layer was never added to one, so it has to be
    // released directly.
    if (layer) {
        layer->removeAndReleaseWindow(prompt);
        layer->updateBackdrop();
    } else {
        prompt->release(1);
    }
}

void GameOptionsList::updateInputCapture(Event*)
{
    // Runs down whether or not a capture is active, and may go far below zero; tests therefore ask
    // for greater than zero, not for equality.
    inputCooldown -= frameSeconds;
    ++captureFrame;
    std::vector<int32_t> keys;
    if (keyboardAvailable)
        for (int32_t code = kKeyUndefined + 1; code < kKeyCodeCount; ++code)
            if (keyStateTable[code].held)
                keys.push_back(code);
    std::vector<int32_t> buttons;
    if (controllerAtZero())
        for (int32_t code = 0; code < kGamepadButtonCount; ++code)
            if (currentGamePad->isButtonDown(0, code))
                buttons.push_back(code);
    // Both records are updated before the early return, even while nothing is captured. Skipping
    // idle frames would lose the order of presses and keep released codes marked as spent.
    const int32_t key = newestHeld(keyHeldSince, spentKeys, keys, captureFrame);
    const int32_t button = newestHeld(buttonHeldSince, spentButtons, buttons, captureFrame);
    if (capturingAction.empty() || inputCooldown > 0.0f)
        return;
    if (key != -1) {
        // Escape leaves the capture: it can't be bound from here.
        if (key == kKeyEscape) {
            cancelInputCapture();
            return;
        }
        // No direction is asked while the pad's prompt of a directional action shows.
        const bool padPrompt = getInputAction(capturingAction).hasDirectional && controllerAtZero();
        if (!padPrompt)
            setInputMapping(key, -1);
    }
    // Tested again because the key handled above may have just ended the capture, which clears the
    // action and restarts the cooldown. A key and a button pressed together thus store only the
    // key.
    if (!capturingAction.empty() && inputCooldown <= 0.0f && button != -1)
        setInputMapping(-1, button);
}

// ---- cloud --------------------------------------------------------------------

void GameOptionsList::confirmUpload()
{
    ICloud* cloud = currentCloud;
    if (!cloud)
        return;
    // Comes before the refusal check, which reads the cloud's state as initialization leaves it.
    cloud->initialize();
    // The short text sends the player to the Troubleshooting button, so it is chosen only when
    // this list has that row.
    const std::string refusal = cloudRefusal(*cloud, troubleshootingRow ? kShortAccessText : kLongAccessText);
    if (!refusal.empty()) {
        alert(refusal);
        return;
    }
    TopLayer* layer = top();
    if (!layer)
        return;
    layer->setAlertText("temp", "This will upload your local data to " + cloud->getName() +
                                    ", overwriting what is currently there. Are you sure you want to do this?");
    layer->showKeyedConfirm("temp", FunctorWrapper(this, &GameOptionsList::uploadToCloud), -1);
}

void GameOptionsList::uploadToCloud(Event*)
{
    ICloud* cloud = currentCloud;
    if (!cloud)
        return;
    // Both listeners and the flag are set before the upload starts, because the answer can arrive
    // inside upload() itself.
    cloud->addEventListener(ICloud::kUploadFailedEvent, FunctorWrapper(this, &GameOptionsList::onCloudUploadFailed));
    cloud->addEventListener(ICloud::kUploadDoneEvent, FunctorWrapper(this, &GameOptionsList::onCloudUploadDone));
    listensToCloud = true;
    if (cloud->upload()) {
        // The cloud may have answered already.
        if (listensToCloud)
            if (TopLayer* layer = top()) {
                layer->setAlertText("uploading", "Uploading...");
                layer->showKeyedAlert("uploading", false, Window::kConfirmType);
            }
        return;
    }
    // The upload didn't start, so no answer is awaited: the cause is shown if one is known, and
    // the listeners are taken off again.
    const std::string refusal = cloudRefusal(*cloud, kLongAccessText);
    if (!refusal.empty())
        alert(refusal);
    stopListeningToCloud();
}

// Undoes the registration in uploadToCloud and must name the same events and methods. The flag is
// cleared even when the cloud is gone.
void GameOptionsList::stopListeningToCloud()
{
    listensToCloud = false;
    if (ICloud* cloud = currentCloud) {
        cloud->removeEventListener(ICloud::kUploadFailedEvent,
                                   FunctorWrapper(this, &GameOptionsList::onCloudUploadFailed));
        cloud->removeEventListener(ICloud::kUploadDoneEvent, FunctorWrapper(this, &GameOptionsList::onCloudUploadDone));
    }
}

void GameOptionsList::onCloudUploadFailed(Event*)
{
    stopListeningToCloud();
    if (TopLayer* layer = top())
        layer->closeAlert("uploading");
    if (ICloud* cloud = currentCloud)
        alert("There was a problem uploading the data to " + cloud->getName() + ", please try again.");
}

void GameOptionsList::onCloudUploadDone(Event*)
{
    stopListeningToCloud();
    if (TopLayer* layer = top())
        layer->closeAlert("uploading");
    if (ICloud* cloud = currentCloud)
        alert("Local data sent to " + cloud->getName() + " on " + cloud->formatDate() +
              " by '" + deviceName + "'.");
}

void GameOptionsList::checkCloudForNewerData()
{
    ICloud* cloud = currentCloud;
    if (!cloud)
        return;
    cloud->initialize();
    // Overwritten before the check, so the check doesn't run against a date left from an earlier
    // one.
    cloud->knownDate = -1.0;
    if (cloud->checkForNewerData())
        return;
    // A check that returns false without a known cause ends silently.
    const std::string refusal = cloudRefusal(*cloud, troubleshootingRow ? kShortAccessText : kLongAccessText);
    if (!refusal.empty())
        alert(refusal);
}

void GameOptionsList::showTroubleshootingTip(Event*)
{
    ICloud* cloud = currentCloud;
    if (!cloud)
        return;
    // The counter moves on before the page is shown, so each closed tip leads to the following one
    // through onTroubleshootingTipClosed. The call past the last page opens nothing and rewinds to
    // 0, which ends the chain.
    const int32_t page = troubleshootingPage++;
    const std::string text = cloud->getTroubleshootingTip(page);
    if (page > cloud->getTroubleshootingTipCount()) {
        troubleshootingPage = 0;
        return;
    }
    TopLayer* layer = top();
    AlertWindow* window = layer ? layer->showAlert(text, false, -1) : nullptr;
    if (!window) {
        // With no window there is no close event to carry the chain on, so the next request starts
        // from the first page.
        troubleshootingPage = 0;
        return;
    }
    // This drops every listener the alert came with. The parent still has to hear the window's
    // events, so its handler is attached again below, after the one that opens the next tip.
    window->removeAllEventListeners();
    window->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &GameOptionsList::onTroubleshootingTipClosed));
    if (DisplayObject* holder = window->getParent())
        window->addAnyEventListener(FunctorWrapper(holder, &DisplayObject::handleEvent));
}

void GameOptionsList::onTroubleshootingTipClosed(Event*)
{
    // The next page opens once the closing alert is free to show again.
    scheduleCall(FunctorWrapper(this, &GameOptionsList::showTroubleshootingTip), new Event(0), 0.0f);
}

// ---- store --------------------------------------------------------------------

void GameOptionsList::restorePurchases()
{
    IStore* store = currentStore;
    if (!store)
        return;
    // Failure and completion share one handler, as either simply ends the wait.
    store->addEventListener(IStore::kRestoreFailedEvent, FunctorWrapper(this, &GameOptionsList::onRestorePurchasesDone));
    store->addEventListener(IStore::kRestoreFinishedEvent,
                            FunctorWrapper(this, &GameOptionsList::onRestorePurchasesDone));
    listensToStore = true;
    // Shown before the request, so an answer arriving during restorePurchases() finds the alert
    // and can close it.
    if (TopLayer* layer = top())
        layer->showKeyedAlert("loading", false, Window::kConfirmType);
    store->restorePurchases();
}

void GameOptionsList::onRestorePurchasesDone(Event*)
{
    listensToStore = false;
    if (IStore* store = currentStore) {
        // Both are removed whichever one fired, or a second restore would add to listeners still
        // in place.
        store->removeEventListener(IStore::kRestoreFailedEvent,
                                   FunctorWrapper(this, &GameOptionsList::onRestorePurchasesDone));
        store->removeEventListener(IStore::kRestoreFinishedEvent,
                                   FunctorWrapper(this, &GameOptionsList::onRestorePurchasesDone));
    }
    if (TopLayer* layer = top())
        layer->closeAlert("loading");
}

// ---- erase all data -----------------------------------------------------------

void GameOptionsList::confirmResetData()
{
    const std::string cloudName = currentCloud ? currentCloud->getName() : std::string("the cloud");
    if (TopLayer* layer = top())
        layer->showConfirm("This will permanently erase ALL saved data, including " + cloudName +
                               " data. Are you sure you want to do this?",
                           FunctorWrapper(this, &GameOptionsList::resetData), -1);
}

void GameOptionsList::resetData(Event*)
{
    // The player's name and the purchases are copied before clearAllData, because both are needed
    // afterwards to select the player and grant the purchases again.
    const std::string playerName = getCurrentPlayerName();
    IStore* store = currentStore;
    const std::map<std::string, int32_t> owned = store ? store->getPurchases() : std::map<std::string, int32_t>{};
    clearAllData();
    if (store)
        store->loadPurchaseCounts(std::string());
    selectPlayer(std::string());
    selectPlayer(playerName);
    resetGameInputActions();
    bool anyOwned = false;
    // The store can't be null inside the loop, since without one the map is empty. With counts A
    // 1, consumable B 3 and C 0, only A is granted again, with count 1.
    for (const auto& [product, count] : owned) {
        if (count <= 0)
            continue;
        // Set before the consumable test, so owning nothing but consumables also counts as owning
        // something and skips the upload below.
        anyOwned = true;
        // A consumable was spent when it was bought: granting it again would
        // hand out its currency a second time.
        if (store->isConsumable(product))
            continue;
        store->onPurchased(product, count, true);
    }
    // Started directly instead of through uploadToCloud, so no listeners are attached here and
    // this list shows no upload alerts for it.
    if (!anyOwned && currentCloud)
        currentCloud->upload();
    if (VelmarApplication* application = velmarApplication)
        application->setState(ScreenMainMenu);
    dataWasReset = true;
}
