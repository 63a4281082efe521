// The lobby window driven by a scripted game network: the rating of the
// connection, the end-reason alerts, automatch with its timers and retries,
// custom games, the player count and the start.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/multiplayer/GameMultiplayerWindow.h"
#include "game/multiplayer/MultiplayerWindow.h"
#include "tests/game/multiplayer/ScriptedGameNetwork.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/Device.h"

namespace {

// Records the alerts, messages and text inputs instead of showing them.
class RecordingTopLayer : public TopLayer {
public:
    // Questions open for real, so that the lobby can find them by name.
    AlertWindow* showAlert(const std::string& text, bool confirm, int32_t type) override
    {
        // Only plain alerts are swallowed; a confirming one goes to the real layer and its window
        // is returned.
        if (confirm)
            return TopLayer::showAlert(text, confirm, type);
        alerts.push_back(text);
        return nullptr;
    }
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        messages.push_back(text);
        return nullptr;
    }
    AlertWindow* showKeyedAlert(const std::string& key, bool, int32_t) override
    {
        keyed.push_back(key);
        return nullptr;
    }
    // The text is noted and the window opened as well, so a test can count the questions and then
    // find and close one.
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t type) override
    {
        questions.push_back(text);
        return TopLayer::showConfirm(text, callback, type);
    }
    InputTextFieldWindow* showTextInput(const std::string& title, const FunctorWrapper& callback,
                                        const std::string&, int32_t) override
    {
        inputTitles.push_back(title);
        // No input window opens. The callback is kept so that enterText can later answer in the
        // player's place.
        inputCallback = callback;
        return nullptr;
    }
    // The player types a name and accepts it.
    void enterText(const std::string& text)
    {
        // Needs an earlier showTextInput, which sets the callback. The event lives on the stack,
        // so it is valid just for the length of the call.
        DataEvent event(InputTextFieldWindow::kTextEnteredEvent, nullptr);
        event.stringValues["text"] = text;
        inputCallback.callEvent(&event);
    }
    std::vector<std::string> alerts;
    std::vector<std::string> messages;
    std::vector<std::string> keyed;
    std::vector<std::string> questions;
    std::vector<std::string> inputTitles;
    FunctorWrapper inputCallback;
};

