#pragma once

class FollowItem;
class Object;

// The follow manager: a waiting and a running list of follow items, and
// registries of the items by follower and by target. Global event 15 steps
// the items and cleans up the finished ones; event 2 stops them all; events
// 9 and 10 count the background functors, during which nothing is cleaned
// up. Object destruction stops the dying object's items. Update thread only.

// Hands a filled item to the manager: it waits for its delay, then runs.
void addFollowItem(FollowItem* item);
void updateFollowItems();
void cleanUpFollowItems();
void stopFollowItemsOfFollower(Object* object, bool includeWaiting);
// An item that releases its follower with its target does so first.
void stopFollowItemsOfTarget(Object* object, bool includeWaiting);
void stopFollowItemsOf(Object* object);
void stopAllFollowItems();
// Counted: the first registration adds the listeners, the last removal takes them away.
void registerFollowListeners();
void unregisterFollowListeners();

int followItemsWaiting();
int followItemsRunning();
