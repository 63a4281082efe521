#pragma once

#include <cstdint>
#include <map>
#include <string>

class Event;
class HealthIncrement;

// The red, green and blue of a health bar, 0 to 255 each.
struct HealthColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// Hit points with armour, caps and a floor per hit, death and revival,
// healing and damage over time and named repeating health changes.
// Inherited virtually; holds the data.
class IDestructable {
public:
    static constexpr int32_t kHealingTickEvent = 4100;
    static constexpr int32_t kHealingEndEvent = 4101;
    static constexpr int32_t kDamageOverTimeTickEvent = 4102;
    static constexpr int32_t kDamageOverTimeEndEvent = 4103;
    // The damage type of damage over time and of harmful increments.
    static constexpr int32_t kOverTimeDamageType = -999;

    virtual ~IDestructable() = default;

    virtual bool takeDamage(int32_t damageType, float amount, float armorPiercing) = 0;
    virtual void heal(float amount) = 0;
    virtual void kill() = 0;
    virtual void revive(float amount) = 0;
    virtual HealthIncrement* addHealthIncrement(const std::string& name, float minAmount, float maxAmount,
                                                float interval, float duration) = 0;
    virtual void removeHealthIncrement(const std::string& name) = 0;
    virtual void removeAllHealthIncrements() = 0;
    virtual void startHealing(float minAmount, float maxAmount, float interval, float duration) = 0;
    virtual void setHealingTime(float seconds) = 0;
    virtual float getHealingLeft() = 0;
    virtual float getHealingElapsed() = 0;
    virtual float getHealingTimeLeft() = 0;
    virtual void healingTick(Event* event) = 0;
    virtual void stopHealing(Event* event) = 0;
    virtual void startDamageOverTime(float minAmount, float maxAmount, float interval, float duration) = 0;
    virtual void setDamageOverTimeTime(float seconds) = 0;
    virtual void restartDamageOverTimeEnd() = 0;
    virtual float getDamageOverTimeLeft() = 0;
    virtual float getDamageOverTimeElapsed() = 0;
    virtual float getDamageOverTimeTimeLeft() = 0;
    virtual void damageOverTimeTick(Event* event) = 0;
    virtual void stopDamageOverTime(Event* event) = 0;
    virtual HealthColor getHealthColor() = 0;

    float minHitDamage = 0.0f;  // a hit that gets through deals at least this
    bool invulnerable = false;
    float hp = 10.0f;
    float minHp = 0.0f;
    float maxHp = 10.0f;
    float deltaHp = 0.0f;  // the last change of hp
    int32_t dead = 0;
    int32_t healing = 0;
    float healingInterval = 0.0f;
    float healingDuration = 0.0f;  // 0 or less: no end
    float healingMin = 0.0f;
    float healingMax = 0.0f;
    int32_t damageOverTime = 0;
    float damageOverTimeInterval = 0.0f;
    float damageOverTimeDuration = 0.0f;  // 0 or less: no end
    float damageOverTimeMin = 0.0f;
    float damageOverTimeMax = 0.0f;
    float maxHitDamage = -1.0f;  // negative: no cap
    float armor = 0.0f;
    float armorPercent = 0.0f;
    std::map<int32_t, float> maxHitDamageByType;  // negative entry: no cap
    std::map<int32_t, float> armorByType;
    std::map<int32_t, float> armorPercentByType;
    std::map<std::string, HealthIncrement*> healthIncrements;  // owned
};