// Puts a scripted network, a recording top layer and a fixed system flag in place of the globals
// for the length of one test, and puts the old layer and flag back afterwards. The test plays the
// service by setting fields on net and queueing events, then runs frames and reads what the lobby
// did from window, net and top.
class MultiplayerWindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        previousTop = topLayer;
        topLayer = &top;
        previousSystem = systemAtLeast6;
        systemAtLeast6 = true;
        setGameNetwork(&net);
    }
    void TearDown() override
    {
        // The lobby goes first, while net and top are still installed, because a closing lobby can
        // still call the network, for instance to end a session.
        closeWindow();
        UITest::TearDown();
        setGameNetwork(nullptr);
        topLayer = previousTop;
        systemAtLeast6 = previousSystem;
    }

    // The game's lobby as the menu sets it up, opened.
    template <class W = MultiplayerWindow>
    W* open(int32_t minPlayers = 2, int32_t maxPlayers = 4)
    {
        auto* lobby = new W();
        window = lobby;
        screen->addWindow(lobby);
        // The limits and the group are set before show because opening uses them: the player count
        // starts at the maximum.
        lobby->minPlayers = minPlayers;
        lobby->maxPlayers = maxPlayers;
        lobby->playerGroup = 3;
        lobby->show(false, -1);
        frames(2);
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void and
        // this one returns the lobby.
        EXPECT_TRUE(lobby->isOpen());
        return lobby;
    }
    // The lobby goes, as with the menu that owns it.
    void closeWindow()
    {
        // Makes the call repeatable: many tests close the lobby themselves and TearDown closes it
        // again.
        if (window == nullptr)
            return;
        // The screen gives the window up and the flush finishes the release before the pointer is
        // cleared, so no old lobby lingers when a test opens the next one.
        screen->removeAndReleaseWindow(window);
        flushReleasedObjects();
        window = nullptr;
    }
    // Sends the event straight to the button, so neither a touch position nor the button's
    // visibility plays a part.
    static void click(LabelButton* button) { button->dispatchEvent(kButtonClick); }
    // The row button of a kind on a row, null when it has none.
    static LabelButton* rowButton(DisplayObject* row, int32_t kind)
    {
        // Looks at direct children alone. The kind tag says what a button does, and its id tag
        // must equal the row's, so a button tagged for another id is passed over. The first match
        // wins.
        for (int32_t i = 0; i < row->getNumChildren(); ++i)
            if (auto* button = dynamic_cast<LabelButton*>(row->getChildAt(i));
                button != nullptr && button->getIntProperty(GameMultiplayerWindow::kRowKindTag) == kind &&
                button->getStringProperty(GameMultiplayerWindow::kRowIdTag) == row->getStringProperty(
                                                                                   GameMultiplayerWindow::kRowIdTag))
                return button;
        return nullptr;
    }
    std::vector<std::string> rowTexts()
    {
        std::vector<std::string> texts;
        // The cast is unchecked: it relies on the list's rows being label buttons.
        for (DisplayObject* row : window->playerList->getItems())
            texts.push_back(static_cast<LabelButton*>(row)->getLabel());
        return texts;
    }
    // Automatching, then a match with the others connected and rated.
    void matchWith(int32_t others, int32_t quality)
    {
        click(window->startButton);
        ASSERT_EQ(window->getState(), kLobbyAutomatching);
        net.inMatch = true;
        // Names start at 2 because the local player is the first: two others become p2 "Player2"
        // and p3 "Player3". With 0 the match connects empty.
        for (int32_t i = 0; i < others; ++i)
            net.addOther("p" + std::to_string(i + 2), "Player" + std::to_string(i + 2));
        net.connectionQuality = quality;
        // The others and the quality are set before the event, since the lobby reads them from the
        // network when it handles it.
        net.queue(kGNMatchConnected);
        frames(1);
    }
    // A named custom game joined on the default server.
    void joinCustom(const std::string& typed)
    {
        click(window->customButton);
        ASSERT_EQ(window->getState(), kLobbyCustomName);
        // Expects exactly one title, so a test that comes here more than once must clear
        // inputTitles in between.
        ASSERT_EQ(top.inputTitles.size(), 1u);
        EXPECT_EQ(top.inputTitles[0], "Input the name of the game...");
        top.enterText(typed);
        click(window->startButton);
        ASSERT_EQ(window->getState(), kLobbyCustomGame);
    }

    ScriptedGameNetwork net;
    RecordingTopLayer top;
    // Borrowed from the screen, which releases it in closeWindow. The base type lets it hold
    // either kind of lobby.
    GameMultiplayerWindow* window = nullptr;
    TopLayer* previousTop = nullptr;
    bool previousSystem = false;
};

TEST_F(MultiplayerWindowTest, TheConnectionIsRatedAtTheThresholdsAndTheMatchStarts)
{
    struct Case {
        int32_t quality;
        const char* word;
        int32_t level;
    };
    // The values sit on both sides of each edge: 90 is still Good and 89 Fair, 75 is still Fair
    // and 74 Poor. The match level rises from 0 to 2 as the rating falls.
    for (const Case& c : {Case{100, "Good", 0}, Case{90, "Good", 0}, Case{89, "Fair", 1}, Case{75, "Fair", 1},
                          Case{74, "Poor", 2}, Case{0, "Poor", 2}}) {
        SCOPED_TRACE(c.quality);
        // The network lives through all cases of the loop, so what the last case left in it is
        // cleared before the next lobby opens.
        net.endReasons.clear();
        net.gamesStarted = 0;
        net.others.clear();
        open();
        // One other and the local player make two, the minimum that open sets, so the match may
        // start.
        matchWith(1, c.quality);
        EXPECT_EQ(window->getStatus(), std::string("Starting match - Connection: ") + c.word);
        EXPECT_TRUE(window->statusText->hasCharColors()) << "the word is coloured";
        EXPECT_EQ(window->matchLevel, c.level);
        EXPECT_EQ(net.gamesStarted, 1);
        // Event 19 closes the lobby and keeps the session.
        net.queue(kGNGameStarting);
        // Gives the closing lobby time to finish before isOpen is read.
        frames(30);
        EXPECT_TRUE(window->gameStarting);
        EXPECT_FALSE(window->isOpen());
        EXPECT_EQ(window->getState(), kLobbyLeaving);
        EXPECT_TRUE(net.endReasons.empty()) << "a starting game keeps its session";
        EXPECT_TRUE(top.alerts.empty());
        closeWindow();
        net.inMatch = false;
    }
}

