#pragma once

#include <cstdint>

class Block;
class GameWeapon;

// The visible part of one turret shot, chosen by the block's type id: muzzle
// bursts, tracers, beams, smoke and impacts between the muzzle (o) and the
// target point (t). The strike level is 0 when an attack starts on a point,
// 1 for the delayed second effect, and the strike number for the orbital
// laser's repeated strikes. Looks only: the free generator, no game state.
void createTurretAttackEffect(GameWeapon* weapon, Block* block, int32_t strike, float ox, float oy, float oz,
                              float tx, float ty, float tz);
