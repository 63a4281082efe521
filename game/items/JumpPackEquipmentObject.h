#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"
#include "velmar/engine/math/Vec3.h"

// The Jump Pack: charges while it is used and throws its holder up when the uses stop.
class JumpPackEquipmentObject : public CharacterEquipmentObject {
public:
    explicit JumpPackEquipmentObject(int32_t catalogueId);
    ~JumpPackEquipmentObject() override;

    // Each use charges; the launch follows three cool-downs after the last use, or at once when the uses run out.
    bool use() override;
    void updateItem() override;
    // Throws the holder up by the charge and forward by its last charging move.
    virtual void launch(Event* event = nullptr);

    Vec3 trailPoint;   // where the last smoke particle of the trail was emitted
    Vec3 chargeStart;  // the holder's position at the previous charging use
    Vec3 chargeEnd;    // the holder's position at the last charging use
    float charge = 0;  // 0 to 1
    float trailIntensity = 0;
};
