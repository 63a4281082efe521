/*
 * Listens to one float property of a source object and to its deletion, and passes both on as
 * events that the modification dispatches on itself.
 */
#include "game/items/StatModification.h"

#include "velmar/engine/math/MathHelpers.h"

StatModification::StatModification() : id(nextUniqueId())
{
    className = "StatModification";
}

StatModification::~StatModification()
{
    unbindSource();
}

void StatModification::bindSource(Object* newSource, const std::string& property)
{
    // A second binding must first drop the listeners on the old source, or its changes would still
    // be reported here.
    unbindSource();
    source = newSource;
    sourceProperty = property;
    if (!source)
        return;
    source->addPropertyListener(property, FunctorWrapper(this, &StatModification::onSourcePropertyChanged));
    source->addPropertyListener("deleted", FunctorWrapper(this, &StatModification::onSourceDeleted));
}

void StatModification::unbindSource()
{
    if (source)
        source->removeAllPropertyListenersOf(this);
    source = nullptr;
}

void StatModification::onSourcePropertyChanged(float)
{
    dispatchEvent(kSourceChangedEvent, this);
}

void StatModification::onSourceDeleted(int32_t)
{
    // The source is being destroyed: its listener tables go with it.
    source = nullptr;
    dispatchEvent(kSourceDeletedEvent, this);
}
