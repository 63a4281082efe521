#pragma once

#include "velmar/io/models/VelmarModel.h"

// The mesh of the binary model format. Adds a triangle cache for ray casts:
// per frame of the position stream and triangle, corner 0 and the two edges
// from it (9 floats).
class Vqb2Model : public VelmarModel {
public:
    Vqb2Model(VelmarModelCollection* owner, uint32_t index);
    ~Vqb2Model() override;

    void buildTriangleCache() override;
    // Keeps only what ray casts need: the triangle cache and the indices.
    void releaseVertexData() override;
    float raycast(Vec3& hit, int32_t& triangle, int32_t onlyTriangle, float time, const Vec3& start,
                  const Vec3& direction, float scale) override;
    int64_t getGeometryByteSize() const override;
    int64_t getMemoryByteSize() const override;
    void setupRenderStates() override;

    float* triangleCache = nullptr;
};
