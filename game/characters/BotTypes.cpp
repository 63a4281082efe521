/*
 * Holds one row of stats per bot type and builds the bots. createBot picks a subclass by type id,
 * writes the owner into the bot and its AI, and then has the bot apply its catalogue object. The
 * model and voice lookups go through findBotType, so an id outside the table yields an empty
 * string instead of a read past the array. Names are composed from the row's voice base at the
 * moment of the call.
 */
#include <array>
#include <memory>
#include <string>

#include "game/characters/Bot.h"
#include "game/characters/BotKinds.h"
#include "game/characters/NPCAI.h"
#include "velmar/engine/math/Random.h"

namespace {

// Ids 300-309 in order; a row's empty model or sound is the table's "none".
const std::array<BotTypeInfo, 10> kBotTypes = {{
    {.type = 300, .model = "starter_bot.vqb2", .voiceBase = "bot_starter", .hitPoints = 200, .walkSpeed = 3.5f,
     .hover = true, .accuracy = 0.75f, .attackSound = "attack_ranged_laser_short.wav", .aiType = Bot::kAIFollow},
    {.type = 301, .model = "constructor_bot.vqb2", .voiceBase = "bot_constructor", .hitPoints = 1500,
     .walkSpeed = 3.0f, .runSpeed = 4.0f, .attackSound = "attack_melee_heavy_clang.wav", .attackSoundCount = 2,
     .aiType = Bot::kAIFollow},
    {.type = 302, .model = "attacker_bot.vqb2", .voiceBase = "bot_attacker", .hitPoints = 200, .walkSpeed = 3.5f,
     .hover = true, .accuracy = 0.8f, .attackSound = "turret_mg.wav", .aiType = Bot::kAIFollow},
    {.type = 303, .model = "future_bot.vqb2", .voiceBase = "bot_future", .hitPoints = 200, .walkSpeed = 4.5f,
     .hover = true, .accuracy = 0.4f, .attackSound = "turret_plasma_miss.wav", .aiType = Bot::kAIFollow},
    {.type = 304, .model = "support_bot.vqb2", .voiceBase = "bot_support", .hitPoints = 200, .walkSpeed = 4.0f,
     .hover = true, .aiType = Bot::kAIFollow},
    {.type = 305, .model = "bruiser_bot.vqb2", .voiceBase = "bot_bruiser", .hitPoints = 1500, .walkSpeed = 4.0f,
     .runSpeed = 4.5f, .hover = true, .attackSound = "explosion_medium.wav", .aiType = Bot::kAIFollow},
    {.type = 306, .model = "dog_bot.vqb2", .voiceBase = "bot_dog", .hitPoints = 1500, .walkSpeed = 4.5f,
     .runSpeed = 5.0f, .attackSound = "attack_melee_clang.wav", .attackSoundCount = 4, .aiType = Bot::kAIFollow},
    {.type = 307, .model = "sniper_bot.vqb2", .voiceBase = "bot_sniper", .hitPoints = 200, .walkSpeed = 3.5f,
     .hover = true, .attackSound = "player_attack_rifle.wav", .aiType = Bot::kAIFollow},
    {.type = 308, .model = "light_bot.vqb2", .voiceBase = "bot_light", .hitPoints = 200, .walkSpeed = 6.0f,
     .hover = true, .attackSound = "turret_zapper.wav", .aiType = Bot::kAIFollow},
    {.type = 309, .model = "rudolph_bot.vqb2", .voiceBase = "bot_light", .hitPoints = 200, .walkSpeed = 8.0f,
     .hover = true, .attackSound = "turret_zapper.wav", .aiType = Bot::kAIFollowOnly},
}};

// Bruisers share MeleeBot and the two light types share LightBot. The constructors receive the
// type id, so one class can still behave differently by type.
Bot* newBotOfKind(Terrain* terrain, int32_t type)
{
    switch (type) {
    case Bot::kConstructor:
        return new ConstructorBot(terrain, type);
    case Bot::kFuture:
        return new FutureBot(terrain, type);
    case Bot::kSupport:
        return new SupportBot(terrain, type);
    case Bot::kBruiser:
        return new MeleeBot(terrain, type);
    case Bot::kDog:
        return new DogBot(terrain, type);
    case Bot::kLight:
    case Bot::kRudolph:
        return new LightBot(terrain, type);
    default:
        break;
    }
    // An id inside the range that has no case above becomes a ShooterBot. One outside it becomes a
    // plain Bot, so createBot receives an object for an unknown id too.
    if (type >= Bot::kFirstType && type <= Bot::kLastType)
        return new ShooterBot(terrain, type);
    return new Bot(terrain, type);
}

} // namespace

const BotTypeInfo* findBotType(int32_t type)
{
    if (type < Bot::kFirstType || type > Bot::kLastType)
        return nullptr;
    // The index is the distance from the first id: 305 reads index 5, the bruiser's row. Rows must
    // therefore stay sorted by id without gaps, and the range test must match the array's length.
    return &kBotTypes[static_cast<size_t>(type - Bot::kFirstType)];
}

std::string getBotModelName(int32_t type)
{
    const BotTypeInfo* row = findBotType(type);
    return row ? row->model : "";
}

std::string getBotVoiceBase(int32_t type)
{
    const BotTypeInfo* row = findBotType(type);
    return row ? row->voiceBase : "";
}

// Adds a number to the voice base: "bot_dog" with a draw of 2 gives "bot_dog2.wav". The draw comes
// from the free generator, so it must not decide anything in the game state.
std::string getBotSoundName(int32_t type)
{
    const std::string base = getBotVoiceBase(type);
    if (base.empty())
        return "";
    return base + std::to_string(randomInt(1, 2)) + ".wav";
}

Bot* createBot(Terrain* terrain, int32_t type, int32_t playerNumber)
{
    // The smart pointer deletes the bot if a setup step throws. On success, release hands the bare
    // pointer to the caller, who then owns the bot.
    std::unique_ptr<Bot> bot(newBotOfKind(terrain, type));
    bot->playerNumber = playerNumber;
    // A player's character has its player number as its id: Follow follows the owner.
    if (bot->ai)
        bot->ai->followedId = playerNumber;
    bot->applyCatalogueObject();
    return bot.release();
}
