#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/services/IGameNetwork.h"

// A game network that answers as a test says and records what it is asked:
// requests are accepted or refused by a flag, the match's other players and
// its quality are set by hand, and events are queued for the next update
// (each frame of a test runs one), as a plug-in would queue them.
class ScriptedGameNetwork : public IGameNetwork {
public:
    struct MatchRequest {
        int32_t minPlayers;
        int32_t maxPlayers;
        int32_t group;
        float skill;
        std::string name; // named games only
    };

    ScriptedGameNetwork()
    {
        loggedIn = true;
        localPlayer = createPlayerRecord();
        localPlayer->playerId = "me";
        localPlayer->name = "Ash";
        localPlayer->displayName = "Ash";
    }

    // ---- what the test sets ----
    bool onlineSupported = false;
    bool moreThanTwo = true;
    bool customGames = true;
    bool invites = false;
    bool acceptRequests = true;
    bool acceptMorePlayers = true;
    bool inMatch = false;
    bool inGame = false;
    bool pendingInvite = false;
    bool connected = true;
    std::vector<std::string> others;            // the match's other players' ids
    std::map<std::string, std::string> servers = {{"eu", "Europe"}, {"us", "USA"}};
    std::string defaultServer;

    // ---- what the window asked ----
    std::vector<MatchRequest> matchRequests;
    std::vector<int32_t> endReasons;
    std::vector<std::string> serverKeys;
    int32_t gamesStarted = 0;
    int32_t handshakes = 0;
    int32_t moreRequests = 0;
    std::vector<std::string> kicked;

    // Another player joins the match (known by name when given).
    void addOther(const std::string& id, const std::string& name = "")
    {
        others.push_back(id);
        if (!name.empty())
            addPlayer(id, name, -1, false);
    }
    void queue(int32_t type, const std::map<std::string, int32_t>& ints = {},
               const std::map<std::string, std::string>& texts = {})
    {
        DataEvent* event = makeEvent(type);
        event->intValues = ints;
        event->stringValues = texts;
        queueEvent(event);
    }

    bool isSupported() override { return true; }
    bool isOnlineSupported() override { return onlineSupported; }
    bool allowsMoreThanTwoPlayers() override { return moreThanTwo; }
    bool supportsCustomGames() override { return customGames; }
    bool supportsInvites() override { return invites; }
    bool isInSession() override { return inMatch; }
    bool isInOnlineMatch() override { return inMatch; }
    bool isInGame() override { return inGame; }
    bool hasPendingInvite() override { return pendingInvite; }
    bool allPlayersConnected() override { return connected; }
    int32_t getMatchPlayerCount() override { return inMatch ? static_cast<int32_t>(others.size()) : 0; }
    std::string getMatchPlayerId(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(others.size()) ? others[index] : std::string();
    }
    std::string getServiceName() override { return "Scripted Service"; }
    std::string getServerKey() override { return defaultServer; }
    std::string getServerName(const std::string& key) override
    {
        auto found = servers.find(key);
        return found == servers.end() ? std::string() : found->second;
    }
    std::string getNextServerKey(const std::string& key) override
    {
        auto found = servers.upper_bound(key);
        return found == servers.end() ? servers.begin()->first : found->first;
    }
    void setServerKey(const std::string& key) override
    {
        serverKeys.push_back(key);
        serverKey = key;
    }
    bool findMatchForSkill(int32_t minPlayers, int32_t maxPlayers, int32_t group, float skill) override
    {
        matchRequests.push_back({minPlayers, maxPlayers, group, skill, {}});
        return acceptRequests;
    }
    bool findNamedGame(const std::string& name, int32_t minPlayers, int32_t maxPlayers, int32_t group) override
    {
        matchRequests.push_back({minPlayers, maxPlayers, group, 0.0f, name});
        return acceptRequests;
    }
    bool requestMorePlayers() override
    {
        ++moreRequests;
        return acceptMorePlayers;
    }
    // Ends what runs and tells the lobby as a plug-in does (event 32).
    void endSession(int32_t reason) override
    {
        endReasons.push_back(reason);
        if (!inMatch)
            return;
        inMatch = false;
        others.clear();
        queue(kGNSessionEndedBeforeGame, {{"reason", reason}});
    }
    // The test announces the start (event 19) when it wants it.
    void startGame() override { ++gamesStarted; }
    void beginHandshake(bool) override
    {
        ++handshakes;
        handshakeBegun = true;
    }
    void kickPlayer(const std::string& id) override { kicked.push_back(id); }

    // Friends and invitations.
    int32_t friendLoads = 0;
    std::vector<std::set<std::string>> invited;
    int32_t invitesCancelled = 0;
    void loadFriends() override { ++friendLoads; }
    bool findMatchWithInvitees(const std::set<std::string>& ids, int32_t, int32_t, int32_t, float) override
    {
        invited.push_back(ids);
        return acceptRequests;
    }
    void cancelInvites() override { ++invitesCancelled; }

    // Local play: only what the lobby asks.
    bool wifi = false;
    std::vector<std::string> localCalls; // "host", "join", "peer", "connect <id>", "accept <id>", "deny <id>"
    bool isLocalWifiAvailable() override { return wifi; }
    bool bluetooth = true;
    bool isBluetoothAvailable() override { return bluetooth; }
    std::string hostLocalGame(const std::string&, const std::string& sessionId) override
    {
        localCalls.push_back("host " + sessionId);
        return "me";
    }
    std::string joinLocalGame(const std::string&, const std::string& sessionId) override
    {
        localCalls.push_back("join " + sessionId);
        return "me";
    }
    std::string startPeerLocalGame(const std::string&, const std::string& sessionId) override
    {
        localCalls.push_back("peer " + sessionId);
        return "me";
    }
    void connectToServer(const std::string& id, float) override { localCalls.push_back("connect " + id); }
    void acceptPeer(const std::string& id) override { localCalls.push_back("accept " + id); }
    void denyPeer(const std::string& id) override { localCalls.push_back("deny " + id); }
    void disconnectPeers() override { localCalls.push_back("disconnect"); }
};
