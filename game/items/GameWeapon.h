#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/items/Equippable.h"
#include "game/items/GameBehavior.h"
#include "game/items/Upgradable.h"
#include "game/items/Usable.h"
#include "game/items/WeaponStats.h"
#include "velmar/engine/core/EventDispatcher.h"

class Sound;

using GameWeaponBase =
    Equippable<Upgradable<Usable<WeaponStats<GameBehavior<EventDispatcher> > > > >;

// One attack description shared by turrets, equipment, enemies, bots and
// projectiles. A use runs begin, fire and end steps on the turn clock; the
// owner deals the damage with rollDamage. Sound choices use the free
// generator, the damage roll the synchronised one.
class GameWeapon : public GameWeaponBase {
public:
    static constexpr int32_t kAttackBeginEvent = 9127;
    static constexpr int32_t kAttackFireEvent = 9128;
    static constexpr int32_t kAttackEndEvent = 9129;

    // A copy takes the source's settings and attack data, but never its aim
    // angle, model or critical-hit values.
    explicit GameWeapon(GameWeapon* source = nullptr);
    ~GameWeapon() override;

    void pause() override;
    void resume() override;
    void removeAllStatModifications() override;
    bool use() override;

    virtual void onUse() {}
    virtual void assign(GameWeapon* source);
    virtual void attack();
    virtual void beginAttack();
    virtual void fireAttack();
    virtual void reservedHook1() {}
    virtual void endAttack();
    virtual void copySettingsFrom(GameWeapon* source);
    virtual void reservedHook2() {}
    virtual void reloadNow();
    virtual void cancelAttack();
    virtual void bindDamageBonus(const std::string& tag, Object* source, const std::string& property, float value,
                                 float spread);
    virtual void reservedHook3() {}
    virtual void reservedHook4() {}
    virtual void setTarget(Object* object);
    virtual void clearTarget(int32_t ignored);
    virtual void reservedHook5() {}
    virtual void reservedHook6() {}
    virtual float rollDamage();
    virtual float getDistanceFactor(float distance);
    virtual int32_t returnsZero() { return 0; }
    virtual void reservedHook7() {}
    virtual void stopAttackSound();
    virtual void loadSounds();
    virtual void unloadSounds();
    virtual int32_t getGroupSize();
    int32_t getGroupUses() override;
    virtual int32_t getReserveUses();
    int32_t getUses() override;
    // Written directly: no bounds, no property event.
    virtual void setGroupSize(int32_t size);
    virtual void setUsesWithGroup(int32_t n);
    virtual void addUsesWithGroup(int32_t n);
    virtual void removeUsesWithGroup(int32_t n);
    virtual void onBeginAttack() {}
    virtual void onFireAttack() {}
    virtual void onEndAttack() {}

    Sound* loopSound = nullptr;
    float zoom = 1.0f;
    float spread = 0.0f;
    // How far the holder's model kicks back on a shot (world units).
    float recoilDistance = 0.0f;
    float minDamageBonus = 0.0f;
    float maxDamageBonus = 0.0f;
    bool melee = false;
    bool checksLineOfSight = false;
    float armorPiercing = 0.0f;
    float damageFactor = 1.0f;
    float maxAimAngle = 0.0f;
    float attackEndDelay = 0.0f;
    int32_t attackKind = -1;
    int32_t ownerPlayer = 0;
    float meleeCone = 0.0f;       // cosine of a melee swing's cone; 0 or less: 0.9
    bool hitsBlocksOnly = false;  // shots pass characters and hit only blocks
    Object* target = nullptr;  // not owned; forgotten when it dies
    std::string modelName;
    std::string loopSoundName;
    std::string endSoundName;
    std::string windUpSoundName;  // played by spinning weapons before they fire
    std::vector<std::string> attackSounds;
    std::vector<std::string> fireSounds;

private:
    // The target's position when it is placed in the world.
    bool targetPosition(float& x, float& y, float& z) const;
    void playOneOf(const std::vector<std::string>& names);
};
