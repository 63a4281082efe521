/*
 * Test doubles that let the game network plug-in run without a real service, match or peer
 * session. The fixture installs two factories; when the plug-in asks for a service or a session it
 * gets a fake, and the fixture keeps a raw pointer so the test can steer it and read what was
 * asked. Answers to queued requests stay in the fake service until poll() runs, while match
 * searches wait for the test to complete them by hand. The peer sessions write to one shared log,
 * which shows the order of their teardown even after they are gone. The fixture has to exist
 * before the plug-in asks for its service.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/platform/ios/IOSPluginGameNetwork.h"
#include "velmar/services/Device.h"

// A game service whose answers the test gives. Completions wait for poll(),
// as the real service's do.
class FakeGameService : public LocalGameService {
public:
    explicit FakeGameService(bool configured) : LocalGameService(LocalGameServiceSettings{}), configured(configured) {}

    // Read at each call and again when a sign-in answer is delivered, not copied into the answer,
    // so a test may change it after the plug-in has its service.
    bool configured;
    bool authenticated = false;
    bool refuseSignIn = false;
    // Not owned, and null until setDelegate() is called, so it is checked before use.
    LocalGameServiceDelegate* serviceDelegate = nullptr;
    LocalGamePlayer player{"local-1", "Ana", "Ana D.", false};
    // Answers waiting for the next poll(), in the order of the requests. They capture this where
    // they need the fields, which works because the service itself holds them.
    std::vector<std::function<void()>> pending;

    // What the plug-in asked for.
    std::vector<std::string> calls;
    // Whole requests are kept, so a test can later call the response handler stored inside one.
    std::vector<LocalMatchRequest> matchRequests;
    // Filled by findMatch() and by matchForInvite(), while matchRequests is filled by findMatch()
    // alone. The indexes of the two lists agree only as long as no invite came in between.
    std::vector<MatchCompletion> matchCompletions;
    std::vector<std::pair<std::string, int64_t>> reportedScores;
    std::vector<std::pair<std::string, double>> reportedAchievements;

    // Answers.
    bool failPlayerLoad = false;
    std::vector<LocalGamePlayer> knownPlayers;
    std::vector<LocalAchievementDescription> descriptions;
    std::vector<LocalAchievementProgress> progress;

    void poll() override
    {
        // The queue is swapped out before the loop because an answer may make a new request. That
        // request lands in the empty pending list and waits for the next poll(); pushed onto the
        // list being walked, it could invalidate the loop's iterators.
        std::vector<std::function<void()>> due;
        due.swap(pending);
        for (auto& call : due) call();
    }
    void setDelegate(LocalGameServiceDelegate* newDelegate) override { serviceDelegate = newDelegate; }
    bool isConfigured() const override { return configured; }
    void authenticate(Completion done) override
    {
        calls.push_back("authenticate");
        pending.push_back([this, done] {
            // Decided when the answer is delivered, not when it was asked for, so refuseSignIn
            // still counts if it is set between authenticate() and the tick.
            if (refuseSignIn || !configured) {
                LocalGameError error{LocalGameError::notConfigured, "no player"};
                // The error lives on this stack frame, so the receiver must copy whatever it wants
                // to keep after the call.
                done(&error);
                return;
            }
            // The flag is set before the delegate hears of the change, so a delegate that asks
            // isAuthenticated() at once gets true. The completion comes last.
            authenticated = true;
            if (serviceDelegate != nullptr) serviceDelegate->authenticationChanged();
            done(nullptr);
        });
    }
    bool isAuthenticated() const override { return authenticated; }
    LocalGamePlayer localPlayer() const override { return player; }
    void loadPlayers(const std::vector<std::string>& ids,
                     std::function<void(const std::vector<LocalGamePlayer>&, const LocalGameError*)> done) override
    {
        calls.push_back("loadPlayers");
        // The ids are captured by value because the caller's list may be gone by the time poll()
        // runs. failPlayerLoad is read on delivery.
        pending.push_back([this, ids, done] {
            if (failPlayerLoad) {
                LocalGameError error{LocalGameError::unknownPlayer, "unknown"};
                done({}, &error);
                return;
            }
            std::vector<LocalGamePlayer> found;
            // Any id gets a made-up record, in the order asked: "a-player" comes back with the
            // alias "Alias a-player" and the display name "Shown a-player". No sorting happens
            // here, so an order by id must come from the plug-in.
            for (const std::string& id : ids) found.push_back({id, "Alias " + id, "Shown " + id, false});
            done(found, nullptr);
        });
    }
    void findMatch(const LocalMatchRequest& request, MatchCompletion done) override
    {
        calls.push_back("findMatch");
        matchRequests.push_back(request);
        // Not put into pending: poll() never answers a match search. A test that wants an answer
        // calls the stored completion itself.
        matchCompletions.push_back(done);
    }
    void matchForInvite(const LocalGameInvite&, MatchCompletion done) override
    {
        calls.push_back("matchForInvite");
        matchCompletions.push_back(done);
    }
    void cancel() override { calls.push_back("cancel"); }
    void cancelInvite(const std::string&) override { calls.push_back("cancelInvite"); }
    void finishMatchmaking(const std::shared_ptr<LocalGameMatch>&) override { calls.push_back("finishMatchmaking"); }
    void reportScore(const std::string& category, int64_t value, Completion done) override
    {
        // Reports go into their own list and not into calls, so a check on calls alone does not
        // show that no score was sent.
        reportedScores.emplace_back(category, value);
        pending.push_back([done] { done(nullptr); });
    }
    void loadScores(const std::string&, LocalLeaderboardPlayerScope, LocalLeaderboardTimeScope, int32_t, int32_t,
                    std::function<void(const std::vector<LocalLeaderboardScore>&, const LocalGameError*)> done) override
    {
        calls.push_back("loadScores");
        pending.push_back([done] { done({}, nullptr); });
    }
    void loadAchievementDescriptions(
        std::function<void(const std::vector<LocalAchievementDescription>&, const LocalGameError*)> done) override
    {
        calls.push_back("loadAchievementDescriptions");
        // The list is read on delivery, so what the test has set by the time of the tick is what
        // arrives, even if the request was made earlier.
        pending.push_back([this, done] { done(descriptions, nullptr); });
    }
    void loadAchievements(
        std::function<void(const std::vector<LocalAchievementProgress>&, const LocalGameError*)> done) override
    {
        calls.push_back("loadAchievements");
        pending.push_back([this, done] { done(progress, nullptr); });
    }
    void reportAchievement(const std::string& identifier, double percent, Completion done) override
    {
        reportedAchievements.emplace_back(identifier, percent);
        pending.push_back([done] { done(nullptr); });
    }
    void resetAchievements(Completion done) override
    {
        calls.push_back("resetAchievements");
        pending.push_back([done] { done(nullptr); });
    }
};

// A match that counts sends and ignores the data in them. Its ids stand in descending order, so
// numbering players by id gives another result than numbering them by position.
class FakeMatch : public LocalGameMatch {
public:
    std::vector<std::string> ids{"b-player", "a-player"};
    int32_t expected = 0;
    int32_t sends = 0;
    bool failSends = false;
    bool disconnected = false;

    std::vector<std::string> playerIds() const override { return ids; }
    int32_t expectedPlayerCount() const override { return expected; }
    bool sendDataToAllPlayers(const uint8_t*, size_t, bool, LocalGameError*) override
    {
        // Counted before the outcome is known, so a failed send counts as well. Failure shows only
        // in the return value; the error argument is left untouched.
        ++sends;
        return !failSends;
    }
    bool sendData(const uint8_t*, size_t, const std::vector<std::string>&, bool, LocalGameError*) override
    {
        ++sends;
        return !failSends;
    }
    void disconnect() override { disconnected = true; }
    LocalGameMatchDelegate* currentDelegate() const { return delegate; }
};

// A peer session the test drives; it reports its own end through `gone`.
class FakePeerSession : public PeerSession {
public:
    FakePeerSession(PeerSessionMode mode, std::string id, std::shared_ptr<std::vector<std::string>> log)
        : mode(mode), ownId(std::move(id)), log(std::move(log))
    {
    }
    // Logging from the destructor shows the moment the last owner let go of the session. The
    // session shares ownership of the log, so the log is still there to write to.
    ~FakePeerSession() override { log->push_back("released " + ownId); }

    PeerSessionMode mode;
    std::string ownId;
    std::string sessionName = "session";
    std::string name = "name";
    std::shared_ptr<std::vector<std::string>> log;
    PeerSessionDelegate* sessionDelegate = nullptr;
    bool available = false;
    std::vector<std::string> denied;

    PeerSessionMode sessionMode() const override { return mode; }
    const std::string& sessionId() const override { return sessionName; }
    const std::string& displayName() const override { return name; }
    const std::string& peerId() const override { return ownId; }
    // The test reaches the plug-in through this pointer, calling the delegate as a remote peer's
    // request would.
    void setDelegate(PeerSessionDelegate* newDelegate) override { sessionDelegate = newDelegate; }
    PeerSessionDelegate* delegate() const override { return sessionDelegate; }
    void setAvailable(bool value) override
    {
        available = value;
        // Gives lines such as "available peer-1", so one log can tell several sessions apart.
        log->push_back(std::string(value ? "available " : "unavailable ") + ownId);
    }
    bool isAvailable() const override { return available; }
    double disconnectTimeout() const override { return 20.0; }
    void setDisconnectTimeout(double) override {}
    // Reports success and does nothing more: no change of state follows unless the test calls the
    // delegate.
    bool connectToPeer(const std::string&, double) override { return true; }
    void cancelConnectToPeer(const std::string&) override {}
    bool acceptConnectionFromPeer(const std::string&, std::string*) override { return true; }
    void denyConnectionFromPeer(const std::string& peerId) override { denied.push_back(peerId); }
    bool sendDataToPeers(const uint8_t*, size_t, const std::vector<std::string>&, bool, std::string*) override
    {
        return true;
    }
    bool sendDataToAllPeers(const uint8_t*, size_t, bool, std::string*) override { return true; }
    std::string displayNameForPeer(const std::string& peerId) const override { return "Name of " + peerId; }
    std::vector<std::string> peersWithConnectionState(PeerState) const override { return {}; }
    void disconnectPeerFromAllPeers(const std::string&) override {}
    // Only noted in the log; the delegate is not told about it.
    void disconnectFromAllPeers() override { log->push_back("disconnect " + ownId); }
    void poll() override {}
};

// The plug-in with its receive step recorded, so a test sees which data got through.
class RecordingPlugin : public IOSPluginGameNetwork {
public:
    std::vector<std::string> receivedFrom;
    // Does not call the base class, so the bytes are never parsed and a test may pass a buffer of
    // any content.
    void receiveData(const std::string& senderId, const void*, int32_t) override { receivedFrom.push_back(senderId); }
};

// Installs the fakes and the device figures the plug-in reads; puts the
// real ones back afterwards.
struct GameCenterFixture {
    // Null until the factory runs. The service belongs to whoever asked for it, so this pointer
    // must not be used once that owner is gone.
    FakeGameService* service = nullptr;
    // Not owned either. Entry i is the session with the id "peer-" plus i + 1. An entry stays here
    // after its session is released, and from then on only the log may be consulted.
    std::vector<FakePeerSession*> sessions;
    std::shared_ptr<std::vector<std::string>> sessionLog = std::make_shared<std::vector<std::string>>();
    // Saved by the member initialisers, which run before the constructor body overwrites the
    // globals.
    int32_t savedCode = deviceCode;
    int32_t savedClass = deviceClass;

    // The default of 26 is a code for which the plug-in reports support when a player is
    // configured; the support cases in the tests show 1, 2 and 5 being turned down.
    explicit GameCenterFixture(bool configured = true, int32_t code = 26)
    {
        deviceCode = code;
        deviceClass = 0;
        // A fixed rate makes time-outs countable in frames: two minutes are 60 * 60 * 2 = 7200.
        setFrameRate(60);
        // The factory captures this, so the fixture must stay where it is and outlive every use of
        // the factory.
        IOSPluginGameNetwork::setServiceFactory([this, configured](const std::string&) {
            auto made = std::make_unique<FakeGameService>(configured);
            // The raw pointer has to be taken before the move, which leaves made empty.
            service = made.get();
            return std::unique_ptr<LocalGameService>(std::move(made));
        });
        LocalPeerSession::setFactory([this](PeerSessionMode mode, const std::string&, const std::string&) {
            // The number is worked out before the session is added: with an empty list, 0 + 1
            // gives "peer-1".
            auto made = std::make_unique<FakePeerSession>(mode, "peer-" + std::to_string(sessions.size() + 1),
                                                          sessionLog);
            sessions.push_back(made.get());
            return std::unique_ptr<PeerSession>(std::move(made));
        });
    }
    ~GameCenterFixture()
    {
        // The factories go as well as the figures, because they point into this fixture and would
        // be left dangling.
        IOSPluginGameNetwork::setServiceFactory(nullptr);
        LocalPeerSession::setFactory(nullptr);
        deviceCode = savedCode;
        deviceClass = savedClass;
    }
};
