#pragma once

#include <cstdint>

// The hit-point core of every block.
class BlockDestructable {
public:
    BlockDestructable() = default;
    virtual ~BlockDestructable();

    // The piercing share comes off at once; the rest is scaled by the armour
    // factor (at least 0.1) and raised by the bonus. True when hit points changed.
    virtual bool takeDamage(int32_t damageType, float amount, float piercing);
    // Up to maxHp, unless dead.
    virtual void heal(float amount);
    // hp 0 and dead, unless invulnerable.
    virtual void destroy();

    float hp = 1.0f;
    float maxHp = 10.0f;
    bool dead = false;
    bool invulnerable = false;
    float armorFactor = 1.0f;
    float damageBonus = 0.0f;
};
