#pragma once

#include <cstdint>

class CharacterEquipmentObject;
class TerrainCharacter;

enum EquipmentEffectPhase : int32_t {
    kEquipmentUseStart = 0,
    kEquipmentUseCharging = 1,
    kEquipmentUseDeparture = 2,
    kEquipmentUseArrival = 3,
};

// What using the jump pack (214), the jet pack (215) or the teleport relay
// (218) looks and sounds like; other items show nothing. Looks only: free
// generator, no game state.
void createEquipmentUseEffect(CharacterEquipmentObject* equipment, TerrainCharacter* character, int32_t phase);
