/*
 * Checks the area buff that a TerrainCharacter carries in aoeEffect: who becomes a member, what a
 * member gains and when it is taken back. A test places characters, runs a carrier's buff with
 * oneSecond(), update() or scan(), and compares hit points, speed and weapon factors with worked
 * numbers. Moving a character changes nothing until the next scan notices it. The buff measures
 * from its own copy of the carrier's position, so follow() has to refresh that copy before a scan.
 * Bonuses are added on entry and subtracted on leaving, which is why several carriers can overlap.
 */
#include <gtest/gtest.h>

#include <string>

#include "../world/WorldTestSupport.h"
#include "game/characters/AOEEffect.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/AuraEffect.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kEnemyTeam = 2;
constexpr int32_t kMeleeKind = 130;
constexpr int32_t kRangedKind = 131;

// Buff carriers and their neighbours standing in the air of an empty world at
// 30 turns a second: the buff only looks at centres, never at the ground.
class AOEEffectTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(40, 8, 40);
    }

    void TearDown() override
    {
        delete terrain;
        // The clock is shared by the whole process, so turns counted here would otherwise carry
        // over into the next test.
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    TerrainCharacter* character(float x, float z, int32_t kind, int32_t team = kEnemyTeam)
    {
        auto* c = new TerrainCharacter(terrain);
        // All characters stand at the same height, so the distance between two of them depends on
        // x and z alone.
        c->setPosition(x, 100.0f, z);
        c->team = team;
        c->characterKind = kind;
        c->maxHp = 100.0f;
        c->hp = 100.0f;
        return c;
    }

    // The weapon has to be in place before the scan, because the damage bonus is added to the
    // weapon's own damageFactor and not to the character.
    static GameWeapon* arm(TerrainCharacter* c, bool melee, float range)
    {
        c->weapon = new GameWeapon();
        c->weapon->melee = melee;
        c->weapon->range = range;
        return c->weapon;
    }

    // A carrier at (x, z) with the buff a sergeant of the melee enemies has.
    TerrainCharacter* sergeant(float x, float z)
    {
        TerrainCharacter* s = character(x, z, kMeleeKind);
        // This comes first because the lines below write through aoeEffect.
        s->setAura("sergeant", 400.0f);
        s->aoeEffect->kindFilter = kMeleeKind;
        s->aoeEffect->hpBonus = 20.0f;
        s->aoeEffect->speedBonus = 0.1f;
        s->aoeEffect->meleeDamageBonus = 0.25f;
        follow(s);
        return s;
    }

    // What the carrier's NPC update does every turn before it updates the buff.
    static void follow(TerrainCharacter* carrier) { carrier->aoeEffect->centre = carrier->getCenterPosition(); }

    // One second of the buff's clock: a scan at the last of the 31 turns.
    static void oneSecond(TerrainCharacter* carrier)
    {
        // The loop runs 31 times, one more than the frame rate. A scan sets the timer back to 0,
        // so calls can follow one another and each contains exactly one scan, provided the timer
        // was at 0 before.
        for (int turn = 0; turn <= 30; ++turn) {
            follow(carrier);
            carrier->aoeEffect->update();
        }
    }

    Terrain* terrain = nullptr;
};

TEST_F(AOEEffectTest, ScansOnceEveryFramesPerSecondPlusOneTurns)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    TerrainCharacter* w = character(200.0f, 100.0f, kMeleeKind);
    // Nobody moves in this test, so the centre set by sergeant() stays right and follow() is not
    // needed.
    for (int turn = 0; turn < 30; ++turn)
        s->aoeEffect->update();
    EXPECT_EQ(s->aoeEffect->pass, 0);
    EXPECT_FLOAT_EQ(w->hp, 100.0f);
    s->aoeEffect->update();
    EXPECT_EQ(s->aoeEffect->pass, 1);
    EXPECT_EQ(s->aoeEffect->scanTimer, 0);
    EXPECT_FLOAT_EQ(w->hp, 120.0f);
    // The carrier counts as a member like any other character.
    EXPECT_EQ(s->aoeEffect->getMemberCount(), 2);

    // The interval follows the current frame rate, not the one at creation: at 60 turns a second,
    // 60 updates do nothing and the 61st scans.
    setFrameRate(60);
    for (int turn = 0; turn < 60; ++turn)
        s->aoeEffect->update();
    EXPECT_EQ(s->aoeEffect->pass, 1);
    s->aoeEffect->update();
    EXPECT_EQ(s->aoeEffect->pass, 2);
}

