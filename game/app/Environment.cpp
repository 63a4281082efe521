#include "game/app/Environment.h"

#include <algorithm>

#include "game/blocks/Projectile.h"
#include "game/characters/Bot.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/items/TurnClock.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"

Bot* currentLocalBot = nullptr;

namespace {

// Every world layer alive, in creation order.
std::vector<Environment*>& liveEnvironments()
{
    static std::vector<Environment*> layers;
    return layers;
}

} // namespace

Environment::Environment()
{
    className = "Environment";
    if (currentPlayerProfile().firstPerson)
        cameraDistance = cameraDistanceLimit = 0.0f;
    // The HUD's move stick writes these; the touch handler skips its finger.
    EventDispatcher& windows = Window::sharedClassDispatcher();
    windows.addIntProperty("moveFinger", -1, true);
    windows.addIntProperty("moved", 0, true);
    windows.addFloatProperty("moveX", 0.0f, true);
    windows.addFloatProperty("moveY", 0.0f, true);
    currentEnvironment = this;
    liveEnvironments().push_back(this);
}

Environment::~Environment()
{
    beingDestroyed = true;
    listenToGame(false);
    if (!ambientLoop.empty())
        stopSound(ambientLoop);
    if (dayNightRuns) {
        // The game screen's layer: its game is left.
        fadeOutSound("rain.wav", 1.0f);
        saveCurrentPlayer();
    }
    dropUnplacedBarracks();
    if (currentEnvironment == this) {
        currentEnvironment = nullptr;
        if (currentLocalCharacter == localCharacter)
            currentLocalCharacter = nullptr;
    }
    setTerrain(nullptr);
    std::vector<Environment*>& layers = liveEnvironments();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
}

void Environment::setTerrain(Terrain* newTerrain)
{
    if (terrain == newTerrain)
        return;
    if (terrain) {
        // The terrain lets its characters go with it, bots included.
        localCharacter = nullptr;
        playerCharacters.clear();
        dropBots();
        if (opponent && opponent->terrain == terrain)
            opponent->terrain = nullptr;
        if (terrain->getParent() == this)
            removeChild(terrain);
        terrain->release(1);
    }
    terrain = newTerrain;
    // The built layer draws it; the tools' layers keep it out of any scene.
    if (newTerrain && dayNightRuns && newTerrain->getParent() == nullptr)
        addChild(newTerrain);
    // The enemy side spawns into the world of the game being played.
    if (opponent && newTerrain && currentEnvironment == this)
        opponent->terrain = newTerrain;
}

void Environment::addPlayerCharacter(TerrainCharacter* character)
{
    if (!character || std::find(playerCharacters.begin(), playerCharacters.end(), character) != playerCharacters.end())
        return;
    playerCharacters.push_back(character);
    // In the scene like the bots: the camera mount's place is the character's.
    if (terrain && character->getParent() == nullptr)
        terrain->addChild(character);
    if (character->isLocal) {
        localCharacter = character;
        if (currentEnvironment == this)
            currentLocalCharacter = character;
    }
}

TerrainCharacter* Environment::getPlayerCharacter(int32_t playerNumber) const
{
    for (TerrainCharacter* character : playerCharacters)
        if (character->playerNumber == playerNumber)
            return character;
    return nullptr;
}

bool Environment::removePlayerCharacter(int32_t playerNumber)
{
    TerrainCharacter* character = getPlayerCharacter(playerNumber);
    if (!character)
        return false;
    writeSyncLog("remove character of player %d", playerNumber);
    playerCharacters.erase(std::find(playerCharacters.begin(), playerCharacters.end(), character));
    if (character == localCharacter) {
        localCharacter = nullptr;
        if (currentLocalCharacter == character)
            currentLocalCharacter = nullptr;
    }
    // Released, it tells its listeners that it left and is skipped by every
    // search; it leaves the terrain's list when it is deleted.
    character->release(1);
    return true;
}

// ---- players' bots ------------------------------------------------------------

Bot* Environment::getPlayerBot(int32_t playerNumber, int32_t slot) const
{
    auto it = playerBots.find(playerNumber);
    if (it == playerBots.end() || (slot != 0 && slot != 1))
        return nullptr;
    return it->second[static_cast<size_t>(slot)];
}

void Environment::forgetBot(const Bot* bot)
{
    if (!bot)
        return;
    for (auto& [player, slots] : playerBots)
        for (Bot*& held : slots)
            if (held == bot)
                held = nullptr;
    if (mainBot == bot)
        mainBot = nullptr;
    if (secondBot == bot)
        secondBot = nullptr;
    if (currentLocalBot == bot)
        currentLocalBot = nullptr;
}