TEST_F(MultiplayerWindowTest, TooFewPlayersAskForMoreOrRetry)
{
    // The generic lobby counts in pairs: three players (two others) never start.
    open<GameMultiplayerWindow>();
    ASSERT_TRUE(window->playersInPairs);
    // Two others and the local player make three: above the minimum of 2 but odd, so the lobby
    // asks for more players instead of starting.
    matchWith(2, 100);
    EXPECT_EQ(net.gamesStarted, 0);
    EXPECT_EQ(net.moreRequests, 1);
    EXPECT_EQ(window->getStatus(), "Automatching...");
    // Refused: the automatch starts again.
    net.acceptMorePlayers = false;
    // Taken before the second connection, so an equal count afterwards shows that no automatch
    // request was made, while moreRequests goes from 1 to 2.
    const size_t before = net.matchRequests.size();
    net.inMatch = false;
    net.others.clear();
    net.inMatch = true;
    net.addOther("p2", "Bryn");
    net.addOther("p3", "Cass");
    net.queue(kGNMatchConnected);
    frames(1);
    EXPECT_EQ(net.matchRequests.size(), before) << "others are in the session: no new request";
    EXPECT_EQ(net.moreRequests, 2);

    // With an exact count of four, two others are not enough either.
    closeWindow();
    net.inMatch = false;
    net.others.clear();
    auto* exact = open<MultiplayerWindow>();
    // Three players would satisfy the range of 2 to 4, but with the exact count on, the chosen
    // number of 4 has to be reached.
    exact->exactPlayerCount = true;
    ASSERT_EQ(exact->playerCount, 4);
    // The network still holds the 2 from the first half; from zero, the 1 below belongs to this
    // match.
    net.moreRequests = 0;
    matchWith(2, 100);
    EXPECT_EQ(net.gamesStarted, 0);
    EXPECT_EQ(net.moreRequests, 1);

    // Nobody else: the handshake's retry restarts the automatch.
    closeWindow();
    net.inMatch = false;
    net.others.clear();
    open<MultiplayerWindow>();
    // Read before matchWith clicks start, so the start and the retry both count towards the + 2.
    const size_t requests = net.matchRequests.size();
    matchWith(0, 100);
    EXPECT_EQ(window->automatchRetries, 1);
    EXPECT_GE(net.matchRequests.size(), requests + 2) << "the start and the retry";
    EXPECT_EQ(net.endReasons.back(), kEndCancelled) << "the empty match ends first";
}

