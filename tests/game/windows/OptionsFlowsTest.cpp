/*
 * Plays through the longer dialogues of GameOptionsList: capturing a new key or pad button, cloud
 * transfers, restoring purchases and erasing all data. Input is simulated by writing to the global
 * key table or the pad's held buttons and running frames, while services answer through events
 * that the tests dispatch themselves. Alerts are the main evidence, so the fixture puts a
 * recording top layer in place of the real one. It also saves the global pad, cloud and keyboard
 * state and restores it after the list is gone.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameInputActions.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/ProfileStore.h"
#include "game/windows/GameOptionsList.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"
#include "velmar/platform/ios/IOSPluginStore.h"
#include "velmar/services/IStore.h"

namespace {

// Works for capital letters only, counting on from A: key('K') is kKeyA + 10.
constexpr KeyCode key(char letter)
{
    return kKeyA + (letter - 'A');
}

// A pad whose connection is set by the test: `anyConnected` is what the
// pad service reports, `atZero` whether controller 0 is a supported one.
class TestPad : public IGamePad {
public:
    // Controller -1 asks about any pad, and other numbers answer for controller 0. The two can
    // differ, which describes a pad that is connected but not supported.
    bool isConnected(int32_t controller) override { return controller == -1 ? anyConnected : atZero; }
    bool anyConnected = true;
    bool atZero = true;
};

// The alerts shown, by text, and the windows really opened.
class RecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool confirm, int32_t type) override
    {
        // Noted before the base class acts, so the text is recorded whatever becomes of the
        // window.
        alerts.push_back(text);
        return TopLayer::showAlert(text, confirm, type);
    }
    std::vector<std::string> alerts;
};

// A cloud kept in a folder of the test: an upload copies the data file there.
class FolderCloud : public ICloud {
public:
    FolderCloud()
    {
        // Three forms of the name, used for different places in a message: "the folder" inside a
        // sentence and "The folder" at its start.
        titleName = "Folder";
        sentenceName = "the folder";
        sentenceStartName = "The folder";
        supported = true;
        documentReady = true;
    }
    bool isAvailable() const override { return available; }
    void initialize() override { ++initializations; }
    // Copies the data file and returns whether the transfer was accepted, not whether it worked:
    // the outcome is told by an event. Unless answerAtOnce is set, that event is left to the test,
    // which can so look at the state in between.
    bool upload() override
    {
        ++uploads;
        // Counted above even when refused, so uploads tells how often the list asked.
        if (!available || !supported || !documentReady)
            return false;
        DataBuffer data = readDataFile();
        const bool written = data.data != nullptr;
        if (written)
            folder.write("cloud.dat", std::string(reinterpret_cast<char*>(data.data), size_t(data.size)));
        // The buffer belongs to the caller and may be null if there was nothing to read, which
        // delete[] accepts.
        delete[] data.data;
        if (answerAtOnce)
            dispatchEvent(written ? kUploadDoneEvent : kUploadFailedEvent);
        return true;
    }
    bool checkForNewerData() override
    {
        // Takes the date as it stands at the moment of the call, which shows whether the list
        // cleared it before checking and not after.
        datesAtCheck.push_back(knownDate);
        return takesCheck;
    }
    std::string formatDate() const override { return "28 Dec"; }
    int32_t getTroubleshootingTipCount() const override { return 3; }
    std::string getTroubleshootingTip(int32_t page) const override { return "tip " + std::to_string(page); }

    TemporaryDirectory folder;
    bool available = true;
    bool answerAtOnce = false;
    bool takesCheck = true;
    int32_t uploads = 0;
    int32_t initializations = 0;
    std::vector<double> datesAtCheck;
};

// The store plug-in over the local store service, recording what it grants.
class RecordingStore : public IOSPluginStore {
public:
    // Logs the grant as text, for example "p.allbots x1 restored", then lets the base class do the
    // real bookkeeping.
    void onPurchased(const std::string& productId, int32_t count, bool restored) override
    {
        granted.push_back(productId + " x" + std::to_string(count) + (restored ? " restored" : ""));
        IStore::onPurchased(productId, count, restored);
    }
    std::vector<std::string> granted;
};

// Fixture for the options flows, with stores and clouds supplied by each test. Its default device
// has a keyboard, no pad and one stored player, with the game's own input actions registered
// afresh so that changes made by one test do not reach the next.
class OptionsFlowsTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // Emptied before the fake file access is installed, so no data from an earlier test is
        // carried into it.
        resetDataStore();
        io = new FakeDataIO(dataLog);
        setDataManagerIO(io);
        dispatchGlobalEvent(1);
        savedTop = topLayer;
        top = new RecordingTopLayer();
        topLayer = top;
        savedPad = currentGamePad;
        savedKeyboard = keyboardAvailable;
        savedCloud = currentCloud;
        keyboardAvailable = true;
        currentGamePad = nullptr;
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        // Cleared before registering, so the actions start from their default bindings, such as
        // Escape for Pause.
        inputActions().clear();
        inputActionNames().clear();
        registerGameInputActions();
        selectPlayer("player");
        setStoredPlayerCount(1);
        clearKeys();
    }

    void TearDown() override
    {
        // Destroyed while the top layer, the cloud pointer and the input actions it works with are
        // still there.
        list.reset();
        clearKeys();
        currentGamePad = savedPad;
        keyboardAvailable = savedKeyboard;
        currentCloud = savedCloud;
        setStore(nullptr);
        inputActions().clear();
        inputActionNames().clear();
        // The global pointer is switched back before the layer is deleted, so it does not dangle.
        topLayer = savedTop;
        delete top;
        UITest::TearDown();
        resetCurrentPlayer();
        setPlayerSaveHook(nullptr);
        resetDataStore();
    }

    // The key table is global, and a key left held would be taken by the next capture.
    static void clearKeys()
    {
        for (KeyState& state : keyStateTable)
            state = KeyState{};
    }

    // Builds a list with the mapping rows alone. A click on an action therefore needs no section
    // to be built first.
    GameOptionsList* make()
    {
        list.reset(new GameOptionsList(0, 300.0f, 200.0f));
        for (const std::string& name : inputActionNames())
            list->addInputMappingRow(name);
        return list.get();
    }

    // Sends the click event straight to the row's button; an action without a row makes at()
    // throw.
    void click(const std::string& action) { list->inputMappingButtons.at(action)->dispatchEvent(kButtonClick); }
    // Holds the key for a few frames and lets it go.
    void press(KeyCode code, int heldFrames = 2)
    {
        // The key must be held while frames run, because a capture looks at the table during
        // updates. The last frame lets the release be noticed.
        keyStateTable[code].held = 1;
        frames(heldFrames);
        keyStateTable[code].held = 0;
        frames(1);
    }
    // Text of the open capture prompt, or an empty string when there is none, so that comparing
    // never touches a null pointer.
    std::string prompt() const
    {
        if (!list->capturePrompt || !list->capturePrompt->getTitle())
            return std::string();
        return list->capturePrompt->getTitle()->getText();
    }
    // Past the 0.4 s cooldown at 60 frames a second.
    void waitCooldown() { frames(26); }

    // Agrees to the first open confirmation by sending its event, and only to that one. FAIL()
    // returns without a value, so this function has to stay void.
    void confirmTop()
    {
        for (AlertWindow* window : top->getAlerts())
            if (window->isConfirm && window->isOpen()) {
                window->dispatchEvent(ConfirmWindow::kConfirmedEvent);
                return;
            }
        FAIL() << "no confirmation is open";
    }
    // A name never shown counts as closed, since the lookup may give null.
    bool alertOpen(const std::string& name)
    {
        AlertWindow* window = top->findAlertNamed(name);
        return window && window->isOpen();
    }

    FakeDataLog dataLog;
    FakeDataIO* io = nullptr;
    std::unique_ptr<GameOptionsList> list;
    RecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
    IGamePad* savedPad = nullptr;
    ICloud* savedCloud = nullptr;
    bool savedKeyboard = false;
    TestPad pad;
};

// ---- input capture ---------------------------------------------------------------

TEST_F(OptionsFlowsTest, AKeyCaptureWaitsOutItsCooldownStoresOneKeyAndReachesABoundButton)
{
    make();
    // A button bound to the action but outside the list, to show that a new binding reaches
    // buttons that already exist.
    Button hudPause;
    hudPause.setInputAction("Pause");
    ASSERT_EQ(hudPause.getKey(), kKeyEscape);
    int mappingEvents = 0;
    struct Counter : Object {
        int* count;
        void on(Event* = nullptr) { ++*count; }
    } counter;
    counter.count = &mappingEvents;
    inputMappingDispatcher().addEventListener(kInputMappingChangedEvent, FunctorWrapper(&counter, &Counter::on));

    // Still down when the capture opens. Without the cooldown this key would be stored at once.
    keyStateTable[key('P')].held = 1;  // held before the capture starts
    click("Pause");
    EXPECT_EQ(prompt(), "Press any key to change the input for Pause (currently ESC)");
    ASSERT_NE(list->capturePrompt, nullptr);
    EXPECT_TRUE(list->capturePrompt->capturesKeys);
    // 20 frames are about 0.33 s.
    frames(20);  // within 0.4 s: the held key is not taken
    EXPECT_EQ(getInputAction("Pause").key, kKeyEscape);
    EXPECT_EQ(list->capturingAction, "Pause");
    keyStateTable[key('P')].held = 0;
    // Brings the total to 30 frames, or 0.5 s, so the cooldown has passed before K is pressed.
    frames(10);
    press(key('K'));
    EXPECT_EQ(getInputAction("Pause").key, key('K'));
    EXPECT_TRUE(list->capturingAction.empty());
    EXPECT_EQ(list->capturePrompt, nullptr);
    EXPECT_EQ(mappingEvents, 1);
    EXPECT_EQ(hudPause.getKey(), key('K'));
    EXPECT_EQ(list->inputMappingButtons.at("Pause")->getLabel(), "K");

    // Finishing a capture starts the cooldown again, and only the release frame or so has passed
    // since, so no new capture may begin.
    click("Reload");  // within the cooldown: ignored
    EXPECT_TRUE(list->capturingAction.empty());
    // The counter is a local while the dispatcher lives on, so the listener is taken off before
    // the test ends.
    inputMappingDispatcher().removeEventListener(kInputMappingChangedEvent, FunctorWrapper(&counter, &Counter::on));
    hudPause.setInputAction("");
}

TEST_F(OptionsFlowsTest, ADirectionalCaptureAsksForEachDirectionInTurn)
{
    make();
    click("Move");
    EXPECT_EQ(prompt(), "Press the UP key to change the input for Move (currently WSAD)");
    const KeyCode keys[4] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight};
    const char* directions[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
    // Waited once only: the four presses follow each other directly, so no further cooldown lies
    // between the directions.
    waitCooldown();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(directions[i]);
        // Compared up to "currently" only, as the rest names the present binding, which this test
        // is changing.
        EXPECT_EQ(prompt().rfind(std::string("Press the ") + directions[i] + " key to change the input for Move (currently ", 0),
                  0u)
            << prompt();
        press(keys[i]);
    }
    const InputAction& move = getInputAction("Move");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(move.directionalKeys[i], keys[i]);
    // -1 means that no directional capture is running.
    EXPECT_EQ(list->directionIndex, -1);
    EXPECT_EQ(list->capturePrompt, nullptr);
    // The label joins the four key names in the order up, down, left, right, with nothing between
    // them.
    EXPECT_EQ(list->inputMappingButtons.at("Move")->getLabel(), "UPDOWNLEFTRIGHT");
}

TEST_F(OptionsFlowsTest, APadCaptureStoresTheButtonAndLeavesTheKeyAlone)
{
    currentGamePad = &pad;
    make();
    click("Reload");
    EXPECT_EQ(prompt(), "Press any key or button to change the input for Reload (currently R / X)");
    waitCooldown();
    // Held on controller 0, the one that has to be supported for a capture.
    pad.heldButtons[0] = {kPadB};
    frames(2);
    // Let go after the capture, so B is not still down when the next one starts.
    pad.heldButtons.clear();
    EXPECT_EQ(getInputAction("Reload").gamepadButton, kPadB);
    EXPECT_EQ(getInputAction("Reload").key, key('R'));
    EXPECT_EQ(list->inputMappingButtons.at("Reload")->getLabel(), "R / B");

    // Without a keyboard only buttons are asked for.
    keyboardAvailable = false;
    // Half a second, so that the cooldown of the capture just finished does not swallow the click.
    frames(30);
    click("Reload");
    EXPECT_EQ(prompt(), "Press any button to change the input for Reload (currently B)");
    // Ends the open capture by hand, as no input follows.
    list->cancelInputCapture();
}

TEST_F(OptionsFlowsTest, EscapeCancelsACaptureAndATakenKeyIsStoredAsPressed)
{
    make();
    click("Reload");
    waitCooldown();
    // Escape ends the capture instead of being stored, although it is a valid binding: Pause has
    // it by default.
    press(kKeyEscape);
    EXPECT_TRUE(list->capturingAction.empty());
    EXPECT_EQ(list->capturePrompt, nullptr);
    EXPECT_EQ(getInputAction("Reload").key, key('R'));

    // A key another action uses is taken as it is: both actions then share it.
    frames(30);
    click("Reload");
    waitCooldown();
    press(key('E'));
    EXPECT_EQ(getInputAction("Reload").key, key('E'));
    // The other action keeps its key; a capture does not take it away or ask.
    EXPECT_EQ(getInputAction("Select Block").key, key('E'));
}

TEST_F(OptionsFlowsTest, CapturingNeedsAKeyboardOrASupportedController)
{
    keyboardAvailable = false;
    currentGamePad = &pad;
    // Some pad is connected, but controller 0 is not a supported one, which is the case that earns
    // an alert.
    pad.atZero = false;
    make();
    click("Pause");
    EXPECT_EQ(top->alerts, std::vector<std::string>{"You must connect a supported controller first!"});
    EXPECT_TRUE(list->capturingAction.empty());
    EXPECT_EQ(list->capturePrompt, nullptr);

    // No pad at all and no keyboard: the capture never starts, silently.
    currentGamePad = nullptr;
    click("Pause");
    EXPECT_TRUE(list->capturingAction.empty());
    EXPECT_EQ(list->capturePrompt, nullptr);
    // Still the one alert from the first click.
    EXPECT_EQ(top->alerts.size(), 1u);
}

// ---- cloud ---------------------------------------------------------------------

TEST_F(OptionsFlowsTest, AConfirmedUploadSendsTheDataFileAndReportsWhenItArrives)
{
    FolderCloud cloud;
    currentCloud = &cloud;
    make();
    // Gives the data file some content to send.
    setDataString("marker", "kept");
    list->confirmUpload();
    EXPECT_EQ(top->getAlertTexts().at("temp"),
              "This will upload your local data to the folder, overwriting what is currently there. Are you sure you "
              "want to do this?");
    // Up to here the list has only asked; nothing may be sent before the player agrees.
    EXPECT_EQ(cloud.uploads, 0);
    confirmTop();
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_TRUE(alertOpen("uploading"));
    EXPECT_EQ(top->getAlertTexts().at("uploading"), "Uploading...");
    // The copy in the folder is not empty, so the data file had been read when the upload was
    // accepted.
    EXPECT_NE(cloud.folder.read("cloud.dat"), "");

    // Set before the answer arrives, because the message names the device.
    deviceName = "test-box";
    cloud.dispatchEvent(ICloud::kUploadDoneEvent);
    // Gives the "uploading" alert time to close before its state is checked.
    frames(30);
    EXPECT_FALSE(alertOpen("uploading"));
    EXPECT_EQ(top->alerts.back(), "Local data sent to the folder on 28 Dec by 'test-box'.");
    // The list no longer listens: a late answer shows nothing.
    const size_t shown = top->alerts.size();
    cloud.dispatchEvent(ICloud::kUploadFailedEvent);
    EXPECT_EQ(top->alerts.size(), shown);

    // Called directly, without the question, and this time the answer is a failure. It is heard
    // again because a new upload starts listening anew.
    list->uploadToCloud();
    cloud.dispatchEvent(ICloud::kUploadFailedEvent);
    EXPECT_EQ(top->alerts.back(), "There was a problem uploading the data to the folder, please try again.");
}

TEST_F(OptionsFlowsTest, ACloudThatCantTakeATransferSaysWhy)
{
    // The long text explains what to do; the short one points to the Troubleshooting button and so
    // makes sense only when that row exists. An upload already under way uses the long text in
    // both cases.
    const std::string longText =
        "There was a problem accessing iCloud. Please make sure Documents and Data in your device's iCloud settings "
        "is set to On, restart your device, and try again.";
    const std::string shortText = "There was a problem accessing iCloud. Use the Troubleshooting button for more help.";
    struct Case {
        const char* label;
        bool available, enabled, ready, troubleshootingRow;
        std::string asking, refusedUpload;
    } cases[] = {
        {"not available", false, true, true, false, "The folder could not be accessed from this device.",
         "The folder could not be accessed from this device."},
        {"not enabled", true, false, true, false, "The folder is not enabled.", "The folder is not enabled."},
        {"not ready", true, true, false, false, longText, longText},
        {"not ready, with the troubleshooting row", true, true, false, true, shortText, longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FolderCloud cloud;
        cloud.available = c.available;
        cloud.supported = c.enabled;
        cloud.documentReady = c.ready;
        // Makes the check fail, so the list has to explain the reason; otherwise it would start
        // without an alert.
        cloud.takesCheck = false;
        currentCloud = &cloud;
        make();
        if (c.troubleshootingRow)
            list->addTroubleshootingRow("Troubleshooting", "VIEW");
        top->alerts.clear();
        list->confirmUpload();
        list->checkCloudForNewerData();
        list->uploadToCloud();
        // In the order of the calls: asking to upload, checking for newer data, then uploading
        // without the question.
        EXPECT_EQ(top->alerts, (std::vector<std::string>{c.asking, c.asking, c.refusedUpload}));
        // The cloud is local to this loop, so the list goes and the global pointer is put back
        // before it is destroyed.
        list.reset();
        currentCloud = savedCloud;
        frames(30);
    }
}

TEST_F(OptionsFlowsTest, TheAutomaticSyncRowSwitchesBothDirectionsOnlyWhereACloudPluginRuns)
{
    FolderCloud cloud;
    currentCloud = &cloud;
    make();
    int32_t automatic = 0;
    LabelToggle* row = list->addToggleRow("Auto iCloud", "OFF", "ON", &automatic);
    // The value is set by hand and the handler called directly, in place of a press on the row.
    automatic = 1;
    list->onAutoCloudChanged(row, &automatic);
    EXPECT_TRUE(cloud.isAutoUpload());
    EXPECT_TRUE(cloud.isAutoDownload());
    EXPECT_EQ(automatic, 1);
    EXPECT_TRUE(top->alerts.empty());
    automatic = 0;
    list->onAutoCloudChanged(row, &automatic);
    EXPECT_FALSE(cloud.isAutoUpload());
    EXPECT_FALSE(cloud.isAutoDownload());

    // The built-in cloud can't sync by itself: the row goes back off.
    list.reset();
    currentCloud = getDefaultCloud();
    make();
    row = list->addToggleRow("Auto iCloud", "OFF", "ON", &automatic);
    automatic = 1;
    list->onAutoCloudChanged(row, &automatic);
    // The handler writes through the pointer it was given, so the stored setting returns to off
    // along with the row.
    EXPECT_EQ(automatic, 0);
    EXPECT_FALSE(getDefaultCloud()->isAutoUpload());
    EXPECT_FALSE(getDefaultCloud()->isAutoDownload());
    EXPECT_EQ(top->alerts.back(), "iCloud could not be accessed from this device.");
}

TEST_F(OptionsFlowsTest, EveryDownloadForgetsTheRememberedDocumentDateFirst)
{
    FolderCloud cloud;
    currentCloud = &cloud;
    make();
    // Two different dates are set, and both checks must still see -1, so the date is cleared on
    // each download and not just the first.
    cloud.knownDate = 12345.0;
    list->addDownloadRow("Cloud", "Load");
    list->downloadRow->dispatchEvent(kToggleChangedEvent);
    cloud.knownDate = 999.0;
    list->downloadRow->dispatchEvent(kToggleChangedEvent);
    EXPECT_EQ(cloud.datesAtCheck, (std::vector<double>{-1.0, -1.0}));
    // The cloud is initialised again for each download as well.
    EXPECT_EQ(cloud.initializations, 2);
    EXPECT_TRUE(top->alerts.empty());
}

TEST_F(OptionsFlowsTest, TheTroubleshootingPagesFollowEachOtherAndStartAgain)
{
    FolderCloud cloud;
    currentCloud = &cloud;
    make();
    list->addTroubleshootingRow("Troubleshooting", "VIEW");
    list->troubleshootingRow->dispatchEvent(kToggleChangedEvent);
    // Five rounds for four tips. Closing one alert brings the next: tip 0 is shown by the row,
    // rounds 0 to 2 bring tips 1 to 3, round 3 closes the last, and round 4 finds nothing open.
    for (int page = 0; page < 5; ++page) {
        frames(30);
        for (AlertWindow* window : top->getAlerts())
            if (window->isOpen())
                window->hide(false);
        frames(2);
    }
    // The cloud reports a count of 3, yet pages 0 to 3 are shown, so the page equal to the count
    // is included.
    EXPECT_EQ(top->alerts, (std::vector<std::string>{"tip 0", "tip 1", "tip 2", "tip 3"}));
    EXPECT_EQ(list->troubleshootingPage, 0);
    list->troubleshootingRow->dispatchEvent(kToggleChangedEvent);
    EXPECT_EQ(top->alerts.back(), "tip 0");
}

// ---- store and reset --------------------------------------------------------------

TEST_F(OptionsFlowsTest, RestoringPurchasesWaitsForTheStoreAndThenClosesTheLoadingAlert)
{
    // The alert needs its text first, as the list opens it by the name "loading".
    top->setAlertText("loading", "Loading...");
    RecordingStore store;
    setStore(&store);
    make();
    list->addRestorePurchasesRow("Purchases", "RESTORE");
    list->restorePurchasesRow->dispatchEvent(kToggleChangedEvent);
    EXPECT_TRUE(alertOpen("loading"));
    // No product record: nothing to restore, said on the next main tick and
    // handed out on the next update.
    dispatchGlobalEvent(8);
    dispatchGlobalEvent(14);
    frames(30);
    EXPECT_FALSE(alertOpen("loading"));
    // Both listeners must be gone whichever answer came, for the store may report again later.
    EXPECT_FALSE(store.hasEventListenerOf(IStore::kRestoreFailedEvent, list.get()));
    EXPECT_FALSE(store.hasEventListenerOf(IStore::kRestoreFinishedEvent, list.get()));
}

TEST_F(OptionsFlowsTest, ErasingAllDataGrantsOwnedProductsAgainButNotSpentConsumables)
{
    RecordingStore store;
    // The flag marks a consumable: rare1 can be used up and is not granted again, while allbots is
    // owned for good.
    store.addProduct("p.rare1", true);
    store.addProduct("p.allbots", false);
    store.onPurchased("p.rare1", 2, false);
    store.onPurchased("p.allbots", 1, false);
    store.dispatchResults();
    // Emptied after the purchases, so what follows holds only the grants made by the reset.
    store.granted.clear();
    setStore(&store);
    FolderCloud cloud;
    currentCloud = &cloud;
    installProfileStore();
    // Differs from a fresh profile, so the check after the reset can tell that the old one is
    // gone.
    currentPlayerProfile().inverseX = true;
    saveCurrentPlayer();
    make();
    // Would count as unsaved by itself; the later check shows that dataWasReset overrides it.
    list->changed = true;
    list->confirmResetData();
    EXPECT_EQ(top->alerts.back(),
              "This will permanently erase ALL saved data, including the folder data. Are you sure you want to do this?");
    confirmTop();
    EXPECT_EQ(store.granted, std::vector<std::string>{"p.allbots x1 restored"});
    store.dispatchResults();
    EXPECT_EQ(store.getOwnedCount("p.rare1"), 0);
    EXPECT_EQ(getSecureInt("p.rare1"), 2) << "the secure copy outlives the reset";
    EXPECT_EQ(getDataInt("p.allbots", PurchasesSection), 1);
    EXPECT_FALSE(hasData("p.rare1", PurchasesSection));
    // No upload is asked for here, unlike in the next test, where no product is granted again.
    EXPECT_EQ(cloud.uploads, 0);
    EXPECT_EQ(currentPlayerProfile().name, "player");
    EXPECT_FALSE(currentPlayerProfile().inverseX);
    EXPECT_TRUE(list->dataWasReset);
    EXPECT_FALSE(list->hasUnsavedChanges());
    // Counted after the reset, so only a save made by closing the list could change it.
    const int32_t saves = getPlayerSaveCount();
    list.reset();
    EXPECT_EQ(getPlayerSaveCount(), saves);
}

TEST_F(OptionsFlowsTest, ErasingAllDataWithNothingOwnedAsksTheCloudToUpload)
{
    RecordingStore store;
    setStore(&store);
    FolderCloud cloud;
    currentCloud = &cloud;
    make();
    // Skips the confirmation and erases at once. With nothing to grant again, the list itself asks
    // the cloud to upload.
    list->resetData();
    EXPECT_TRUE(store.granted.empty());
    EXPECT_EQ(cloud.uploads, 1);
}

}  // namespace
