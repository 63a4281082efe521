#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Vec3.h"

class Terrain;
class TerrainCharacter;

// The area buff a character carries: once a second it scans the terrain's
// characters, and those of the right team, type or kind within its radius
// become members and get its bonuses until they leave or the buff goes.
class AOEEffect : public Object {
public:
    explicit AOEEffect(Terrain* terrain);
    ~AOEEffect() override;

    virtual int32_t getMemberCount() const;
    virtual bool applyTo(TerrainCharacter* character);
    virtual bool removeFrom(TerrainCharacter* character);
    virtual void update();
    virtual void scan();
    // The carrier's last scan, run inside the turn where the carrier is
    // released: every member still on the terrain that passes the filters
    // loses its bonuses; then the members are forgotten.
    void finalScan();

    int32_t scanTimer = 0;
    int32_t pass = 0;
    std::map<int32_t, int32_t> members; // object id -> last scan that saw it
    Terrain* terrain = nullptr;         // not owned
    std::string kind = "default";
    int32_t ownerId = -1;
    int32_t teamFilter = -1;
    int32_t typeFilter = -1;
    int32_t kindFilter = -1;
    float radius = 400.0f;
    Vec3 centre;
    float hpBonus = 0.0f;
    float speedBonus = 0.0f;
    float regen = 0.0f;
    float protection = 0.0f;
    float meleeDamageBonus = 0.0f;
    float rangedDamageBonus = 0.0f;
    bool cloaks = false;

private:
    // fromUpdate: the scan of the once-a-second clock, which heals;
    // leaving: the carrier is going, every member loses its bonuses.
    void scanVisiting(bool fromUpdate, bool leaving = false);
    // sign +1 gives a member's weapon its bonus, -1 takes it back.
    void adjustWeapon(TerrainCharacter* character, float sign) const;
};
