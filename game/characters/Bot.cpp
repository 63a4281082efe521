/*
 * Gives the bot kinds their common setup, turn and command handling. The constructor lays the
 * type's table row over the Soldier settings, and commands must pass the acceptance test before
 * the voice sounds and TerrainNPC carries them out. Environment hears of a bot's end at two
 * points: from release, inside the turn, and from the destructor.
 */
#include "game/characters/Bot.h"

#include "game/app/Environment.h"
#include "game/characters/NPCAI.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

Bot::Bot(Terrain* terrain, int32_t type) : Soldier(terrain, type)
{
    className = "Bot";
    invulnerable = true;
    modelScale = 1.0f;
    loadModel(getBotModelName(type), 1);
    // Without a row, the numbers the Soldier constructor set stay in force.
    if (const BotTypeInfo* row = findBotType(type)) {
        hp = maxHp = static_cast<float>(row->hitPoints);
        walkSpeed = currentSpeed = row->walkSpeed;
        runSpeed = row->runSpeed;
        alwaysFullSpeed = row->hover;
        accuracy = row->accuracy;
        attackSound = row->attackSound;
        attackSoundCount = row->attackSoundCount;
        if (ai)
            ai->aiType = row->aiType;
    }
    if (type != kRudolph) {
        getOrCreateGameAction(kActionFollow, "Follow");
        getOrCreateGameAction(kActionCollect, "Collect");
        getOrCreateGameAction(kActionHunt, "Hunt");
    }
}

Bot::~Bot()
{
    // Only references go here: a lost main bot was reported inside the turn.
    Environment::botDeleted(this);
}

void Bot::release(int flags)
{
    if (isReleased())
        return;
    // Reported before the base release, while isReleased() is still false for this bot.
    Environment::botReleased(this);
    Soldier::release(flags);
}

void Bot::updateTurn()
{
    // The base turn does the moving, so the position is read on both sides of it. A walking bot
    // held in place, say by a wall, compares equal and returns without a random draw.
    const Vec3 before = getPosition();
    Soldier::updateTurn();
    const Vec3 after = getPosition();
    if (movementState != kMoveWalk || (after.x == before.x && after.y == before.y && after.z == before.z))
        return;
    // Drawn on every moving turn, hovering or not, so the free draws keep one count.
    const bool dust = randomChance(0.2f);
    if (dust && !alwaysFullSpeed && terrain)
        terrain->emitDustParticleAt(Vec3{after.x, after.y + 10.0f, after.z}, 0.7f);
}

bool Bot::doGameAction(const TurnActionRecord& action)
{
    // A refused command says nothing.
    if (!acceptsCommand(action))
        return refuseCommand(action);
    playVoice();
    return TerrainNPC::doGameAction(action);
}

bool Bot::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    if (!acceptsCommand(action))
        return refuseCommand(action);
    playVoice();
    return TerrainNPC::doBuildAction(action, face);
}

void Bot::playVoice() const
{
    if (currentEnvironment && currentEnvironment->mainBot == this)
        playSound(getBotSoundName(objectType));
}
