#include "game/items/AutoAttackEquipmentObject.h"

AutoAttackEquipmentObject::AutoAttackEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "AutoAttackEquipmentObject";
    setState(0);
}