void Environment::botReleased(Bot* bot)
{
    // A copy: bringing a bot back never makes a layer, but stays safe if it did.
    const std::vector<Environment*> layers = liveEnvironments();
    for (Environment* layer : layers)
        layer->onBotReleased(bot);
}

void Environment::botDeleted(const Bot* bot)
{
    for (Environment* layer : liveEnvironments())
        layer->forgetBot(bot);
    if (currentLocalBot == bot)
        currentLocalBot = nullptr;
}

void Environment::dropBots()
{
    if (currentLocalBot && (currentLocalBot == mainBot || currentLocalBot == secondBot))
        currentLocalBot = nullptr;
    mainBot = secondBot = nullptr;
    playerBots.clear();
    lostMainBots.clear();
}

void Environment::onBotReleased(Bot* bot)
{
    if (!bot)
        return;
    const bool wasMain = getPlayerBot(bot->playerNumber, 1) == bot;
    forgetBot(bot);
    // Replaced or removed by setPlayerBot, the bot has left its slot already
    // and is not asked for again.
    if (!wasMain || isReleased() || beingDestroyed || bot->playerNumber < 0 || gameState.gamePhase != GamePhaseBattle)
        return;
    if (!terrain || terrain->isReleased() || bot->terrain != terrain)
        return;
    lostMainBots.emplace_back(bot->objectType, bot->playerNumber);
    const FunctorWrapper restore(this, &Environment::restoreLostBots);
    if (!turnCalls().isScheduled(restore, -1))
        turnCalls().schedule(restore, nullptr, 0.0f);
}

void Environment::restoreLostBots()
{
    std::vector<std::pair<int32_t, int32_t>> lost;
    lost.swap(lostMainBots);
    if (isReleased() || beingDestroyed || gameState.gamePhase != GamePhaseBattle)
        return;
    for (const auto& [type, player] : lost)
        if (!getPlayerBot(player, 1))
            setPlayerBot(type, player, 1);
}

namespace {

// The cells from the owner's cell, or from the world's centre: a distance of
// 5 to 8 cells, then its sign, for x and then for z.
int32_t botOffset()
{
    const int32_t cells = syncedRandomInt(5, 8);
    return syncedRandomSign() < 0.0f ? -cells : cells;
}

void showBotSpawnFlash(Bot* bot)
{
    const Vec3 c = bot->getCenterPosition();
    auto* beam = new LightBeamExplosionEffect(0.3f);
    beam->setScale(0.65f, 0.65f, 0.65f);
    startEffectIn(bot->terrain, beam, c.x, c.y, c.z);
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(10, 255, 255, 255, c.x, c.y, c.z, 0.8f, 2.0f, 3.0f);
}

} // namespace

Bot* Environment::setPlayerBot(int32_t botType, int32_t playerNumber, int32_t slot)
{
    if (slot != 1)
        slot = 0;
    if (slot == 1 && !gameState.botsAllowed)
        return nullptr;
    if (Bot* old = getPlayerBot(playerNumber, slot)) {
        // Out of the slot first, so its release asks for no replacement.
        forgetBot(old);
        if (old->playerNumber == playerNumber && !old->isReleased())
            old->release(1);
    }
    if (botType < Bot::kFirstType || !terrain || terrain->isReleased())
        return nullptr;

    Bot* bot = createBot(terrain, botType, playerNumber);
    bot->attackable = false;
    TerrainCharacter* owner = getPlayerCharacter(playerNumber);
    if (owner && owner->isReleased())
        owner = nullptr;
    bot->team = owner ? owner->team : 0;
    terrain->addChild(bot);
    playerBots[playerNumber][static_cast<size_t>(slot)] = bot;
    if (owner && owner->isLocal) {
        if (slot == 1) {
            mainBot = bot;
            currentLocalBot = bot;
        } else {
            secondBot = bot;
        }
    }
    // The second bot is a companion nobody commands; it loses its commands on
    // every device alike, so no device runs a command that another refuses.
    if (slot == 0) {
        std::vector<int32_t> kinds;
        for (const GameAction* action : bot->gameActions)
            kinds.push_back(action->actionType);
        for (int32_t kind : kinds)
            bot->removeGameActions(kind);
    }

    const Vec3 from = owner ? owner->getCellPosition()
                            : Vec3{static_cast<float>(terrain->getSizeX() / 2), 0.0f,
                                   static_cast<float>(terrain->getSizeZ() / 2)};
    const int32_t dx = botOffset();
    const int32_t dz = botOffset();
    terrain->placeCharacterAt(bot, static_cast<int32_t>(from.x) + dx, terrain->getSizeY(),
                              static_cast<int32_t>(from.z) + dz);
    showBotSpawnFlash(bot);
    return bot;
}
