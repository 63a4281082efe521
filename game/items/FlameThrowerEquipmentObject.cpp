#include "game/items/FlameThrowerEquipmentObject.h"

FlameThrowerEquipmentObject::FlameThrowerEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "FlameThrowerEquipmentObject";
}
