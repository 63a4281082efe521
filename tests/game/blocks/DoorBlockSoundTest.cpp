/*
 * Checks that the door's sound and model animation start only when its state really changes. The
 * fixture writes a generated tone under the door's sound name, starts the offline engine and then
 * builds a door, so that opening and closing can be observed through isSoundPlaying and the
 * model's play speed. The sound is stopped between steps, because one still playing would hide
 * whether the next call started another.
 */
#include <gtest/gtest.h>

#include "DoorBlockTestWorld.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/DoorBlock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// The door's swing sound through the offline sound engine.
class DoorBlockSoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        setFrameRate(30);
        gameState = GameStateRecord{};
        // A mono 16-bit tone of one second, long enough to be still playing when a test asks right
        // after the door moves.
        resources.write(DoorBlock::kSoundName,
                        simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                  le16Samples(sineSamples(LoopbackSoundEngine::kRate, 1, 440.0,
                                                          LoopbackSoundEngine::kRate, 0.5))));
        startEngine();
        terrain = new Terrain(6, 6, 6);
        doorworld::layFloorAndBuild(*terrain);
        lower = static_cast<DoorBlock*>(terrain->createBlockAt(DoorBlock::kDoorType, 2, 1, 2, 1, 0));
    }

    void TearDown() override
    {
        // The sound is stopped and the world taken down before the base fixture ends the sound
        // engine.
        stopSound(DoorBlock::kSoundName);
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
        gameState = GameStateRecord{};
        SoundFixture::TearDown();
    }

    static bool swingPlaying() { return isSoundPlaying(DoorBlock::kSoundName); }

    // Owned by the fixture and deleted in TearDown; the door cell below belongs to this terrain.
    Terrain* terrain = nullptr;
    DoorBlock* lower = nullptr;
};

TEST_F(DoorBlockSoundTest, OnlyAChangeOfStateSwingsTheModelAndSounds)
{
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(lower->model, nullptr);
    auto* upper = static_cast<DoorBlock*>(terrain->getBlockAt(2, 2, 2));
    auto* top = static_cast<DoorBlock*>(terrain->getBlockAt(2, 3, 2));

    lower->close();
    EXPECT_FALSE(swingPlaying()) << "a closed door does not close again";

    lower->open();
    EXPECT_TRUE(swingPlaying());
    EXPECT_EQ(lower->model->playSpeed, 1.0f);
    // Silences the first opening, so the check after the repeated open() can only hear a new
    // sound.
    stopSound(DoorBlock::kSoundName);
    lower->open();
    EXPECT_FALSE(swingPlaying()) << "opening an open door plays nothing";
    EXPECT_TRUE(lower->isOpen());
    EXPECT_TRUE(lower->passable);

    lower->close();
    EXPECT_TRUE(swingPlaying());
    EXPECT_EQ(lower->model->playSpeed, -1.0f) << "the opening runs backwards";
    EXPECT_FALSE(lower->passable);
    stopSound(DoorBlock::kSoundName);

    // Without the model the upper cell opens silently; the top never opens.
    upper->open();
    EXPECT_TRUE(upper->isOpen());
    top->open();
    EXPECT_FALSE(top->isOpen());
    EXPECT_FALSE(top->passable);
    EXPECT_FALSE(swingPlaying());
}

} // namespace
