/*
 * Applies damage, healing and destruction to one pool of hit points, with the dead and
 * invulnerable flags deciding which calls take effect.
 */
#include "game/blocks/BlockDestructable.h"

#include <algorithm>

BlockDestructable::~BlockDestructable() = default;

bool BlockDestructable::takeDamage(int32_t, float amount, float piercing)
{
    if (dead || invulnerable)
        return false;
    const float pierced = amount * piercing;
    hp -= pierced;
    // With amount 10, piercing 0.2, armour 0.5 and bonus 1, 2 points pierce and 8 * 0.5 + 1 = 5
    // follow.
    const float rest = std::max((amount - pierced) * std::max(armorFactor, 0.1f) + damageBonus, 0.0f);
    if (piercing == 0.0f && rest == 0.0f)
        return false;
    hp = std::max(hp - rest, 0.0f);
    if (hp <= 0.0f)
        destroy();
    return true;
}

void BlockDestructable::heal(float amount)
{
    if (dead)
        return;
    hp = std::min(hp + amount, maxHp);
}

void BlockDestructable::destroy()
{
    if (invulnerable)
        return;
    hp = 0.0f;
    dead = true;
}