TEST_F(MultiplayerWindowTest, AutomatchRequestsTheGroupAndRelaxesItsLevelOnRetries)
{
    // Set before open, because the lobby takes over the default server as it opens.
    net.defaultServer = "eu";
    open();
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice) << "no online support: straight to the online page";
    // The service knows the server as "eu"; the rows and the status show the name "Europe" for it.
    EXPECT_EQ(rowTexts().front(), "Ash (Server: Europe)");
    click(window->startButton);
    ASSERT_EQ(net.matchRequests.size(), 1u);
    EXPECT_EQ(net.matchRequests[0].minPlayers, 2);
    EXPECT_EQ(net.matchRequests[0].maxPlayers, 4);
    EXPECT_EQ(net.matchRequests[0].group, 3);
    EXPECT_FLOAT_EQ(net.matchRequests[0].skill, 0.9f);
    EXPECT_EQ(net.serverKeys.back(), "eu");
    EXPECT_EQ(window->getStatus(), "Automatching on 'Europe' server...");
    // A maximum of four gives the player's own row and three places to fill. While automatching,
    // the own row no longer names the server.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Searching for player...", "Searching for player...",
                                                     "Searching for player..."}));

    // Three handshake retries move to the next level, two more to the last.
    std::vector<float> skills;
    // Each pass plays one failed handshake and notes the skill of the newest request: passes 1 and
    // 2 still ask for 0.9, passes 3 and 4 for 0.75, and pass 5 for 0.0.
    for (int i = 0; i < 5; ++i) {
        net.queue(kGNHandshakeNoMatch);
        frames(1);
        skills.push_back(net.matchRequests.back().skill);
    }
    EXPECT_EQ(skills, (std::vector<float>{0.9f, 0.9f, 0.75f, 0.75f, 0.0f}));
    EXPECT_EQ(window->matchLevel, 2);
}

TEST_F(MultiplayerWindowTest, AutomatchTimesOutAndRestarts)
{
    open();
    click(window->startButton);
    ASSERT_EQ(net.matchRequests.size(), 1u);
    // Twenty seconds at 60 frames a second, and two frames to spare so that the timer has surely
    // fired.
    frames(20 * 60 + 2);
    EXPECT_EQ(net.endReasons, std::vector<int32_t>{kEndCancelled});
    EXPECT_EQ(window->getStatus(), "No players online...");
    frames(3 * 60);
    EXPECT_EQ(net.matchRequests.size(), 2u) << "restarted 3 seconds later";
    EXPECT_EQ(window->getStatus(), "Automatching...") << "no server selected: the text unchanged";
    // Cancel stops the timers and goes back to the online page.
    click(window->cancelButton);
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice);
    // Thirty seconds are longer than the 20-second time-out and the 3-second restart together, so
    // a timer that outlived Cancel would add a third request.
    frames(30 * 60);
    EXPECT_EQ(net.matchRequests.size(), 2u);
    EXPECT_TRUE(top.alerts.empty());

    // A refused request hides the lobby.
    net.acceptRequests = false;
    // The network now turns the request down, and the frames after the click let the lobby finish
    // hiding.
    click(window->startButton);
    frames(30);
    EXPECT_FALSE(window->isOpen());
}

TEST_F(MultiplayerWindowTest, EndReasonsOfACustomGameAreAlerts)
{
    struct Case {
        int32_t reason;
        const char* text;
    };
    for (const Case& c : {Case{kEndKicked, "You were kicked from the game!"},
                          Case{kEndTimedOut, "The match timed out while waiting for other players."},
                          Case{kEndPlayerLeft, "The host has left the game!"},
                          Case{kEndServiceFailed, "The other players have left the game!"}}) {
        SCOPED_TRACE(c.reason);
        top.alerts.clear();
        // joinCustom insists on exactly one title, and top lives on from case to case.
        top.inputTitles.clear();
        net.defaultServer = "eu";
        open();
        joinCustom("Castle Night");
        // The typed "Castle Night" is put in lower case, and that form is what is sent to the
        // service and shown in the status.
        EXPECT_EQ(window->gameName, "castle night");
        EXPECT_EQ(net.matchRequests.back().name, "castle night");
        EXPECT_EQ(window->getStatus(), "Connecting: castle night (Europe)...");
        net.inMatch = true;
        net.addOther("p2", "Bryn");
        // The match has another player when the end is told, and the reason alone differs between
        // the cases, so it alone picks the text.
        net.queue(kGNSessionEndedBeforeGame, {{"reason", c.reason}});
        frames(1);
        EXPECT_EQ(top.alerts, std::vector<std::string>{c.text});
        frames(30);
        EXPECT_FALSE(window->isOpen()) << "each alert hides the lobby";
        closeWindow();
        net.inMatch = false;
        net.others.clear();
    }
}

