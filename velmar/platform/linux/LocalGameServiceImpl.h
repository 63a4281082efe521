#pragma once

// The local game service's inside, shared by its player and records part
// (LocalGameService.cpp) and its matchmaking part (LocalGameMatchmaker.cpp).

#include "velmar/io/KeyValueFile.h"
#include "velmar/platform/linux/LocalGameService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LocalMatchmaker;

struct LocalGameService::Impl {
    explicit Impl(LocalGameService& owner);
    ~Impl();

    LocalGameService& owner;
    // Guards everything below; callbacks run outside it (see post()).
    std::recursive_mutex lock;
    std::vector<std::function<void()>> pending;

    LocalGameServiceDelegate* delegate = nullptr;
    KeyValueFile store;
    bool storeLoaded = false;
    bool storeDamaged = false;
    std::string playerId; // the configured or kept random id
    bool authenticated = false;
    std::vector<LocalGameFriend> friends;
    std::vector<LocalAchievementDescription> descriptions;
    bool descriptionsLoaded = false;

    std::unique_ptr<LocalMatchmaker> matchmaker;

    // Queues a callback for the next poll().
    void post(std::function<void()> call);
    void ensureStore();
    bool saveStore();
    // Remembers a player met in a match so that its record can be loaded.
    void rememberPlayer(const std::string& id, const std::string& alias);
    bool knownAlias(const std::string& id, std::string& alias) const;
    void loadDescriptions();
};

// Milliseconds on the steady clock.
int64_t localServiceNowMs();

// Matchmaking between services: UDP discovery on the settings' port, then one
// TCP connection per client to the host, who relays the match's messages.
class LocalMatchmaker {
public:
    explicit LocalMatchmaker(LocalGameService::Impl& service);
    ~LocalMatchmaker();

    void poll();
    void findMatch(const LocalMatchRequest& request, LocalGameService::MatchCompletion done);
    void matchForInvite(const LocalGameInvite& invite, LocalGameService::MatchCompletion done);
    void addPlayersToMatch(const std::shared_ptr<LocalGameMatch>& match, const LocalMatchRequest& request,
                           LocalGameService::Completion done);
    void cancel();
    void cancelInvite(const std::string& playerId);
    void finishMatchmaking(const std::shared_ptr<LocalGameMatch>& match);
    int32_t activity(bool anyGroup, uint32_t group) const;
    // Stops answering invitations (signed out).
    void stopListening();

    uint64_t dropped = 0;

    struct State;

private:
    std::unique_ptr<State> state;
};
