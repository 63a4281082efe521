#include "game/items/ShotgunEquipmentObject.h"

ShotgunEquipmentObject::ShotgunEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "ShotgunEquipmentObject";
}