TEST_F(MultiplayerWindowTest, TheCustomGameRowsAndTheOwnCancelRaiseNoAlert)
{
    net.defaultServer = "eu";
    open();
    click(window->customButton);
    top.enterText("Castle Night");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Game: castle night", "Server: Europe"}));
    // The next-server button of the server row.
    auto* next = dynamic_cast<LabelButton*>(window->playerList->getItem(1)->getChildAt(
        window->playerList->getItem(1)->getNumChildren() - 1));
    ASSERT_NE(next, nullptr);
    // The button was picked by its place as the row's last child; the tag confirms that it is the
    // right one before it is clicked.
    EXPECT_EQ(next->getIntProperty(GameMultiplayerWindow::kRowKindTag), kRowNextServer);
    click(next);
    EXPECT_EQ(window->selectedServer, "us");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Game: castle night", "Server: USA"}));

    click(window->startButton);
    ASSERT_EQ(window->getState(), kLobbyCustomGame);
    net.inMatch = true;
    // Being host makes the status read "Hosting" once the match is ready.
    net.isHost = true;
    net.queue(kGNMatchReady);
    frames(1);
    EXPECT_EQ(window->getStatus(), "Hosting: castle night (USA)");
    click(window->cancelButton);
    EXPECT_EQ(net.endReasons, std::vector<int32_t>{kEndCancelled});
    // The lobby gets two frames to take in the end of its own session before the page and the
    // alerts are checked.
    frames(2);
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice);
    EXPECT_TRUE(top.alerts.empty()) << "the lobby's own cancel";
    EXPECT_TRUE(window->isOpen());

    // A closed name input with no name returns to the online page.
    click(window->customButton);
    // Called by hand, because the recording layer opens no input window that could be closed.
    window->onNameInputClosed();
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice);
}

TEST_F(MultiplayerWindowTest, EndReasonsOfAnAutomatch)
{
    open();
    // Before the handshake the automatch starts again, silently.
    click(window->startButton);
    const size_t requests = net.matchRequests.size();
    // The session is over when its end is told.
    net.queue(kGNSessionEndedBeforeGame, {{"reason", kEndPlayerLeft}});
    frames(1);
    EXPECT_EQ(net.matchRequests.size(), requests + 1);
    EXPECT_TRUE(top.alerts.empty());
    // A poor connection ends it without a word.
    net.queue(kGNSessionEndedBeforeGame, {{"reason", kEndPoorConnection}});
    frames(1);
    EXPECT_TRUE(top.alerts.empty());
    // Once everybody is connected and the handshake began, a departure is told.
    net.handshakeBegun = true;
    net.queue(kGNSessionEndedBeforeGame, {{"reason", kEndPlayerLeft}});
    frames(1);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"One or more players have disconnected!"});
}

TEST_F(MultiplayerWindowTest, ServiceErrorsAreAlerts)
{
    open();
    // The empty braces are the event's numbers, the second pair its texts. A service error with an
    // "error" text shows that text as it stands.
    net.queue(kGNServiceError, {}, {{"error", "The room is closed."}});
    frames(30);
    EXPECT_FALSE(window->isOpen());
    closeWindow();
    open();
    // With no text in the event the lobby falls back on its general message. The alerts were not
    // cleared, so the check below covers both errors in order.
    net.queue(kGNServiceError);
    frames(1);
    EXPECT_EQ(top.alerts,
              (std::vector<std::string>{"The room is closed.", "There was an error while finding a match."}));
    closeWindow();
    top.alerts.clear();
    open();
    // A cloud event has a message of its own and, like the errors, closes the lobby.
    net.queue(kGNCloudEvent);
    frames(1);
    EXPECT_EQ(top.alerts, std::vector<std::string>{
                              "There was an error connecting to the matchmaking server. Please try again later."});
    frames(30);
    EXPECT_FALSE(window->isOpen());
}

