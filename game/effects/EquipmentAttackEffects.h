#pragma once

class BlockFace;
class CharacterEquipmentObject;
class GameWeapon;
class Object;
class TerrainCharacter;

// The visible part of one attack of a character's equipment item, chosen by
// the item's object id (200-228): muzzle flashes, tracers, beams, impact
// pixels and a few effect objects, from the attack's start point (ox, oy, oz)
// to its target point (tx, ty, tz). Looks only, from the free generator,
// except that most guns light the muzzle through the player character, which
// after dark draws one synchronised number: so it runs in the lockstep attack,
// on every device, and traces the draw count on entry.
void createAttackEffectForEquipment(GameWeapon* weapon, CharacterEquipmentObject* equipment,
                                    TerrainCharacter* character, Object* targetObject, BlockFace* targetFace,
                                    float ox, float oy, float oz, float tx, float ty, float tz);
