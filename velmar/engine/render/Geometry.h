#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmar/engine/core/ReferenceObject.h"

class VertexAttributeArray;

// A set of vertex attribute arrays drawn together; it refers to them and
// owns none. Its change count moves with every change of a member array.
class Geometry : public ReferenceObject {
public:
    Geometry();
    ~Geometry() override;

    void addAttributeArray(VertexAttributeArray* array);
    // Removes the first occurrence; the rest keep their order.
    void removeAttributeArray(VertexAttributeArray* array);
    bool containsAttributeArray(const VertexAttributeArray* array) const;

    int32_t getArrayCount() const { return static_cast<int32_t>(arrays.size()); }
    VertexAttributeArray* getArray(int index) const { return arrays[static_cast<size_t>(index)]; }
    const std::vector<VertexAttributeArray*>& getArrays() const { return arrays; }

    uint32_t changeCount = 0;
    bool cullWhileOpaque = false;
    // The streams' alpha may blend; model render states allow alpha blending from it.
    bool blending = false;

private:
    std::vector<VertexAttributeArray*> arrays;
};