TEST_F(AOEEffectTest, AWarriorGainsTheBonusesAt399UnitsAndLosesThemAt401)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    // 499 - 100 is 399, one unit inside the radius of 400.
    TerrainCharacter* w = character(499.0f, 100.0f, kMeleeKind);
    GameWeapon* sword = arm(w, true, 0.0f);
    oneSecond(s);
    EXPECT_FLOAT_EQ(w->hp, 120.0f);
    EXPECT_FLOAT_EQ(w->maxHp, 120.0f);
    // The speed bonus is added to the factor, 1 + 0.1, and the melee bonus in the same way, 1 +
    // 0.25.
    EXPECT_FLOAT_EQ(w->speedFactor, 1.1f);
    EXPECT_FLOAT_EQ(sword->damageFactor, 1.25f);
    ASSERT_NE(w->auraEffect, nullptr);
    EXPECT_TRUE(w->auraEffect->hasAura("sergeant"));

    // A second scan in range gives nothing twice.
    oneSecond(s);
    EXPECT_FLOAT_EQ(w->hp, 120.0f);

    // 501 - 100 is 401, just outside the radius. The next scan subtracts what was given: 120 - 20,
    // 1.1 - 0.1 and 1.25 - 0.25.
    w->setPosition(501.0f, 100.0f, 100.0f);
    oneSecond(s);
    EXPECT_FLOAT_EQ(w->hp, 100.0f);
    EXPECT_FLOAT_EQ(w->maxHp, 100.0f);
    EXPECT_FLOAT_EQ(w->speedFactor, 1.0f);
    EXPECT_FLOAT_EQ(sword->damageFactor, 1.0f);
    EXPECT_FALSE(w->auraEffect->hasAura("sergeant"));
    // The one member left is the sergeant, who is always in range of itself.
    EXPECT_EQ(s->aoeEffect->getMemberCount(), 1);
}

