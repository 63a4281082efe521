/*
 * Checks which bots are heard when a game command reaches them, using the sound fixture's offline
 * engine and asking by file name whether a starter clip is playing. The fixture builds a
 * battle-phase world with a small terrain, and its helpers add player characters, build command
 * records and silence the clips. The test commands another player's bot, the local main bot and a
 * bot outside the environment's slots in turn, so each check relies on silence left by the one
 * before.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "game/app/Environment.h"
#include "game/characters/Bot.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Bot voices through the offline sound engine: only the local player's main
// bot speaks when it is commanded.
class BotVoiceTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        gameState = GameStateRecord{};
        gameState.gamePhase = GamePhaseBattle;
        const Bytes wav = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                    le16Samples(sineSamples(LoopbackSoundEngine::kRate, 1, 440.0,
                                                            LoopbackSoundEngine::kRate, 0.5)));
        // Both clips hold the same tone and are written before the engine starts. speaking()
        // accepts either, so the test does not depend on which one is chosen.
        for (int n = 1; n <= 2; ++n)
            resources.write("bot_starter" + std::to_string(n) + ".wav", wav);
        startEngine();
        env = new Environment();
        env->setTerrain(new Terrain(30, 8, 30));
    }

    void TearDown() override
    {
        // The world is torn down before the sound fixture, the reverse of SetUp.
        delete env;
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
        SoundFixture::TearDown();
    }

    TerrainCharacter* owner(int32_t player, bool local)
    {
        auto* c = new TerrainCharacter(env->terrain);
        c->objectId = c->playerNumber = player;
        c->isLocal = local;
        env->addPlayerCharacter(c);
        return c;
    }

    static bool speaking()
    {
        return isSoundPlaying("bot_starter1.wav") || isSoundPlaying("bot_starter2.wav");
    }

    static void hush()
    {
        stopSound("bot_starter1.wav");
        stopSound("bot_starter2.wav");
    }

    static TurnActionRecord command(int32_t type, int32_t player)
    {
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(type);
        record.playerNumber = static_cast<uint8_t>(player);
        return record;
    }

    Environment* env = nullptr;
};

TEST_F(BotVoiceTest, OnlyTheLocalPlayersMainBotSpeaksWhenCommanded)
{
    owner(1, true);
    owner(2, false);
    Bot* mine = env->setPlayerBot(300, 1, 1);
    Bot* theirs = env->setPlayerBot(300, 2, 1);
    ASSERT_EQ(env->mainBot, mine);

    EXPECT_TRUE(theirs->doGameAction(command(40, 2)));
    EXPECT_FALSE(speaking());

    EXPECT_TRUE(mine->doGameAction(command(40, 1)));
    EXPECT_TRUE(speaking());
    // Without this the clip just started could still be playing and fail the silence check after
    // the refused command.
    hush();
    // A refused command says nothing.
    EXPECT_FALSE(mine->doGameAction(command(41, 1)));
    EXPECT_FALSE(speaking());

    // A bot made by the factory alone is nobody's main bot.
    Bot* loose = createBot(env->terrain, 300, 1);
    EXPECT_TRUE(loose->doGameAction(command(38, 1)));
    EXPECT_FALSE(speaking());
    // This bot was not placed through setPlayerBot, so the test gives it up itself.
    loose->release(1);
}

} // namespace
