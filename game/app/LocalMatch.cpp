#include "game/app/LocalMatch.h"

#include <ctime>
#include <memory>
#include <vector>

#include "game/app/Application.h"
#include "game/app/TurnLoop.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Sessions of earlier matches stay until the application goes: a screen of
// the last match may still let go of its listeners on one.
std::vector<std::unique_ptr<LoopbackGameNetwork>>& sessions()
{
    static std::vector<std::unique_ptr<LoopbackGameNetwork>> all;
    return all;
}

// The turn engine hears the session's start and end on the network that
// was current when its controller came; installing the same controller
// again listens on the current one.
void followTurnEngineNetwork()
{
    if (GameActionController* controller = getActionController())
        setActionController(controller);
}

// With nobody else in the session the loop is never held up, so it never
// services the network: the game's turn message goes out every frame here.
void sendLocalTurnMessages(GameApplication* app, bool on)
{
    auto* game = dynamic_cast<Application*>(app);
    if (game == nullptr)
        return;
    if (!on) {
        game->getTurnLoop().sendOutgoing = nullptr;
        return;
    }
    game->getTurnLoop().sendOutgoing = [] {
        LoopbackGameNetwork* session = getLocalMatchNetwork();
        if (session != nullptr && currentGameNetwork == session)
            session->sendOutgoing();
    };
}

}  // namespace

bool startLocalMatch(GameApplication* app, int32_t playerGroup)
{
    if (app == nullptr)
        return false;
    if (currentGameNetwork != nullptr && currentGameNetwork->isInSession())
        currentGameNetwork->endSession(GameApplication::kReasonMainMenu);
    sessions().push_back(
        std::make_unique<LoopbackGameNetwork>(kLocalMatchPlayerNumber, getCurrentPlayerName()));
    LoopbackGameNetwork* session = sessions().back().get();
    setGameNetwork(session);
    app->followGameNetwork();
    followTurnEngineNetwork();
    sendLocalTurnMessages(app, true);
    gameState.gameMode = playerGroup;
    // A formed match has its shared seed before it is announced; here the
    // only player picks it.
    seedSyncedRandom(static_cast<int32_t>(std::time(nullptr)));
    // As a formed match: about to start (19), then started (20), whose
    // handler opens the map vote.
    session->startGame();
    return true;
}

LoopbackGameNetwork* getLocalMatchNetwork()
{
    return sessions().empty() ? nullptr : sessions().back().get();
}

void releaseLocalMatches(GameApplication* app)
{
    if (sessions().empty())
        return;
    sendLocalTurnMessages(app, false);
    for (const auto& session : sessions())
        if (currentGameNetwork == session.get()) {
            setGameNetwork(nullptr);
            if (app != nullptr)
                app->followGameNetwork();
            followTurnEngineNetwork();
        }
    sessions().clear();
}
