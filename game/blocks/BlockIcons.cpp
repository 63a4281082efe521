// Icons over a block: the unpowered warning and the team marker.
#include "game/blocks/Block.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainIconSystem.h"

namespace {

constexpr int32_t kUnpoweredIcon = 1;
constexpr int32_t kTeamMarkerIcon = 2;

TerrainIconSystem* iconsOf(const Block& block)
{
    return block.terrain ? block.terrain->iconSystem : nullptr;
}

} // namespace

void Block::hideIcon()
{
    hideIconOfKind(0);
}
void Block::showIcon()
{
    showIconOfKind(0);
}

void Block::showIconOfKind(int32_t kind)
{
    TerrainIconSystem* icons = iconsOf(*this);
    if (!icons)
        return;
    if (kind == 0) {
        icons->showIcon(this, kUnpoweredIcon);
        return;
    }
    if (kind != 2)
        return;
    BlockIcon* marker = icons->showIcon(this, kTeamMarkerIcon);
    if (!marker)
        return;
    const int32_t team = getTeam();
    if (team == gameState.localTeam) {
        marker->red = 0;
        marker->green = 255;
        marker->blue = 0;
    } else if (team == 0) {
        marker->red = 255;
        marker->green = 204;
        marker->blue = 102;
    } else {
        marker->red = 255;
        marker->green = 0;
        marker->blue = 0;
    }
}

void Block::hideIconOfKind(int32_t kind)
{
    if (kind != 0)
        return;
    if (TerrainIconSystem* icons = iconsOf(*this))
        icons->hideIcon(this, kUnpoweredIcon);
}
