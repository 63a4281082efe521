#pragma once

class GameWeapon;
class TerrainNPC;

// The visible part of one attack of a computer-controlled character, chosen
// by its type id and the weapon used. Looks only: free generator.
void createNpcAttackEffect(GameWeapon* weapon, TerrainNPC* npc, float launchX, float launchY, float launchZ,
                           float aimX, float aimY, float aimZ);
