/*
 * Serialises a collection into one flat byte stream: header, frame tables, counts, meshes with
 * their indices and vertex streams, then the dummies if the version has them. Nothing is aligned
 * or padded, so the order and width of each write are the format itself. The two-byte tables are
 * sized by the frame counts written ahead of them.
 */
#include "tools/modeltool/LegacyModelWriter.h"

#include <cstring>
#include <string>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/io/models/ModelFormat.h"
#include "velmar/io/models/ModelIndices.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/Vqb2Collection.h"

namespace {

// An append-only buffer. Numbers go out in the byte order of the machine that runs the tool, and
// text keeps its terminating zero.
struct Bytes {
    void raw(const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + count);
    }
    void int32(int32_t value) { raw(&value, 4); }
    void float32(float value) { raw(&value, 4); }
    void text(const std::string& value) { raw(value.c_str(), value.size() + 1); }

    std::vector<uint8_t> out;
};

}  // namespace

std::vector<uint8_t> legacyModelBytes(const Vqb2Collection& collection, float version)
{
    Bytes w;
    size_t stored = size_t(collection.storedFrameCount);
    // Five bytes: the four letters and the terminating zero.
    w.raw("vqb2", 5);
    w.float32(version);
    w.float32(collection.quantOffset);
    w.float32(collection.quantScale);
    w.int32(collection.storedFrameCount);
    w.int32(collection.frameCount);
    w.raw(collection.frameMap, 2 * size_t(collection.frameCount));
    w.raw(collection.storedFrameTimes, 2 * stored);
    w.int32(static_cast<int32_t>(collection.materials.size()));
    w.int32(static_cast<int32_t>(collection.meshes.size()));
    for (const auto& mesh : collection.meshes) {
        const IndexBuffer& indices = *mesh->indexBuffer;
        w.text(mesh->name);
        // A mesh without a material is written with index 0.
        w.int32(mesh->material ? mesh->material->index : 0);
        w.int32(mesh->getTriangleCount());
        w.int32(static_cast<int32_t>(mesh->vertexCount));
        w.int32(codeOfGLType(indices.indexType));
        w.int32(static_cast<int32_t>(indexElementSize(indices.indexType)));
        if (indices.indices)
            w.raw(indices.indices, size_t(indices.indexCount) * indexElementSize(indices.indexType));
        // The count precedes the streams, so this loop must use the same test as the one below
        // that skips empty slots.
        int32_t count = 0;
        for (int slot = 0; slot < ModelStreamSlotCount; ++slot)
            count += mesh->streams[slot].getData() ? 1 : 0;
        w.int32(count);
        for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
            const VertexAttributeArray& stream = mesh->streams[slot];
            if (!stream.getData())
                continue;
            w.int32(slotToStreamKind(slot, *mesh));
            w.int32(codeOfGLType(stream.glType));
            w.int32(stream.elementSize);
            w.int32(stream.components);
            w.int32(stream.dataFrameCount);
            w.raw(stream.getData(), size_t(mesh->vertexCount) * stream.packedSize * stream.dataFrameCount);
            w.raw(stream.getKeyMap(), 2 * stored);
        }
        const std::vector<float> bounds = mesh->boundsInStoredUnits();
        w.raw(bounds.data(), bounds.size() * 4);
    }
    // Scaling before comparing absorbs the rounding of the decimal version: 1.01f times 100 rounds
    // to 101 in float, so 1.01 passes.
    if (version * 100.0f >= 101.0f) {
        bool rotations = version * 100.0f >= 102.0f;
        w.int32(static_cast<int32_t>(collection.dummyNames.size()));
        for (size_t d = 0; d < collection.dummyNames.size(); ++d) {
            w.text(collection.dummyNames[d]);
            const float* records = collection.dummyRecords[d];
            // A record is six floats in memory whatever the version. Writing 12 bytes keeps the
            // first three, while the step between records stays six.
            for (size_t k = 0; k < stored; ++k)
                w.raw(records + k * 6, rotations ? 24 : 12);
        }
    }
    return w.out;
}
