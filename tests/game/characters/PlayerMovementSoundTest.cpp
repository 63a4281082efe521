/*
 * Stages a character's landings by hand and asks the sound engine whether the impact sound
 * started. The fixture stores the wave file, starts the engine, lays a patch of ground and stands
 * one character on it. That character serves all three landings, so each one sets its own falling
 * speed and owner flag.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "tests/game/world/HandBuiltWorld.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Landing sounds through the offline sound engine: a character on the ground
// of a small world, its sound files present.
class PlayerMovementSoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        gameState = GameStateRecord{};
        seedSyncedRandom(1234);
        const Bytes wav = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                    le16Samples(sineSamples(LoopbackSoundEngine::kRate, 1, 440.0,
                                                            LoopbackSoundEngine::kRate, 0.5)));
        resources.write("fall_impact.wav", wav);
        startEngine();
        handbuilt::fillGround(*world, 0, 0, 5, 5, 0);
        player = new TerrainPlayerCharacter(world.get(), 1);
        player->placeAtCell(2, 1, 2);
    }
    void TearDown() override
    {
        // The world goes first, so blocks and objects that its destruction queues or releases are
        // still flushed below.
        world.reset();
        deleteQueuedBlocks();
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
        SoundFixture::TearDown();
    }

    bool landsWithImpact(float vy, bool local)
    {
        // Silences the previous landing's sound, which could otherwise still be playing and make a
        // quiet landing look loud.
        stopSound("fall_impact.wav");
        player->isLocal = local;
        player->velocity = {0.0f, vy, 0.0f};
        player->onLand();
        return isSoundPlaying("fall_impact.wav");
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(6, 6, 6);
    TerrainPlayerCharacter* player = nullptr;
};

TEST_F(PlayerMovementSoundTest, OnlyAHardLandingThumpsAndOnlyOnTheOwnersDevice)
{
    EXPECT_TRUE(landsWithImpact(-12.0f, true));
    // Only the speed differs from the call above, so the threshold lies between 8 and 12.
    EXPECT_FALSE(landsWithImpact(-8.0f, true)) << "a soft landing only dips";
    EXPECT_FALSE(landsWithImpact(-12.0f, false)) << "another player's landing is not this device's feedback";
}

} // namespace
