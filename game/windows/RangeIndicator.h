#pragma once

#include <cstdint>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class DisplayObject;

// What a block reaches, as the object menu's range figure needs it.
struct RangeIndicatorSource {
    int32_t kind = 0;
    int32_t typeId = 0;
    bool hasWeapon = false;
    float weaponRange = 0.0f;
    float arcHalfAngle = 45.0f;  // degrees; 0 or less: no firing arc
    int32_t mountFace = 1;       // 0-5: +y, -y, -x, +x, -z, +z
    float range = 0.0f;          // lookout and power grid
    float areaRadius = 0.0f;     // mine
};

RangeIndicatorSource rangeIndicatorSourceOf(const Block& block);

// The translucent white figure of what the block reaches, centred on the
// node: a turret's range ring with its sphere or shaded firing arc, a
// lookout's or power grid's covered cube, a mine's area ring. Null for a
// block that has none.
DisplayObject* createRangeIndicator(const RangeIndicatorSource& source);

// The object menu's one range figure: the menu hands it the figure of each
// block it follows (or none), and it fades the old one out and the new one in
// under the menu's target (the terrain's display object). It holds the
// figure weakly: a figure deleted with the terrain is simply forgotten.
class ObjectMenuRangeIndicator : public Object {
public:
    static constexpr float kFadeOutSeconds = 0.1f;
    static constexpr float kFadeInSeconds = 0.2f;
    static constexpr float kGrowSeconds = 0.3f;
    static constexpr float kGrowFromScale = 0.1f;

    ObjectMenuRangeIndicator();
    ~ObjectMenuRangeIndicator() override;
    ObjectMenuRangeIndicator(const ObjectMenuRangeIndicator&) = delete;
    ObjectMenuRangeIndicator& operator=(const ObjectMenuRangeIndicator&) = delete;

    // Fades the shown figure out (released when the fade ends) and forgets
    // it; a new node is added under parent and faded in.
    void setRangeIndicator(DisplayObject* node, DisplayObject* parent);
    // Builds the block's figure, hands it over and starts its grow-in (and a
    // turret figure's spin); false when the block has no figure.
    bool showFor(const Block& block, DisplayObject* parent);
    // Starts the shown figure's grow-in: from a tenth of its size to full.
    void growIn();
    // Moves the shown figure to the menu's anchor point.
    void moveTo(const Vec3& anchor);
    DisplayObject* getNode() const { return node; }

private:
    DisplayObject* node = nullptr;
};