TEST_F(MultiplayerWindowTest, ThePlayerCountStaysWithinItsLimits)
{
    open();
    ASSERT_EQ(window->playerCount, 4) << "opens at the maximum";
    // Already at 4 of 4: the click leaves the count alone and shows a message.
    click(window->addPlayerButton);
    EXPECT_EQ(window->playerCount, 4);
    EXPECT_EQ(top.messages, std::vector<std::string>{"You can't add any more players to this game."});
    // Two clicks go from 4 to 2, the minimum; the third one below is refused with a message and
    // the count stays at 2.
    click(window->removePlayerButton);
    click(window->removePlayerButton);
    EXPECT_EQ(window->playerCount, 2);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Player 2"}));
    click(window->removePlayerButton);
    EXPECT_EQ(window->playerCount, 2);
    EXPECT_EQ(top.messages.back(), "You can't remove any more players from this game.");
    EXPECT_GT(window->addPlayerButton->alpha, 0.0f);

    // A network of two players hides the buttons.
    closeWindow();
    net.moreThanTwo = false;
    open();
    // open asked for 4, so the 2 is the lobby's own cut to what the network can hold.
    EXPECT_EQ(window->maxPlayers, 2);
    EXPECT_EQ(window->addPlayerButton->alpha, 0.0f);
    EXPECT_EQ(window->removePlayerButton->alpha, 0.0f);
    EXPECT_GT(window->startButton->alpha, 0.0f);
}

TEST_F(MultiplayerWindowTest, ClosingTheLobbyEndsARequestStillMatching)
{
    open();
    click(window->startButton);
    // Closed in the middle of matching with closeWhileMatching not set, so the request is given up
    // along with the window.
    window->hide(false);
    frames(2);
    EXPECT_EQ(window->getState(), kLobbyLeaving);
    EXPECT_FALSE(net.endReasons.empty());
    EXPECT_EQ(net.endReasons.front(), kEndCancelled);
    // Events after leaving reach the lobby no more.
    top.alerts.clear();
    // In an open lobby this event raises an alert, so the empty list shows that the lobby no
    // longer listens.
    net.queue(kGNServiceError);
    frames(1);
    EXPECT_TRUE(top.alerts.empty());
}

TEST_F(MultiplayerWindowTest, AHiddenLobbyMatchesOnAndLeavesWhenTheGameStarts)
{
    open();
    // Lets the window hide itself once matching starts without giving up the request, the opposite
    // of a plain hide.
    window->closeWhileMatching = true;
    click(window->startButton);
    frames(30);
    EXPECT_FALSE(window->isOpen()) << "hidden while matching";
    EXPECT_TRUE(window->isDone());
    EXPECT_EQ(window->getState(), kLobbyAutomatching);
    EXPECT_TRUE(net.endReasons.empty()) << "the request goes on";
    // Found and rated behind the hidden window: the match starts.
    net.inMatch = true;
    net.addOther("p2", "Bryn");
    net.queue(kGNMatchConnected);
    frames(1);
    EXPECT_EQ(net.gamesStarted, 1);
    net.queue(kGNGameStarting);
    frames(1);
    EXPECT_EQ(window->getState(), kLobbyLeaving);
    // Done means hidden while still matching; it drops back to false when the lobby leaves for the
    // game.
    EXPECT_FALSE(window->isDone());
    EXPECT_TRUE(net.endReasons.empty());

    // Hidden again, then opened by the player: it starts afresh.
    closeWindow();
    net.inMatch = false;
    net.others.clear();
    open();
    window->closeWhileMatching = true;
    click(window->startButton);
    frames(30);
    ASSERT_TRUE(window->isDone());
    // The same window is shown again while its automatch runs; opening it clears the done mark and
    // returns to the online page.
    window->show(false, -1);
    frames(1);
    EXPECT_FALSE(window->isDone());
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice);
}

