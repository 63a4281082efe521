/*
 * Holds what the gun turrets have in common: a table of settings for each type, the function that
 * copies a row into a turret, the factory that picks the class for a type, and small geometry and
 * team helpers. Turret constructors such as the flame thrower's and the freeze gun's call
 * applyGunTurretSettings on themselves, so createGunTurret only has to choose the class. The
 * helpers serve the attack code of those classes.
 */
#include "game/blocks/GunTurrets.h"

#include <cmath>

#include "game/blocks/ArchingTurretBlock.h"
#include "game/blocks/BarracksTurretBlock.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/FlameThrowerTurretBlock.h"
#include "game/blocks/FreezeTurretBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/blocks/ZapperTurretBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/math/Vec3.h"

namespace {

struct GunTurretKind {
    int32_t typeId;
    float hitPoints;
    float angleRate; // x and y alike
    float xAngleLimit;
    bool checksLineOfSight;
    bool turns; // x and y alike
    float rangeGrowth;
    float recoilDistance;
    const char* attackSound;
    const char* loopSound;
    const char* baseModel; // null: no model at all
    const char* gunModel;  // null: the base alone
    float gunHeight;       // the gun's place on the base, (0, h, 0)
    float baseScale;
};

// Each type here also has a case in createGunTurret, and a new gun needs both: without a row the
// turret keeps its default settings, without a case the factory returns null.
constexpr GunTurretKind kKinds[] = {
    {3, 100, 2, 55, true, false, 0.0f, 0, "turret_mg.wav", "", nullptr, nullptr, 0, 1.0f},
    {62, 80, 2, 45, false, true, 0.1f, 0, "turret_mortar.wav", "", "turret_mortar.vqb2", nullptr, 0, 1.0f},
    {63, 100, 2, 45, false, true, 0.1f, 0, "turret_mirv.wav", "", "turret_MIRV.vqb2", nullptr, 0, 0.9f},
    {104, 100, 2, 45, false, true, 0.1f, 0, "attack_ranged_gas_canister.wav", "", "turret_nerve_gas.vqb2", nullptr,
     0, 1.0f},
    {64, 200, 2, 45, true, false, 0.0f, 0, "", "", "turret_electro.vqb2", nullptr, 0, 1.0f},
    {65, 80, 4, 45, true, true, 0.0f, 16, "turret_freeze.wav", "", "turret_base_freeze.vqb2", "turret_freeze.vqb2",
     36, 0.8f},
    {66, 200, 3, 45, true, true, 0.0f, 0, "", "turret_flame_thrower.wav", "turret_base_flamer.vqb2",
     "turret_flamer.vqb2", 24, 0.8f},
};

const GunTurretKind* kindOf(int32_t typeId)
{
    for (const GunTurretKind& kind : kKinds)
        if (kind.typeId == typeId)
            return &kind;
    return nullptr;
}

} // namespace

void applyGunTurretSettings(TurretBlock& turret, int32_t typeId)
{
    const GunTurretKind* kind = kindOf(typeId);
    if (!kind)
        return;
    // The logic settings come before any model work, so a turret without a terrain or without a
    // base model, such as type 3, still has them all.
    setHitPoints(turret, kind->hitPoints);
    turret.xAngleRate = turret.yAngleRate = kind->angleRate;
    turret.xAngleLimit = kind->xAngleLimit;
    turret.checksLineOfSight = kind->checksLineOfSight;
    turret.turnsX = turret.turnsY = kind->turns;
    turret.rangeGrowth = kind->rangeGrowth;
    turret.recoilDistance = kind->recoilDistance;
    turret.attackSound = kind->attackSound;
    turret.loopSound = kind->loopSound;
    // A detached block keeps no model; a missing model file leaves the
    // turret without one and its logic unchanged.
    if (!kind->baseModel || !turret.terrain)
        return;
    turret.setModel(new TerrainModel(turret.terrain, kind->baseModel));
    if (!turret.model)
        return;
    if (kind->gunModel) {
        // The gun becomes a child of the base model, and gunModel is a second pointer to that same
        // object. For type 65 it sits 36 above the base's origin.
        auto* gun = new TerrainModel(turret.terrain, kind->gunModel);
        gun->setPosition(0.0f, kind->gunHeight, 0.0f);
        turret.model->addChild(gun);
        turret.gunModel = gun;
    }
    turret.model->setScale(kind->baseScale, kind->baseScale, kind->baseScale);
}

Vec3 characterPoint(const TerrainCharacter& character)
{
    return Vec3{character.x, character.y, character.z};
}

// Left squared so that range checks need no root; compare it with a squared range. From (0, 0, 0)
// to (3, 4, 0) it is 25.
float squaredDistance(const Vec3& a, const Vec3& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// From (0, 0, 0) to (3, 4, 0) the length is 5 and the result (0.6, 0.8, 0). Two equal points give
// the zero vector instead of a division by zero, so callers can't count on length 1.
Vec3 unitVector(const Vec3& from, const Vec3& to)
{
    const float length = std::sqrt(squaredDistance(from, to));
    if (length <= 0.0f)
        return Vec3{};
    return Vec3{(to.x - from.x) / length, (to.y - from.y) / length, (to.z - from.z) / length};
}

// Team 0 is nobody's enemy. For a turret of team 1, a character of team 2 is an enemy, while those
// of teams 0 and 1 are not.
bool isEnemyOfTeam(const TerrainCharacter& character, int32_t team)
{
    return character.team != 0 && character.team != team;
}

Block* createGunTurret(Terrain* terrain, int32_t typeId)
{
    switch (typeId) {
    case 3: return new BarracksTurretBlock(terrain, typeId);
    case 62:
    case 63:
    case 104: return new ArchingTurretBlock(terrain, typeId);
    case 64: return new ZapperTurretBlock(terrain, typeId);
    case 65: return new FreezeTurretBlock(terrain, typeId);
    case 66: return new FlameThrowerTurretBlock(terrain, typeId);
    // Null means that the type is not a gun turret, so the result needs a check before use.
    default: return nullptr;
    }
}
