#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/math/Vec3.h"
#include "velmar/io/Data.h"
#include "velmar/io/models/VelmarModelCollection.h"

class IVelmarReadFileHandle;

// Where one stream's data lie in the "chnd" chunk; slot -1 marks data that no
// stream of the mesh takes.
struct ModelFileStream {
    int32_t slot = -1;
    int64_t bytes = 0;  // without the frame map
};

// A collection read from (and written to) the binary model format, with its
// XML descriptor and its named attachment points (dummies).
class Vqb2Collection : public VelmarModelCollection {
public:
    Vqb2Collection();
    ~Vqb2Collection() override;

    void reloadStreams() override;
    void rebuildShadowEdges() override;
    void reloadShadowSource() override;
    // The file from the resources, and its descriptor unless materials are off.
    bool load(const std::string& path) override;
    // The layout before 1.03, from a stream positioned at the magic.
    bool readStream(ReadStream& stream) override;
    // Writes the chunked layout to an absolute path. Fails, leaving any old
    // file whole, when the collection lacks CPU copies or parts it would write.
    bool save(const std::string& path) override;
    void uploadAll(bool keepCpu) override;
    void releaseVertexData() override;
    Data* getDescriptor() override { return &descriptor; }
    void setScale(float scale) override;
    bool hasDummy(const std::string& name) const override;
    Vec3 getDummyPosition(const std::string& name, float time) const override;
    void getDummyTransform(const std::string& name, float time, Vec3& position, Vec3& rotation) const override;
    uint32_t getTextureSetCount() const override { return textureSetCount; }
    void getBoundsAtTime(float time, float scale, Vec3& minimum, Vec3& maximum) const override;

    // Reads the chunked layout from an open handle of a file of fileSize bytes,
    // positioned just after the version.
    bool readChunks(IVelmarReadFileHandle& handle, int64_t fileSize);

    // Points the dummy of that name (appended when new) at its S records,
    // which stay owned by the caller, and takes its positions from them.
    void attachDummy(const std::string& name, float* records);

    Data descriptor;
    std::unique_ptr<float[]> dummyBuffer;
    std::unique_ptr<uint16_t[]> boundsFrameMapBuffer;
    std::unique_ptr<float[]> boundsRecordBuffer;
    std::vector<std::vector<Vec3>> dummyPositions;
    std::vector<std::string> dummyNames;
    std::vector<float*> dummyRecords;  // S records of position x, y, z, rotation x, y, z (degrees)
    uint32_t textureSetCount = 1;
    std::unique_ptr<float[]> collectionBounds;  // per stored frame: minimum x, y, z, maximum x, y, z
    bool dummiesOwnedSeparately = false;
    // The per-dummy buffers of the 1.01 layout.
    std::vector<std::unique_ptr<float[]>> separateDummyBuffers;
    // Per mesh, its stream descriptors in file order, which is also the order
    // of their data; kept to read streams again.
    std::vector<std::vector<ModelFileStream>> fileStreams;

private:
    bool readMeshStream(ReadStream& stream, VelmarModel& mesh, int32_t& positionFrames);
    int32_t findDummy(const std::string& name) const;
};

// One entry of the chunk table: a four-byte tag and the chunk's size.
struct ModelChunk {
    char tag[4];
    int32_t size;
};

// The chunk count and table after the version; false, with an error line, for
// a table that does not fit the file or declares chunks beyond its end.
bool readChunkTable(IVelmarReadFileHandle& handle, int64_t fileSize, std::vector<ModelChunk>& table);
// Reads one chunk of that size at the handle's position and leaves the handle
// at the chunk's end; false when its content is malformed.
bool readChunk(Vqb2Collection& collection, const ModelChunk& chunk, IVelmarReadFileHandle& handle, int64_t fileSize);
// The common end of both readers: frame table, bounds, render states, shadows.
void finishModelLoad(Vqb2Collection& collection);
