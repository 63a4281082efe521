// The block's share of the saved-game record.
#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockStructure.h"
#include "game/world/SavedGame.h"

namespace {

constexpr size_t kPaintOffset = 6;
constexpr size_t kFlagsOffset = 9;
constexpr size_t kHpOffset = 10;
constexpr size_t kStructureKindOffset = 18;
constexpr size_t kStructureIdOffset = 20;
constexpr uint8_t kFallingFlag = 0x40;
// Grass plant and small plant take their colour from the ground, not the record.
constexpr int32_t kUnpaintedTypes[] = {89, 98};

} // namespace

void Block::readSaveRecord(const uint8_t* record)
{
    const int32_t type = getTypeId();
    if (std::find(std::begin(kUnpaintedTypes), std::end(kUnpaintedTypes), type) == std::end(kUnpaintedTypes))
        for (int i = 0; i < 3; ++i)
            paintColor[i] = record[kPaintOffset + i];
    hp = static_cast<float>(record[kHpOffset] | (record[kHpOffset + 1] << 8));
}

void Block::writeSaveRecord(uint8_t* record) const
{
    record[0] = static_cast<uint8_t>(typeWord.typeId);
    record[1] = typeWord.team;
    record[2] = typeWord.owner;
    record[3] = static_cast<uint8_t>(cellX);
    record[4] = static_cast<uint8_t>(cellY);
    record[5] = static_cast<uint8_t>(cellZ);
    for (int i = 0; i < 3; ++i)
        record[kPaintOffset + i] = paintColor[i];
    uint8_t flags = falling ? kFallingFlag : 0;
    // Add-ons in the record's face order (top, bottom, +x, -x, +z, -z).
    for (size_t slot = 0; slot < 6; ++slot) {
        const BlockFace* face = faces[savedgame::kRecordFaceDirection[slot]];
        const int32_t addOn = face ? face->getAddOnType() : -1;
        if (addOn <= 0)
            continue;
        flags = static_cast<uint8_t>(flags | (1u << slot));
        record[savedgame::kRecordAddOnOffset + slot] = static_cast<uint8_t>(addOn);
    }
    record[kFlagsOffset] = flags;
    // Truncated into 16 bits; NaN or negative hit points are stored as 0.
    const float kept = std::isfinite(hp) ? std::clamp(hp, 0.0f, 65535.0f) : 0.0f;
    const auto bits = static_cast<uint16_t>(kept);
    record[kHpOffset] = static_cast<uint8_t>(bits & 0xFF);
    record[kHpOffset + 1] = static_cast<uint8_t>(bits >> 8);
    record[kStructureKindOffset] = structure ? static_cast<uint8_t>(structure->kind) : 255;
    const int32_t structureId = structure ? structure->objectId : -1;
    for (int i = 0; i < 4; ++i)
        record[kStructureIdOffset + i] = static_cast<uint8_t>((static_cast<uint32_t>(structureId) >> (8 * i)) & 0xFF);
}
