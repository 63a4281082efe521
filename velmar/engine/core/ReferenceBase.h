#pragma once

class ReferenceObject;

// A weak reference: reads a null target once the object it tracks has died.
// Owned by its holder; not copyable, since it is linked into its target's list.
class ReferenceBase {
public:
    ReferenceBase() = default;
    ~ReferenceBase() { setTarget(nullptr); }
    ReferenceBase(const ReferenceBase&) = delete;
    ReferenceBase& operator=(const ReferenceBase&) = delete;

    ReferenceObject* getTarget() const { return target; }
    // Unlinks from the current target, then links at the head of the new one's list.
    void setTarget(ReferenceObject* newTarget);

private:
    friend class ReferenceObject;

    ReferenceObject* target = nullptr;
    ReferenceBase* previous = nullptr;
    ReferenceBase* next = nullptr;
};