TEST_F(AOEEffectTest, FiltersChooseTheMembersAndTheWeaponBonusFollowsTheWeapon)
{
    // A filter of -1 lets everyone through, and a member has to pass all three filters. The last
    // two fields are what the member should have after one scan, starting from 100 hit points and
    // a factor of 1.
    struct Case {
        const char* what;
        int32_t teamFilter, typeFilter, kindFilter;
        int32_t team, type, kind;
        bool melee;
        float range;
        float hp, damageFactor;
    };
    // The buff: +10 hp, melee +0.25, ranged +0.5.
    const Case cases[] = {
        {"a shooter gains nothing from a sergeant of the melee kind", 2, -1, 130, 2, 5617, 131, false, 600.0f, 100.0f,
         1.0f},
        {"a shooter gains the ranged bonus from a captain", 2, -1, 131, 2, 5617, 131, false, 600.0f, 110.0f, 1.5f},
        {"a warrior gains the melee bonus", 2, -1, 130, 2, 5610, 130, true, 0.0f, 110.0f, 1.25f},
        {"a ranged weapon without range gains no weapon bonus", 2, -1, -1, 2, 5610, 0, false, 0.0f, 110.0f, 1.0f},
        {"another team is left out", 2, -1, -1, 1, 5610, 130, true, 0.0f, 100.0f, 1.0f},
        {"no team filter takes any team", -1, -1, -1, 1, 5610, 130, true, 0.0f, 110.0f, 1.25f},
        {"the type filter takes its type", 2, 5624, -1, 2, 5624, 130, true, 0.0f, 110.0f, 1.25f},
        {"the type filter leaves other types out", 2, 5624, -1, 2, 5610, 130, true, 0.0f, 100.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* carrier = new TerrainCharacter(terrain);
        carrier->setPosition(100.0f, 100.0f, 100.0f);
        // Team 3 is used by no filter and no member below, so the outcome depends on teamFilter
        // and not on the team of the carrier.
        carrier->team = 3;
        carrier->setAura("sergeant", 400.0f);
        AOEEffect* buff = carrier->aoeEffect;
        // The filters are written after setAura() so that the values of the case are the ones in
        // force.
        buff->teamFilter = c.teamFilter;
        buff->typeFilter = c.typeFilter;
        buff->kindFilter = c.kindFilter;
        buff->hpBonus = 10.0f;
        buff->meleeDamageBonus = 0.25f;
        buff->rangedDamageBonus = 0.5f;
        follow(carrier);
        TerrainCharacter* m = character(150.0f, 100.0f, c.kind, c.team);
        m->objectType = c.type;
        GameWeapon* w = arm(m, c.melee, c.range);
        // A direct scan skips the timer, so one call is enough to settle membership.
        buff->scan();
        EXPECT_FLOAT_EQ(m->hp, c.hp);
        EXPECT_FLOAT_EQ(w->damageFactor, c.damageFactor);
        // Both characters are removed before the next case; a buff or member left standing here
        // would be within range of the new ones.
        carrier->release(1);
        m->release(1);
        flushReleasedObjects();
    }
}

TEST_F(AOEEffectTest, TwoSergeantsGiveBothBonuses)
{
    // The sergeants stand 200 apart with the warrior halfway, so all three are within 400 of each
    // other.
    TerrainCharacter* a = sergeant(100.0f, 100.0f);
    TerrainCharacter* b = sergeant(100.0f, 300.0f);
    TerrainCharacter* w = character(100.0f, 200.0f, kMeleeKind);
    GameWeapon* sword = arm(w, true, 0.0f);
    oneSecond(a);
    oneSecond(b);
    EXPECT_FLOAT_EQ(w->hp, 140.0f);
    // Bonuses of two buffs add up and do not multiply: 1 + 0.1 + 0.1 is 1.2, where 1.1 times 1.1
    // would be 1.21. The sword gets 1 + 0.25 + 0.25 in the same way.
    EXPECT_FLOAT_EQ(w->speedFactor, 1.2f);
    EXPECT_FLOAT_EQ(sword->damageFactor, 1.5f);
    // Each sergeant is a member of the other's buff too.
    EXPECT_FLOAT_EQ(a->maxHp, 140.0f);
}

TEST_F(AOEEffectTest, LosingTheBuffLeavesAWoundedMemberOneHitPointAboveItsFloor)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    TerrainCharacter* w = character(150.0f, 100.0f, kMeleeKind);
    w->minHp = 2.0f;
    oneSecond(s);
    ASSERT_FLOAT_EQ(w->maxHp, 120.0f);
    // Taking back 20 from 15 would give -5, so the loss is limited to the floor plus one: 2 + 1 is
    // 3. Leaving a buff can therefore not kill a member.
    w->hp = 15.0f;
    w->setPosition(900.0f, 100.0f, 100.0f);
    oneSecond(s);
    EXPECT_FLOAT_EQ(w->hp, 3.0f);
    EXPECT_FLOAT_EQ(w->maxHp, 100.0f);
    EXPECT_FALSE(w->dead);
}

TEST_F(AOEEffectTest, TheMedicHealsEveryoneInRangeItselfIncludedUpToMaxHp)
{
    TerrainCharacter* medic = character(100.0f, 100.0f, kRangedKind);
    medic->setAura("regen", 400.0f);
    medic->aoeEffect->regen = 5.0f;
    medic->hp = 50.0f;
    // This one is 200 units away and the next 500, on either side of the radius of 400.
    TerrainCharacter* near = character(300.0f, 100.0f, kMeleeKind);
    near->hp = 97.0f;
    TerrainCharacter* far = character(600.0f, 100.0f, kMeleeKind);
    far->hp = 50.0f;
    TerrainCharacter* stranger = character(150.0f, 100.0f, kMeleeKind, 1);
    stranger->hp = 50.0f;

    oneSecond(medic);
    EXPECT_FLOAT_EQ(medic->hp, 55.0f);
    // 97 + 5 would be 102, so the healing stops at maxHp.
    EXPECT_FLOAT_EQ(near->hp, 100.0f);
    EXPECT_FLOAT_EQ(far->hp, 50.0f);
    EXPECT_FLOAT_EQ(stranger->hp, 50.0f);
    ASSERT_NE(near->auraEffect, nullptr);
    EXPECT_TRUE(near->auraEffect->hasAura("regen"));

    // Only the once-a-second scan heals.
    medic->aoeEffect->scan();
    // The direct scan refreshed the members but healed nobody; the healing belongs to the timed
    // update.
    EXPECT_FLOAT_EQ(medic->hp, 55.0f);
    oneSecond(medic);
    EXPECT_FLOAT_EQ(medic->hp, 60.0f);
}

