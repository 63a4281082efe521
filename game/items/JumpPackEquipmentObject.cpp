#include "game/items/JumpPackEquipmentObject.h"

JumpPackEquipmentObject::JumpPackEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "JumpPackEquipmentObject";
}
