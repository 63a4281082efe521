/*
 * Nulls every weak reference to a dying object, so holders never read a dangling target.
 */
#include "velmar/engine/core/ReferenceObject.h"

#include "velmar/engine/core/ReferenceBase.h"

ReferenceObject::~ReferenceObject()
{
    ReferenceBase* record = weakReferences;
    while (record) {
        // Saved first, because the record's own link is cleared below.
        ReferenceBase* next = record->next;
        record->target = nullptr;
        record->previous = nullptr;
        record->next = nullptr;
        record = next;
    }
    weakReferences = nullptr;
}
