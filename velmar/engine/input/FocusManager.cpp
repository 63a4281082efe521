#include "velmar/engine/input/FocusManager.h"

#include <algorithm>

std::list<FocusManager*> FocusManager::activeManagers;

FocusManager::FocusManager()
{
    className = "FocusManager";
}

FocusManager::~FocusManager()
{
    // The routing walks the list: a dead manager must not stay in it.
    activeManagers.remove(this);
}

void FocusManager::activate(bool modalFlag, bool atBack)
{
    if (active)
        return;
    active = true;
    modal = modalFlag;
    if (atBack)
        activeManagers.push_back(this);
    else
        activeManagers.push_front(this);
}

void FocusManager::deactivate()
{
    if (!active)
        return;
    active = false;
    activeManagers.remove(this);
}
