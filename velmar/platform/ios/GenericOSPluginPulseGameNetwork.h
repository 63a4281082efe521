#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "realtime/common/src/Hashtable.h"
#include "velmar/platform/ios/IOSPluginGameNetwork.h"

class VelmarPulseClient;
class VelmarPulseListener;

// Custom events of a realtime room; a wire format between devices.
enum RealtimeEventCode : uint8_t {
    kRealtimeGameMessage = 1, // byte array: one whole game-network message
    kRealtimeRoundTrip = 2,   // int32: the sender's round trip in ms
    kRealtimeKick = 3,        // int32: the actor number to remove
    kRealtimeName = 4,        // 32 bytes: the sender's name, zero-padded
};

// Where the plug-in finds the realtime service. Empty fields fall back to
// the data-store settings "realtimeNameServer" and "realtimeAppId" (default
// section), and those to a local server and the built-in application id.
struct RealtimeServiceSettings {
    std::string nameServer; // "host" or "host:port"
    std::string appId;      // a 36-character GUID text
};

// The game network for online play through the realtime service: sign-in,
// friends and local sessions as the game-centre plug-in, online matches as
// rooms of the realtime service.
class GenericOSPluginPulseGameNetwork : public IOSPluginGameNetwork {
public:
    static constexpr int32_t kMaxReliableSize = 89088;
    static constexpr int32_t kMaxUnreliableSize = 1136;
    static constexpr int32_t kNameEventSize = 32;
    static constexpr const char* kDefaultNameServer = "127.0.0.1";
    static constexpr const char* kDefaultAppId = "5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36";

    // Overrides the settings for this run (a program option, a test).
    static void setServiceSettings(const RealtimeServiceSettings& settings);
    // What a connect uses: the override, else the data store, else the defaults.
    static std::string configuredNameServer();
    static std::string configuredAppId();
    // The start of the id a player without a platform sign-in goes by:
    // derived from the device identifier one way, so that the identifier
    // itself never leaves the device.
    static std::string cloudPlayerKey();

    GenericOSPluginPulseGameNetwork();
    ~GenericOSPluginPulseGameNetwork() override;

    // Fields, in declaration order.
    bool pendingConnect = false;
    int32_t roomPlayerCount = 0;
    std::map<int32_t, std::vector<uint8_t>> actorBuffers;
    Realtime::Common::Hashtable roomProperties;
    std::unique_ptr<VelmarPulseClient> client;
    std::unique_ptr<VelmarPulseListener> listener;
    std::map<int32_t, int32_t> roundTrips;

    // Overrides, in slot order.
    int32_t getMaxReliableMessageSize() override;
    int32_t getMaxUnreliableMessageSize() override;
    int32_t getCurrentMessageSizeLimit() override;
    int32_t getServerTime() override;
    bool isInSession() override;
    bool isInOnlineMatch() override;
    void queryGroupActivity(int32_t group, float skill) override;
    bool supportsInvites() override;
    bool supportsCustomGames() override;
    int32_t getMatchPlayerCount() override;
    void setMatchThreshold(float threshold) override;
    std::string getMatchPlayerId(int32_t index) override;
    std::string getServerKey() override;
    std::string getServerName(const std::string& key) override;
    std::string getNextServerKey(const std::string& key) override;
    void endSession(int32_t reason) override;
    void update() override;
    void service() override;
    void onMatchPlayerStateChanged(int32_t change, const std::string& id, bool allConnected) override;
    void beginHandshake(bool answering) override;
    void resetPlayers() override;
    void onPlayerConnected() override;
    void requestStart() override;
    void checkConnectionQuality() override;
    void sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                       bool reliable) override;
    void sendToAll(const uint8_t* data, int32_t length, bool reliable) override;
    void kickMatchPlayer(const std::string& id) override;
    void disconnectMatch() override;
    void updateLocalPlayer() override;
    int32_t getConnectedPlayerCount() override;
    void finishMatchmaking(bool cancel) override;
    void startMatch() override;
    void createMatch(int32_t minPlayers, int32_t maxPlayers, int32_t group) override;
    // With the request's customGameName, minimum, maximum and group.
    void joinNamedMatch() override;
    void showServiceView(Event* event = nullptr) override;

    // Added operations, in slot order.
    virtual void leaveRoom(int32_t reason);
    virtual void syncRoomPlayers();
    virtual void onDisconnected();
    virtual void onActorJoined(const std::string& playerId, int32_t actorNumber, int32_t actorCount);
    virtual void onActorLeft(const std::string& playerId, int32_t actorNumber);
    virtual void bufferActorData(int32_t actorNumber, const uint8_t* message, int32_t length);

    // The listener's handling of a custom room event's payload.
    void onRoomEvent(int32_t actorNumber, uint8_t code, const Realtime::Common::Object& content);
    // The listener's creation of an automatch room after no room matched.
    void createAutomatchRoom();
    // The actor numbers and names (player ids) of the room's players, in room order.
    std::vector<std::pair<int32_t, std::string>> roomPlayers();
    // The region to connect to: the selected one, else the stored one.
    std::string regionKey();

private:
    // Scheduled by requestStart.
    void onQualityCheckDue();
    // Raises a custom event to the room (no targets: the others).
    bool raiseRoomEvent(uint8_t code, const Realtime::Common::Object& content, bool reliable, uint8_t channel,
                        const std::vector<int32_t>& targets = {});
    void broadcastRoundTripAndName();
    // Receives, acknowledges and pings for the update thread while it is
    // held up (a world built in one frame), so the server keeps this peer.
    void keepConnectionAlive();

    std::chrono::steady_clock::time_point lastServiced; // under `lock`
    std::mutex keepAliveMutex;
    std::condition_variable keepAliveWake;
    bool keepAliveStop = false; // under keepAliveMutex
    std::thread keepAliveThread;
};

// A static initialiser installs the plug-in as the game network on global
// event 6, in place of the game-centre plug-in, and removes it on event 2.
