#pragma once

#include <cstdint>
#include <string>

#include "game/characters/Soldier.h"

class BlockFace;
class Terrain;
struct TurnActionRecord;

// A player's robot companion: a soldier that belongs to one player, follows
// that player's character, fights, collects, and (for some kinds) mines,
// repairs or shields on command. It cannot be damaged. The kinds derive from
// it; a type id outside 300-309 gives a plain Bot.
class Bot : public Soldier {
public:
    // Bot type ids are the bots' catalogue object ids.
    static constexpr int32_t kFirstType = 300;
    static constexpr int32_t kStandard = 300;
    static constexpr int32_t kConstructor = 301;
    static constexpr int32_t kAttacker = 302;
    static constexpr int32_t kFuture = 303;
    static constexpr int32_t kSupport = 304;
    static constexpr int32_t kBruiser = 305;
    static constexpr int32_t kDog = 306;
    static constexpr int32_t kSniper = 307;
    static constexpr int32_t kLight = 308;
    static constexpr int32_t kRudolph = 309;
    static constexpr int32_t kLastType = 309;

    // The unit commands a bot takes (turn action types).
    static constexpr int32_t kActionMove = 37;
    static constexpr int32_t kActionFollow = 38;
    static constexpr int32_t kActionCollect = 39;
    static constexpr int32_t kActionHunt = 40;
    static constexpr int32_t kActionMine = 41;
    static constexpr int32_t kActionRepair = 42;
    static constexpr int32_t kActionShield = 43;

    // AI types the commands select.
    static constexpr int32_t kAIMove = 3;
    static constexpr int32_t kAISoldier = 4;
    static constexpr int32_t kAIFollowOnly = 5;
    static constexpr int32_t kAIFollow = 6;
    static constexpr int32_t kAIHunt = 8;
    static constexpr int32_t kAICollect = 9;
    static constexpr int32_t kAIMine = 10;
    static constexpr int32_t kAIRepair = 11;

    // The Soldier's settings, then the type table's: invulnerable, model
    // scale 1, the bot's model, and the Follow, Collect and Hunt commands
    // (not for type 309).
    Bot(Terrain* terrain, int32_t type);
    // Forgets the bot in the world layer's references. It never creates a
    // replacement: a lost main bot is brought back inside the turn (see
    // Environment::onBotReleased).
    ~Bot() override;

    // Soldier::updateTurn, then the walking dust of a bot that does not hover.
    void updateTurn() override;
    // A unit command from the owner that the bot offers (Soldier's test):
    // the voice (only for the local player's main bot), then TerrainNPC's
    // command handling.
    bool doGameAction(const TurnActionRecord& action) override;
    bool doBuildAction(const TurnActionRecord& action, BlockFace* face) override;
    // Tells the world layer that a main bot was lost inside the turn, so it
    // can bring it back there; then the Soldier's release.
    void release(int flags) override;

protected:
    // Plays this type's voice when the bot is the local player's main bot.
    void playVoice() const;
};

// The new bot of the type for the player (never null): the kind's class,
// the player number and the followed id set, the catalogue applied. The
// caller clears attackable, sets the team, adds it to the terrain and
// places it.
Bot* createBot(Terrain* terrain, int32_t type, int32_t playerNumber);

// The type table's model file name; empty outside 300-309.
std::string getBotModelName(int32_t type);
// The voice base followed by 1 or 2 (free generator) and ".wav"; empty
// outside 300-309.
std::string getBotSoundName(int32_t type);
// The voice base alone ("bot_light" for 308 and 309); empty outside 300-309.
std::string getBotVoiceBase(int32_t type);

// The bot type table, one row per id 300-309 (the kinds' constructors read
// it). Row fields left at their defaults keep what Soldier/TerrainNPC set.
struct BotTypeInfo {
    int32_t type = -1;
    const char* model = "";
    const char* voiceBase = "";
    int32_t hitPoints = 100;
    float walkSpeed = 2.5f;
    float runSpeed = 4.0f; // the character default where the kind sets none
    bool hover = false;
    float accuracy = 1.0f;
    const char* attackSound = "";
    int32_t attackSoundCount = 1;
    int32_t aiType = Bot::kAISoldier;
};
// The row of the type, or null outside 300-309.
const BotTypeInfo* findBotType(int32_t type);
