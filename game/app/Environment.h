#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class Barracks;
class Bot;
class Terrain;
class TerrainCharacter;
struct TurnActionRecord;

// The 3-D world layer while a game runs: the terrain, the player characters and
// the barracks, and the handler of player-owned turn actions. The game screen
// builds on it; headless games (tools, tests) use it as it is. While one
// exists it is the session's current world layer.
class Environment : public EventDispatcher {
public:
    Environment();
    // Releases the terrain it holds (and with it the characters).
    ~Environment() override;

    // Player-owned actions (owner kind 2), after the HUD's handler. The base
    // takes a departed player's character out of the world (action 255).
    virtual void handlePlayerAction(const TurnActionRecord& action);

    // Holds the terrain from now on; the old one is released.
    void setTerrain(Terrain* newTerrain);
    // Puts a player's character into the world's list of player characters
    // (the local one also becomes the session's local character).
    void addPlayerCharacter(TerrainCharacter* character);
    TerrainCharacter* getPlayerCharacter(int32_t playerNumber) const;
    // Takes the character out of the lists and releases it (it dispatches its
    // removal event); false when the player has none here.
    bool removePlayerCharacter(int32_t playerNumber);
    // The terrain's ambient colour for this step: white at the day and night
    // brightness, raised to the screen flash while one lasts (which it fades
    // by the step). The flash lights cells for the game's light tests, so
    // the step must be game time: one turn's 1 / frame rate per turn.
    virtual void updateDayNight(float seconds);

    // With a loaded saved game (loadedGameBuffer): creates the terrain with
    // the saved world size and loads it, then restores the hour, the local
    // character's hit points, the barracks and the equipment, and moves to
    // phase 5 (a barracks) or 4. A world that fails to build is replaced by a
    // random one (handleLoadError) and the result is false. Without a loaded
    // game, false and nothing changes.
    bool applyLoadedState();

    // ---- players' bots ----
    // The bot of the player in the slot (1 main, 0 second): the one there
    // is released; a type of 300 or more creates a new one of the owner's
    // team, placed 5 to 8 cells from the owner in x and z (synchronised
    // draws). Main bots only while the game set-up allows bots. Returns the
    // new bot, or null. Every device keeps every player's slots, so each
    // replaces the same bot.
    virtual Bot* setPlayerBot(int32_t botType, int32_t playerNumber, int32_t slot);
    Bot* getPlayerBot(int32_t playerNumber, int32_t slot) const;
    // A bot being released (inside the turn): it leaves its slot; a main
    // bot lost that way from this layer's terrain during the running game is
    // created again at the turn clock's next step, still inside the turn.
    void onBotReleased(Bot* bot);
    // Drops every reference to the bot; changes nothing else.
    void forgetBot(const Bot* bot);
    // The same for every world layer alive (several run in one process in
    // tests and tools): what a bot calls when it is released or deleted.
    static void botReleased(Bot* bot);
    static void botDeleted(const Bot* bot);

    Terrain* terrain = nullptr;                      // owned
    TerrainCharacter* localCharacter = nullptr;      // owned by the terrain
    std::vector<TerrainCharacter*> playerCharacters; // owned by the terrain
    Barracks* barracks = nullptr;
    bool released = false;
    bool beingDestroyed = false;
    // The saved catalogue ids of the local character's equipment slots 0-7,
    // restored by applyLoadedState for the character's equipment.
    std::array<int32_t, 8> loadedEquipmentIds{};
    int32_t fixedHour = -1;
    float currentHour = 12.0f;
    float dayBrightness = 0.9f; // what the day and night cycle gives the ambient light (the terrain starts at 0.9)
    float zoom = 1.0f;  // the view's zoom: a scoped weapon's while it is raised, else 1
    Bot* mainBot = nullptr;   // the local player's main bot, owned by the terrain
    Bot* secondBot = nullptr; // the local player's second bot, owned by the terrain
    // Every player's bots by player number: [0] second, [1] main.
    std::map<int32_t, std::array<Bot*, 2>> playerBots;

private:
    // Brings back the main bots lost since the last turn-clock step.
    void restoreLostBots();
    // Forgets every bot reference (the terrain takes its bots with it).
    void dropBots();
    std::vector<std::pair<int32_t, int32_t>> lostMainBots; // (type, player), in loss order
};

// The local player's current main bot, or null.
extern Bot* currentLocalBot;
