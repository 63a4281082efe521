#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec3.h"

class Block;
class Terrain;
class TerrainCharacter;
class TurretBlock;

// The gun turret kind for a type id (3 barracks guns, 62, 63 and 104 arching
// turrets, 64 zapper, 65 freeze gun, 66 flamer), constructed but not yet
// initialised; null for any other id.
Block* createGunTurret(Terrain* terrain, int32_t typeId);

// The constructor settings of those kinds by type id: hit points, turn rates
// and limits, sight, range growth, recoil, sounds and the base and gun
// models. Other type ids are left as the turret core made them.
void applyGunTurretSettings(TurretBlock& turret, int32_t typeId);

// A character's position (its feet), as the turrets aim at it.
Vec3 characterPoint(const TerrainCharacter& character);
float squaredDistance(const Vec3& a, const Vec3& b);
// (to - from) / |to - from|; zero for two equal points.
Vec3 unitVector(const Vec3& from, const Vec3& to);
// Neither nobody's (team 0) nor the team's own.
bool isEnemyOfTeam(const TerrainCharacter& character, int32_t team);
