#include "game/items/MinigunEquipmentObject.h"

MinigunEquipmentObject::MinigunEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "MinigunEquipmentObject";
}