TEST_F(AOEEffectTest, AShadowUnderItsLeaderStaysCloakedWhenItLeaves)
{
    TerrainCharacter* leader = character(100.0f, 100.0f, 0);
    leader->setAura("sergeant", 300.0f);
    leader->aoeEffect->cloaks = true;
    TerrainCharacter* shadow = character(200.0f, 100.0f, kMeleeKind);
    // The shadow brings a cloak of its own, so its count goes from 1 to 2 under the leader and
    // back to 1 afterwards. A plain flag would have uncovered it on leaving.
    shadow->setCloaked(true);
    TerrainCharacter* other = character(100.0f, 200.0f, kMeleeKind);

    oneSecond(leader);
    EXPECT_EQ(shadow->cloakCount, 2);
    EXPECT_EQ(other->cloakCount, 1);
    EXPECT_EQ(leader->cloakCount, 1);

    // Both end up 400 units from the leader, outside its radius of 300.
    shadow->setPosition(500.0f, 100.0f, 100.0f);
    other->setPosition(100.0f, 100.0f, 500.0f);
    oneSecond(leader);
    EXPECT_EQ(shadow->cloakCount, 1);
    EXPECT_TRUE(shadow->isCloaked());
    EXPECT_EQ(other->cloakCount, 0);
    EXPECT_FALSE(other->isCloaked());
}

TEST_F(AOEEffectTest, ADeadMemberIsDroppedWithoutReversal)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    TerrainCharacter* w = character(150.0f, 100.0f, kMeleeKind);
    oneSecond(s);
    ASSERT_EQ(s->aoeEffect->getMemberCount(), 2);
    w->kill();
    oneSecond(s);
    EXPECT_EQ(s->aoeEffect->getMemberCount(), 1);
    // The bonus of 20 is still in maxHp: the next scan only forgets the dead member and subtracts
    // nothing.
    EXPECT_FLOAT_EQ(w->maxHp, 120.0f);
}

TEST_F(AOEEffectTest, TheCarriersReleaseTakesTheBonusesBackFromTheLivingMembersInTheTurn)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    TerrainCharacter* w = character(150.0f, 100.0f, kMeleeKind);
    GameWeapon* sword = arm(w, true, 0.0f);
    TerrainCharacter* fallen = character(100.0f, 150.0f, kMeleeKind);
    oneSecond(s);
    ASSERT_FLOAT_EQ(w->hp, 120.0f);

    // A dead sergeant's buff no longer scans, and its members keep the bonuses.
    s->kill();
    // This one dies as a member and no scan follows, so it is still in the list when the carrier
    // is released and has to be passed over there.
    fallen->kill();
    EXPECT_FLOAT_EQ(w->hp, 120.0f);

    s->release(1);
    // Before the end-of-frame deletion: the change is part of the turn.
    EXPECT_FLOAT_EQ(w->hp, 100.0f);
    EXPECT_FLOAT_EQ(w->maxHp, 100.0f);
    EXPECT_FLOAT_EQ(w->speedFactor, 1.0f);
    EXPECT_FLOAT_EQ(sword->damageFactor, 1.0f);
    EXPECT_FALSE(w->auraEffect->hasAura("sergeant"));
    // The dead keep what they had.
    EXPECT_FLOAT_EQ(fallen->maxHp, 120.0f);
    flushReleasedObjects();
    // The deletion must not take the bonus back a second time, which would leave 80.
    EXPECT_FLOAT_EQ(w->hp, 100.0f);
}

TEST_F(AOEEffectTest, ScansDrawNoRandomNumbersAndABuffWithoutTerrainScansNothing)
{
    TerrainCharacter* s = sergeant(100.0f, 100.0f);
    character(150.0f, 100.0f, kMeleeKind);
    // srands counts the synchronised draws, so an equal count before and after means that the scan
    // took none.
    const int before = srands;
    oneSecond(s);
    EXPECT_EQ(srands, before);
    // Without a terrain there are no characters to look through, and the scan ends before it
    // counts a pass.
    AOEEffect lonely(nullptr);
    lonely.scan();
    EXPECT_EQ(lonely.pass, 0);
}

} // namespace
