#include "game/items/CharacterEquipmentObject.h"

#include "game/items/AutoAttackEquipmentObject.h"
#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/FlameThrowerEquipmentObject.h"
#include "game/items/JumpPackEquipmentObject.h"
#include "game/items/MinigunEquipmentObject.h"
#include "game/items/ShotgunEquipmentObject.h"

CharacterEquipmentObject::CharacterEquipmentObject(int32_t catalogueId) : BuildableObject(catalogueId)
{
    className = "CharacterEquipmentObject";
}

CharacterEquipmentObject* createEquipmentObject(int32_t objectId)
{
    switch (objectId) {
    case 203:
        return new ShotgunEquipmentObject(objectId);
    case 209:
        return new MinigunEquipmentObject(objectId);
    case 214:
        return new JumpPackEquipmentObject(objectId);
    case 216:
        return new AutoTargetEquipmentObject(objectId);
    case 223:
        return new AutoAttackEquipmentObject(objectId);
    case 227:
        return new FlameThrowerEquipmentObject(objectId);
    default:
        return new CharacterEquipmentObject(objectId);
    }
}

CharacterEquipmentObject* getEquipmentObject(int32_t objectId, int32_t player)
{
    if (objectId < 200 || objectId > 229)
        return nullptr;
    return dynamic_cast<CharacterEquipmentObject*>(getBuildableObject(objectId, player));
}
