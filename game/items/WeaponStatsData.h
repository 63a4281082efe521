#pragma once

#include <cstdint>

// What every attack is made of: range, damage roll, area, effects on hit.
struct WeaponStatsData {
    float range = 999999.0f;
    float minRange = 0.0f;
    float maxTravel = 999999.0f;
    float distanceDamageAmount = 0.0f;
    float distanceDamageStart = 0.0f;
    int32_t damageType = 0;
    float minDamage = 0.0f;
    float maxDamage = 0.0f;
    float criticalChance = 0.0f;
    float criticalFactorMin = 2.0f;
    float criticalFactorMax = 2.0f;
    float attackDelay = 0.0f;
    float power = 0.0f;
    float force = 0.0f;
    float aoe = 0.0f;
    float fireDelay = 0.0f;
    bool passesThrough = false;
    float stunDuration = 0.0f;  // 0: 5 seconds
    float stunChance = 0.0f;
    float slowChance = 0.0f;
    float slowDuration = 0.0f;  // 0: 5 seconds
    float poisonDuration = 0.0f;  // 0: 5 seconds
    float poisonDamage = 0.0f;  // negative: 1 per second
    float poisonChance = 0.0f;
};
