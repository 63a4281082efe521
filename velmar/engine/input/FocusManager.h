#pragma once

#include <list>

#include "velmar/engine/scene/DisplayObject.h"

// A focus manager takes part in input routing while it is active: the
// application offers every input record to the managers of `activeManagers`
// from the front, and stops after one activated as modal. Navigation between
// registered components belongs to the subclasses; the base routes through
// its children like any node.
class FocusManager : public DisplayObject {
public:
    // Front first; update thread only.
    static std::list<FocusManager*> activeManagers;

    FocusManager();
    ~FocusManager() override;

    // Nothing when already active; the manager goes to the back of the list
    // when atBack, else to the front.
    virtual void activate(bool modal, bool atBack);
    // Nothing when not active; every entry of the manager leaves the list.
    virtual void deactivate();

    bool isActive() const { return active; }
    bool isModal() const { return modal; }

private:
    bool active = false;
    bool modal = false;
};
