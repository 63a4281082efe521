/*
 * Keeps the ordered list of attribute arrays and their links back to the geometry, raising the
 * change count that RenderData::bindForDraw compares before reusing its bindings.
 */
#include "velmar/engine/render/Geometry.h"

#include <algorithm>

#include "velmar/engine/render/VertexAttributeArray.h"

Geometry::Geometry() = default;

// The arrays' weak links are cleared by the ReferenceObject part.
Geometry::~Geometry() = default;

void Geometry::addAttributeArray(VertexAttributeArray* array)
{
    if (array == nullptr)
        return;
    arrays.push_back(array);
    ++changeCount;
    array->attachToGeometry(this);
}

void Geometry::removeAttributeArray(VertexAttributeArray* array)
{
    auto found = std::find(arrays.begin(), arrays.end(), array);
    if (found == arrays.end())
        return;
    arrays.erase(found);
    ++changeCount;
    // The array may have been attached to another geometry since; that link must stay.
    if (array->getGeometry() == this)
        array->attachToGeometry(nullptr);
}

bool Geometry::containsAttributeArray(const VertexAttributeArray* array) const
{
    return std::find(arrays.begin(), arrays.end(), array) != arrays.end();
}
