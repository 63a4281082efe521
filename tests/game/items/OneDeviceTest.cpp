/*
 * Compares the count of synchronised draws before and after repeated display queries, attack steps
 * and one complete use. The setup runs before the count is taken, so only the calls under test are
 * measured.
 */
#include "ItemTestSupport.h"
#include "game/items/Destructable.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/math/Random.h"

namespace {

class Crate : public Destructable<EventDispatcher> {};

class OneDeviceTest : public ItemTest {};

// What only one device computes (what a display shows, which sound plays)
// never moves the synchronised generator, or peers would drift apart.
TEST_F(OneDeviceTest, QueriesAndSoundChoicesLeaveTheSynchronisedDrawsAlone)
{
    // The crate is hurt, healing and taking damage over time, and the weapon has several sounds to
    // pick from, so the calls below have real values to work out.
    Crate crate;
    crate.maxHp = 100;
    crate.hp = 30;
    crate.startHealing(1, 5, 0.5f, 3);
    crate.startDamageOverTime(1, 2, 1, 4);
    GameWeapon weapon;
    weapon.attackSounds = {"a.wav", "b.wav", "c.wav"};
    weapon.fireSounds = {"d.wav", "e.wav"};
    weapon.endSoundName = "end.wav";
    weapon.coolDownDuration = 1.0f;
    weapon.maxUses = 10;
    weapon.groupSize = 5;
    weapon.addUses(10, true);

    int before = srands;
    for (int i = 0; i < 20; ++i) {
        crate.getHealthColor();
        crate.getHealingLeft();
        crate.getHealingElapsed();
        crate.getHealingTimeLeft();
        crate.getDamageOverTimeLeft();
        crate.getDamageOverTimeElapsed();
        crate.getDamageOverTimeTimeLeft();
        weapon.beginAttack();
        weapon.fireAttack();
        weapon.getCoolDownProgress();
        weapon.getReloadProgress();
        weapon.getDistanceFactor(static_cast<float>(i * 50));
    }
    // The use stands outside the loop because its one-second cool-down would refuse another while
    // no turns pass.
    EXPECT_TRUE(weapon.use());
    EXPECT_EQ(srands, before);
}

} // namespace