TEST_F(MultiplayerWindowTest, TheTabsLeadOnlineOrToLocalPlay)
{
    // With online support the lobby opens on the tabs page; otherwise it goes straight to the
    // online page, as in the other tests.
    net.onlineSupported = true;
    net.bluetooth = false;
    open();
    ASSERT_EQ(window->getState(), kLobbyTabs);
    EXPECT_GT(window->globalTab->alpha, 0.0f);
    EXPECT_EQ(window->playerList->alpha, 0.0f);
    click(window->globalTab);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"You don't have an internet connection!"})
        << "the default reachability has none";
    EXPECT_EQ(window->getState(), kLobbyTabs);
    // The tabs page keeps the status line hidden though "Automatching..." pulsed before.
    window->setState(kLobbyOnlineChoice);
    window->setState(kLobbyAutomatching);
    window->setState(kLobbyTabs);
    // A second and a half gives a pulse left running the time to bring the text back into sight.
    frames(90);
    EXPECT_EQ(window->statusText->alpha, 0.0f);
    // Bluetooth is off and Wi-Fi was not turned on, so the tab answers with the network's own
    // message.
    click(window->localTab);
    EXPECT_EQ(top.alerts.back(), net.getUnavailableMessage());
}

TEST_F(MultiplayerWindowTest, FriendsAreChosenInvitedAndDroppedWithThePlayerCount)
{
    // Set before open, so that the free places in the list carry their invite buttons.
    net.invites = true;
    net.addInvitee("f1", "Bryn", -1);
    net.addInvitee("f2", "Cass", -1);
    open();
    ASSERT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Player 2", "Player 3", "Player 4"}));
    for (int i = 0; i < 2; ++i) {
        // Row 0 is the player's own, so the first pass invites from row 1 and the second from row
        // 2.
        LabelButton* invite = rowButton(window->playerList->getItem(1 + i), kRowInviteSlot);
        ASSERT_NE(invite, nullptr);
        click(invite);
        ASSERT_EQ(window->getState(), kLobbyChoosingFriend);
        // The friends are loaded anew at each visit to the page: one load after the first pass,
        // two after the second.
        EXPECT_EQ(net.friendLoads, i + 1);
        net.queue(kGNPlayersLoaded);
        frames(1);
        EXPECT_EQ(window->getStatus(), "Choose a friend to invite:");
        // The skin's friend rows have no button: the row itself is tapped.
        DisplayObject* friendRow = window->playerList->getItem(i);
        EXPECT_EQ(rowButton(friendRow, kRowInviteFriend), nullptr);
        friendRow->dispatchEvent(kButtonClick);
        ASSERT_EQ(window->getState(), kLobbyOnlineChoice);
    }
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Inviting: Bryn", "Inviting: Cass", "Player 4"}));
    // Three players still hold both friends; two drop the last one.
    click(window->removePlayerButton);
    // Going from 4 to 3 leaves two places beside the player, enough for both friends. Going to 2
    // leaves one, and f2 is dropped.
    EXPECT_EQ(window->chosenInvitees.size(), 2u);
    click(window->removePlayerButton);
    EXPECT_EQ(window->chosenInvitees, std::set<std::string>{"f1"});
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Inviting: Bryn"}));

    click(window->startButton);
    ASSERT_EQ(window->getState(), kLobbyWaitingInvitees);
    ASSERT_EQ(net.invited.size(), 1u);
    EXPECT_EQ(net.invited[0], std::set<std::string>{"f1"});
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Ash", "Waiting for Bryn..."}));
    // An answer from somebody not invited is ignored.
    net.queue(kGNInviteeAnswered, {{"response", 54}}, {{"playerId", "f2"}});
    frames(1);
    EXPECT_TRUE(top.alerts.empty());
    EXPECT_EQ(window->getState(), kLobbyWaitingInvitees);
    // The last invited friend declining withdraws the invitations.
    net.queue(kGNInviteeAnswered, {{"response", 54}}, {{"playerId", "f1"}});
    frames(1);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"Bryn declined to join your game."});
    EXPECT_EQ(window->getState(), kLobbyOnlineChoice);
    // At least one, since the test does not fix how many times the lobby withdraws the
    // invitations.
    EXPECT_GE(net.invitesCancelled, 1);
}

