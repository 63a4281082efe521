/*
 * Sets the class name; destruction does not delete follower or target.
 */
#include "velmar/engine/anim/FollowItem.h"

FollowItem::FollowItem()
{
    className = "FollowItem";
}

FollowItem::~FollowItem() = default;
