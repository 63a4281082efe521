#pragma once

#include <cstdint>
#include <string>

#include "game/items/BuildableObject.h"
#include "velmar/engine/math/Vec3.h"

class Sound;
class TerrainCharacter;

// The catalogue entry of an item a character carries in an equipment slot
// (catalogue ids 200-229): its switch-on state, timers, how and where the
// holder mounts it, and the points it acts from and aims at.
class CharacterEquipmentObject : public BuildableObject {
public:
    explicit CharacterEquipmentObject(int32_t catalogueId);

    bool active = false;
    bool attackPending = false;     // an attack's delayed hit has not finished
    float coolDownActiveLeft = 0;   // seconds left of a switch-on that lasts the cool-down
    float attackDelayLeft = 0;      // seconds until the delayed hit
    Sound* loopingSound = nullptr;  // retained while it plays
    bool passive = false;           // works from any slot while equipped
    bool activeWhileCoolingDown = false;
    bool exclusiveMount = false;    // two such items on one mount kind are refused
    int32_t mountKind = 5;
    std::string holdAnimation = "idle";
    Vec3 usePoint;
    Vec3 markedLocation;
    Vec3 aimPoint;
    TerrainCharacter* holder = nullptr;  // set and cleared by the holder
};

// A new item of the class its catalogue id needs; the catalogue builder sets it up.
CharacterEquipmentObject* createEquipmentObject(int32_t objectId);
// The catalogue's equipment entry (ids 200-229 only) for that player.
CharacterEquipmentObject* getEquipmentObject(int32_t objectId, int32_t player);
