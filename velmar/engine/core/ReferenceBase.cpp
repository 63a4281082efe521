/*
 * Moves a weak reference between its targets' doubly linked lists without walking them; a null
 * target only unlinks.
 */
#include "velmar/engine/core/ReferenceBase.h"

#include "velmar/engine/core/ReferenceObject.h"

void ReferenceBase::setTarget(ReferenceObject* newTarget)
{
    if (target) {
        // Without a previous record this one is the head, so the target's own pointer must
        // advance.
        if (previous)
            previous->next = next;
        else
            target->weakReferences = next;
        if (next)
            next->previous = previous;
    }
    previous = nullptr;
    next = nullptr;
    target = newTarget;
    if (target) {
        next = target->weakReferences;
        if (next)
            next->previous = this;
        target->weakReferences = this;
    }
}
