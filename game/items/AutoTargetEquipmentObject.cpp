#include "game/items/AutoTargetEquipmentObject.h"

AutoTargetEquipmentObject::AutoTargetEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "AutoTargetEquipmentObject";
}
