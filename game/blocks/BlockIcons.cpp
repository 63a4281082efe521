// Icons over a block: the unpowered warning and the team marker.
#include "game/blocks/Block.h"

void Block::hideIcon()
{
    hideIconOfKind(0);
}
void Block::showIcon()
{
    showIconOfKind(0);
}
void Block::showIconOfKind(int32_t) {}
void Block::hideIconOfKind(int32_t) {}
