/*
 * Checks what using or striking with a piece of equipment draws, shows on the HUD and plays as
 * sound. Each test makes an item, hands it to createEquipmentUseEffect or
 * createAttackEffectForEquipment together with the player and a phase or hit data, then reads back
 * what was recorded. The visual tests look at the particle log, the list of effects in the terrain
 * and a recording HUD; the sound tests look at the plays kept by an offline engine. Both fixtures
 * build the world before the player, which needs its terrain, and release the items before that
 * world is torn down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/ControlsEffects.h"
#include "game/effects/EquipmentAttackEffects.h"
#include "game/effects/EquipmentUseEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EmitterLineMatch.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/Sound.h"

namespace {

using emitter_lines::Lines;
using emitter_lines::sameLines;

// A HUD that remembers the screen effects asked of it.
class RecordingControls : public Controls {
public:
    void showScreenEffect(int32_t kind, float intensity) override { shown.emplace_back(kind, intensity); }
    // Kind and intensity of each request, in the order they came; tests that run several cases
    // clear it between them.
    std::vector<std::pair<int32_t, float>> shown;
};

class EquipmentUseEffectsTest : public EffectFactoryTest {
protected:
    void SetUp() override
    {
        // The base class provides fx, so its setup has to run before the terrain is read for the
        // player.
        EffectFactoryTest::SetUp();
        player = new TerrainPlayerCharacter(fx->terrain);
        // Three different coordinates, so that two swapped axes show up as a wrong position.
        player->setPosition(120.0f, 50.0f, 130.0f);
    }
    void TearDown() override
    {
        // The items go first, while the world they were used in still exists.
        for (CharacterEquipmentObject* item : items)
            item->release(1);
        EffectFactoryTest::TearDown();
    }

    // Makes a new item on each call and keeps it for TearDown, so tests may call this inline
    // without releasing anything.
    CharacterEquipmentObject* item(int32_t id)
    {
        CharacterEquipmentObject* made = createEquipmentObject(id);
        items.push_back(made);
        return made;
    }
    // Counts by class name over all that is in the terrain. Effects from earlier cases may still
    // be there, so a test with several cases has to compare the count before and after.
    int count(const std::string& className) const
    {
        int n = 0;
        for (const std::string& name : fx->effectsInTerrain())
            n += name == className ? 1 : 0;
        return n;
    }

    TerrainPlayerCharacter* player = nullptr;
    std::vector<CharacterEquipmentObject*> items;
};

TEST_F(EquipmentUseEffectsTest, TheJumpPackBurstsOnlyWhenUsed)
{
    CharacterEquipmentObject* pack = item(214);
    // The silent phases run first: an empty log afterwards can then be read without separating
    // them from the burst of phase 0.
    for (int32_t phase : {1, 2, 3})
        createEquipmentUseEffect(pack, player, phase);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());

    // A fire explosion of size 0.6 in the default colours at the feet.
    createEquipmentUseEffect(pack, player, 0);
    EXPECT_TRUE(sameLines({"pixels x30 255,204,51 speed 0.6 spread 9 size 3",
                           "outward 12 x30 255,221,0 0.6 speed 0.36..0.48 radius 30 alpha 1"},
                          fx->log.lines()));
    // An assert rather than an expect, because the next line indexes the first effect object.
    ASSERT_EQ(fx->effectsInTerrain(), std::vector<std::string>{"ExplosionEffect"});
    const Effect* blast = fx->effectObjects()[0];
    expectAt({blast->x, blast->y, blast->z}, {120.0f, 50.0f, 130.0f}, "jump burst");
}

TEST_F(EquipmentUseEffectsTest, TheJetPackBurnsOneSmokeOneFlameAndSometimesASpark)
{
    CharacterEquipmentObject* jet = item(215);
    // With no holder the exhaust comes from this point. The player stands at x 120, outside the
    // 104 to 116 accepted below, so using his position by mistake would fail.
    jet->usePoint = {110.0f, 80.0f, 140.0f};
    int sparks = 0;
    int bigSmokes = 0;
    // Sparks and big puffs are random, so their shares are judged over many burns.
    constexpr int kBurns = 400;
    for (int i = 0; i < kBurns; ++i) {
        // Emptied for each burn, so that entries 0 and 1 are this burn's smoke and flame.
        fx->log.calls.clear();
        // Goes through phases 0 to 3 in turn: unlike the jump pack, the jet pack burns in each of
        // them.
        createEquipmentUseEffect(jet, player, i % 4);
        // The third line is optional, so the log holds two or three calls. The assert also
        // protects the two indexed reads that follow.
        ASSERT_TRUE(sameLines({"P 4 68,68,68 *", "P 4 255,170,51 *", "?pixel"}, fx->log.lines()));
        const Particle* smoke = fx->log.calls[0].particle;
        const Particle* flame = fx->log.calls[1].particle;
        ASSERT_NE(smoke, nullptr);
        ASSERT_NE(flame, nullptr);
        for (const Particle* p : {smoke, flame}) {
            // The particle type spreads its puffs a little.
            EXPECT_NEAR(p->x, 110.0f, 6.0f);
            EXPECT_NEAR(p->z, 140.0f, 6.0f);
            EXPECT_EQ(p->velocity[particle_rate::kX], 0.0f);
            EXPECT_EQ(p->velocity[particle_rate::kZ], 0.0f);
            EXPECT_GE(p->velocity[particle_rate::kY], -3.0f);
            EXPECT_LE(p->velocity[particle_rate::kY], -2.0f);
        }
        EXPECT_FLOAT_EQ(flame->velocity[particle_rate::kFade], -0.075f);
        // Smoke goes behind the flame: to the front of the list.
        EXPECT_EQ(fx->single->getFirstParticle(), smoke);
        // Now and then a bigger puff, never a size in between.
        const float smokeSize = std::stof(emitter_lines::tokens(fx->log.calls[0].line).back());
        // The size is the last token of the logged line, for the flame as for the smoke.
        const float flameSize = std::stof(emitter_lines::tokens(fx->log.calls[1].line).back());
        EXPECT_TRUE((smokeSize >= 35.0f && smokeSize <= 45.0f) || (smokeSize >= 24.0f && smokeSize <= 30.0f))
            << smokeSize;
        EXPECT_TRUE((flameSize >= 25.0f && flameSize <= 35.0f) || (flameSize >= 20.0f && flameSize <= 26.0f))
            << flameSize;
        // The smoke's two ranges leave a gap from 30 to 35, so size alone tells a big puff. The
        // flame's ranges overlap between 25 and 26, which is why big flames are not counted.
        bigSmokes += smokeSize >= 35.0f ? 1 : 0;
        if (fx->log.calls.size() == 3) {
            ++sparks;
            const Particle* spark = fx->log.calls[2].particle;
            ASSERT_NE(spark, nullptr);
            EXPECT_NEAR(spark->x, 110.0f, 14.0f);
            EXPECT_NEAR(spark->y, 80.0f, 4.0f);
            EXPECT_LE(spark->velocity[particle_rate::kY], -2.0f);
            EXPECT_GE(spark->velocity[particle_rate::kY], -6.0f);
            // Blue follows red at a fixed ratio, cut to a whole number: red 255 gives 51, red 128
            // gives 25. A spark may vary in brightness but not in hue.
            EXPECT_EQ(spark->blue, static_cast<uint8_t>(spark->red * 51 / 255));
        }
    }
    // About fifteen in a hundred.
    EXPECT_GT(sparks, kBurns * 5 / 100);
    // With 400 burns the bounds are 20 and 120 around an expected 60, wide enough for chance but
    // not for a spark on each burn.
    EXPECT_LT(sparks, kBurns * 30 / 100);
    // About one in four.
    EXPECT_GT(bigSmokes, kBurns * 12 / 100);
    // Here the bounds are 48 and 160 around an expected 100.
    EXPECT_LT(bigSmokes, kBurns * 40 / 100);
}

TEST_F(EquipmentUseEffectsTest, TheJetPackExhaustFollowsItsHolder)
{
    CharacterEquipmentObject* jet = item(215);
    // A decoy: if the use point won over the holder, the particles would appear at 10, 10, 10.
    jet->usePoint = {10.0f, 10.0f, 10.0f};
    jet->holder = player;
    player->setPosition(300.0f, 150.0f, 250.0f);
    createEquipmentUseEffect(jet, player, 0);
    // Cleared before the assert, so the item lets go of the player even when the test stops there.
    jet->holder = nullptr;
    ASSERT_GE(fx->log.calls.size(), 2u);
    // Without a model of its own the pack sits at the holder's position.
    expectAt(fx->log.calls[0].at, {300.0f, 150.0f, 250.0f}, "smoke");
    expectAt(fx->log.calls[1].at, {300.0f, 150.0f, 250.0f}, "flame");
}

TEST_F(EquipmentUseEffectsTest, TheRelayFlashesOnDepartureAndArrival)
{
    // Not passed to the call below, yet the white-out is expected to arrive here, so it has to
    // exist before the first use.
    RecordingControls hud;
    CharacterEquipmentObject* relay = item(218);
    struct Case {
        int32_t phase;
        bool local;
        int32_t viewMode;
        int flashes;
        bool whiteOut;
    };
    // Phases 0 and 1 show nothing and phase 2 flashes for local and other players alike. In phase
    // 3 the local player gets the white-out in both views; the flash is dropped just for the local
    // player in view mode 1.
    const Case cases[] = {
        {0, false, 0, 0, false}, {1, true, 1, 0, false}, {2, true, 1, 1, false}, {2, false, 0, 1, false},
        // Arriving in the local player's own eyes: the screen whites out instead.
        {3, true, 1, 0, true}, {3, true, 0, 1, true}, {3, false, 1, 1, false}, {3, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " local " << c.local << " view " << c.viewMode);
        hud.shown.clear();
        player->isLocal = c.local;
        player->setViewMode(c.viewMode);
        // Flashes of earlier cases stay in the terrain, so each case is judged by the difference.
        const int before = count("LightBeamExplosionEffect");
        createEquipmentUseEffect(relay, player, c.phase);
        EXPECT_EQ(count("LightBeamExplosionEffect") - before, c.flashes);
        if (c.whiteOut) {
            ASSERT_EQ(hud.shown.size(), 1u);
            EXPECT_EQ(hud.shown[0].first, ControlsEffects::kWhiteOut);
            EXPECT_FLOAT_EQ(hud.shown[0].second, 1.0f);
        } else {
            EXPECT_TRUE(hud.shown.empty());
        }
    }
}

TEST_F(EquipmentUseEffectsTest, OtherItemsAndCharactersWithoutATerrainShowNothing)
{
    RecordingControls hud;
    // A local player could get a white-out, so the empty HUD at the end means something.
    player->isLocal = true;
    // 213, 216 and 219 lie right beside the ids that have effects (214, 215, 218), which catches a
    // range check that is off by one.
    for (int32_t id : {200, 213, 216, 219, 229})
        for (int32_t phase : {0, 1, 2, 3})
            createEquipmentUseEffect(item(id), player, phase);
    auto* stray = new TerrainPlayerCharacter(nullptr);
    stray->isLocal = true;
    for (int32_t id : {214, 215, 218})
        for (int32_t phase : {0, 1, 2, 3})
            createEquipmentUseEffect(item(id), stray, phase);
    // A missing item and a missing character must both be accepted and show nothing.
    createEquipmentUseEffect(nullptr, player, 0);
    createEquipmentUseEffect(item(214), nullptr, 0);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
    EXPECT_TRUE(hud.shown.empty());
    stray->release(1);
}

TEST_F(EquipmentUseEffectsTest, UsesDrawNothingSynchronised)
{
    RecordingControls hud;
    player->isLocal = true;
    fx->terrain->setBrightness(0.2f);
    CharacterEquipmentObject* jet = item(215);
    // Read before the first use and compared after all sixteen. Items made inside the loop fall
    // between the two readings, so creating them must not draw either.
    const auto before = EffectFactoryWorld::syncedState();
    for (int32_t id : {214, 215, 218, 200})
        for (int32_t phase : {0, 1, 2, 3})
            createEquipmentUseEffect(id == 215 ? jet : item(id), player, phase);
    EffectFactoryWorld::expectNoSynchronisedDraws(before);
}

// The sounds of both factories, through the offline sound engine.
class EquipmentSoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        const Bytes tone = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                     le16Samples(sineSamples(LoopbackSoundEngine::kRate / 10, 1, 440.0,
                                                             LoopbackSoundEngine::kRate, 0.5)));
        // One tone serves for all the names, since the tests tell sounds apart by file name. The
        // files are written before the engine starts.
        for (const char* name : {"jump_pack1.wav", "jump_pack2.wav", "beep6.wav", "sfx_teleport.wav",
                                 "attack_melee_heavy_clang1.wav", "attack_melee_heavy_clang2.wav"})
            resources.write(name, tone);
        startEngine();
        fx = std::make_unique<EffectFactoryWorld>();
        player = new TerrainPlayerCharacter(fx->terrain);
        player->setPosition(120.0f, 50.0f, 130.0f);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: objects first, then the world, then the sound engine in the
        // base class.
        for (CharacterEquipmentObject* item : items)
            item->release(1);
        if (weapon)
            weapon->release(1);
        fx.reset();
        SoundFixture::TearDown();
    }

    CharacterEquipmentObject* item(int32_t id)
    {
        items.push_back(createEquipmentObject(id));
        return items.back();
    }
    // Where each play of the sounds so far was placed.
    std::vector<Vec3> plays(const std::string& name) const
    {
        std::vector<Vec3> at;
        // A sound that was not loaded has no entry here and gives an empty list, the same answer
        // as one that was not played.
        auto data = engine->soundData.find(name);
        if (data != engine->soundData.end())
            for (const Sound* sound : data->second->sounds)
                at.push_back({sound->position[0], sound->position[1], sound->position[2]});
        return at;
    }
    // Adds up the plays over several names, for uses that may pick one of a few files.
    size_t playCount(std::initializer_list<const char*> names) const
    {
        size_t n = 0;
        for (const char* name : names)
            n += plays(name).size();
        return n;
    }

    FakeGraphics fake;
    std::unique_ptr<EffectFactoryWorld> fx;
    TerrainPlayerCharacter* player = nullptr;
    // Stays null unless a test makes one; TearDown checks for that.
    GameWeapon* weapon = nullptr;
    std::vector<CharacterEquipmentObject*> items;
};

TEST_F(EquipmentSoundTest, EachUseHasItsSound)
{
    createEquipmentUseEffect(item(214), player, 0);
    // Either file may be chosen, so the sum is tested, not the name.
    EXPECT_EQ(playCount({"jump_pack1.wav", "jump_pack2.wav"}), 1u);

    CharacterEquipmentObject* relay = item(218);
    createEquipmentUseEffect(relay, player, 0);
    EXPECT_TRUE(plays("beep6.wav").empty());
    EXPECT_TRUE(plays("sfx_teleport.wav").empty());
    createEquipmentUseEffect(relay, player, 1);
    ASSERT_EQ(plays("beep6.wav").size(), 1u);
    EXPECT_FLOAT_EQ(plays("beep6.wav")[0].x, 120.0f);
    EXPECT_TRUE(plays("sfx_teleport.wav").empty());
    createEquipmentUseEffect(relay, player, 2);
    // Departure and arrival each play the teleport sound, which makes two plays; the second
    // belongs to phase 3.
    createEquipmentUseEffect(relay, player, 3);
    const std::vector<Vec3> teleports = plays("sfx_teleport.wav");
    ASSERT_EQ(teleports.size(), 2u);
    EXPECT_FLOAT_EQ(teleports[1].z, 130.0f);
    EXPECT_EQ(plays("beep6.wav").size(), 1u);
}

TEST_F(EquipmentSoundTest, TwoShieldHitsInAFifthOfASecondClangOnce)
{
    weapon = new GameWeapon();
    weapon->objectId = 221;
    CharacterEquipmentObject* shield = item(221);
    // No time passes between the two hits, so the second falls inside the interval in which a
    // clang is held back.
    for (int i = 0; i < 2; ++i)
        createAttackEffectForEquipment(weapon, shield, player, nullptr, nullptr, 100.0f, 80.0f, 100.0f, 200.0f, 80.0f,
                                       100.0f);
    // Both clang files are summed, so a second clang could not hide behind the other name.
    const auto clangs = {"attack_melee_heavy_clang1.wav", "attack_melee_heavy_clang2.wav"};
    EXPECT_EQ(playCount(clangs), 1u);
}

}  // namespace