TEST_F(MultiplayerWindowTest, JoiningALocalHostConnectsTimesOutAndCancels)
{
    net.onlineSupported = true;
    net.wifi = true;
    open();
    click(window->localTab);
    ASSERT_EQ(window->getState(), kLobbyWifiSearching);
    EXPECT_EQ(window->lobbyMode, kLobbyLocalWifi);
    ASSERT_FALSE(net.localCalls.empty());
    // The session name is made of the app name, the player group 3 that open sets, and the game
    // version, so the search is tied to all three.
    EXPECT_EQ(net.localCalls.back(), "join " + window->appName + ".3.v" + net.getGameVersion());
    EXPECT_EQ(window->getStatus(), "Join a game:");
    EXPECT_GT(window->newGameButton->alpha, 0.0f);

    // Maps the host's id to its name: the row shows "Bryn's Game", while the connect call uses
    // "h1".
    net.foundServers["h1"] = "Bryn";
    net.queue(kGNServerFoundOrLost);
    frames(1);
    ASSERT_EQ(rowTexts(), std::vector<std::string>{"Bryn's Game"});
    LabelButton* join = rowButton(window->playerList->getItem(0), kRowJoin);
    ASSERT_NE(join, nullptr);
    click(join);
    EXPECT_EQ(net.localCalls.back(), "connect h1");
    EXPECT_EQ(top.keyed, std::vector<std::string>{"waitingToConnectAlert"});
    // Nobody answers within the skin's 10 seconds.
    frames(10 * 60 + 2);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"The connection timed out."});
    EXPECT_EQ(net.localCalls.back(), "disconnect");
    EXPECT_TRUE(window->connectingServer.empty());

    // Connected this time; Cancel leaves the host for the peer search.
    click(join);
    net.queue(kGNConnectedToHost);
    frames(1);
    ASSERT_EQ(window->getState(), kLobbyJoinedWifi);
    // Longer than the 10-second time-out, so a timer still running after the connection would add
    // a second alert.
    frames(15 * 60);
    EXPECT_EQ(top.alerts.size(), 1u) << "the time-out was cancelled";
    click(window->cancelButton);
    EXPECT_EQ(window->getState(), kLobbyPeerSearching);
    // Finding "peer " at position 0 means the call starts with it; what follows is left open.
    EXPECT_EQ(net.localCalls.back().rfind("peer ", 0), 0u);
}

TEST_F(MultiplayerWindowTest, APeerAskingTwiceIsAskedAboutOnce)
{
    net.onlineSupported = true;
    open();
    click(window->localTab);
    ASSERT_EQ(window->getState(), kLobbyPeerSearching) << "no Wi-Fi: peer mode";
    net.pendingPeers["q1"] = "Cass";
    net.queue(kGNPeersChanged);
    frames(1);
    // The peer is still pending when the second event comes, so the lobby must remember that its
    // question is already open.
    net.queue(kGNPeersChanged);
    frames(1);
    EXPECT_EQ(top.questions, std::vector<std::string>{"Would you like to allow Cass to join your game?"});
    // Closed without accepting: the peer is denied, and a new request asks again.
    AlertWindow* question = top.findAlertNamed("q1");
    ASSERT_NE(question, nullptr);
    question->hide(false);
    EXPECT_EQ(net.localCalls.back(), "deny q1");
    // q1 was never taken out of the pending peers, so the same event is enough to bring the
    // question back once the first one is closed.
    net.queue(kGNPeersChanged);
    frames(1);
    EXPECT_EQ(top.questions.size(), 2u);
}

}  // namespace
