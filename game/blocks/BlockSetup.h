#pragma once

#include <cstdint>
#include <string>

class Block;
struct BuildableObjectModification;
struct TurnActionRecord;

// Shared steps of the block constructors.
// Top, bottom and the four sides get their materials.
void setFaceMaterials(Block& block, uint8_t top, uint8_t bottom, uint8_t sides);
// Every face but the bottom one gets that attach level.
void setUpperAttachLevels(Block& block, uint8_t level);
// The four side faces get that attach level.
void setSideAttachLevels(Block& block, uint8_t level);
void setHitPoints(Block& block, float hp);
// The summed modifications of the owner's catalogue object for the block's
// type, once they are installed and applied; null otherwise.
const BuildableObjectModification* appliedModifications(const Block& block);
// Characters may climb the four side faces.
void setSidesClimbable(Block& block);
void setPaint(Block& block, int32_t r, int32_t g, int32_t b);
// The alert shown to the player who took the action, on that player's device only.
void alertActingPlayer(const TurnActionRecord& action, const std::string& text);
