#pragma once

#include <cstdint>

class Block;
class WeaponProjectile;

// Looks of things that explode or mark the ground. Free generator only; they
// change no game state (the callers deal the damage).

// A bomb block's detonation: only phase 1 shows anything (TNT and the barracks).
void createBombExplosion(Block* block, int32_t phase);
// Where a projectile ends its flight, by its weapon for three special weapons,
// otherwise by its kind.
void createProjectileImpactEffect(WeaponProjectile* projectile);
// One pixel rising from (direction 1 or more) or falling onto the ground near
// a timed area marker; only kind 9 does anything. The y is not used.
void createTerrainParticles(int32_t kind, int32_t direction, float x, float y, float z, float radius);
