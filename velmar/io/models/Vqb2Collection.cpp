/*
 * Reads, rereads and writes model files that start with "vqb2". load() looks at the version: from
 * 1.03 on, the file is a table of tagged chunks handled one by one, and older files are read in a
 * single pass by readStream. Both ways fill the same meshes, frame table, bounds and dummies, from
 * which finishModelLoad derives the rest. The chunked way also keeps a list of the streams in file
 * order, which lets reloadStreams and reloadShadowSource find vertex data again later. save()
 * writes the chunked layout from memory.
 */
#include "velmar/io/models/Vqb2Collection.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <set>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataReaders.h"
#include "velmar/io/Files.h"
#include "velmar/io/IVelmarReadFileHandle.h"
#include "velmar/io/ReadStream.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/io/VelmarReadFileHandle_File.h"
#include "velmar/io/models/ModelDescriptor.h"
#include "velmar/io/models/ModelFormat.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/ModelIndices.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/Vqb2Model.h"

static_assert(std::endian::native == std::endian::little, "model files are read and written in place");

namespace {

constexpr int32_t kHeaderSize = 13;      // magic, version, chunk count
// The table has room for ten entries even when the file has fewer chunks; save() fills the rest
// with blank tags of size 0.
constexpr int32_t kFixedTableEntries = 10;
constexpr int64_t kMaxFrames = 65536;    // frame maps index with 16 bits

// Returns false after logging, so that a check can fail and leave in one statement.
bool refuse(const Vqb2Collection& collection, const char* reason)
{
    logError(__FILE__, __func__, __LINE__, "%s: %s", collection.filePath.c_str(), reason);
    return false;
}

// Reads inside one chunk: never past its declared size.
class ChunkCursor {
public:
    ChunkCursor(IVelmarReadFileHandle& handle, int64_t size) : handle(handle), left(size) {}

    // A count beyond the chunk fails before the handle moves. After a short read, left still
    // matches the handle's position, because it drops by what was really read.
    bool read(void* target, int64_t count)
    {
        if (count < 0 || count > left)
            return false;
        // An empty read succeeds without touching target, which may then be null, as for a mesh
        // with no vertices.
        if (count == 0)
            return true;
        int got = handle.read(target, static_cast<int>(count));
        if (got > 0)
            left -= got;
        return got == count;
    }

    bool skip(int64_t count)
    {
        if (count < 0 || count > left)
            return false;
        if (count == 0)
            return true;
        if (handle.seek(static_cast<int>(count), 1) != 0)
            return false;
        left -= count;
        return true;
    }

    // Trailing bytes of a chunk are not read.
    bool finish() { return skip(left); }

    IVelmarReadFileHandle& handle;
    // Starts at the declared size and only falls, so callers can test a whole block against it
    // before they allocate memory.
    int64_t left;
};

// Every mesh gets six render states per texture set; a descriptor asking for
// more than this many in all is refused rather than exhausting memory.
constexpr int64_t kMaxMeshTextureSets = 16384;

bool tooManyRenderStates(const Vqb2Collection& collection)
{
    // 4096 meshes with 4 texture sets reach 16384 and pass; with 5 sets they are refused. The
    // product is taken in 64 bits so that it cannot wrap.
    return int64_t(collection.meshes.size()) * collection.textureSetCount > kMaxMeshTextureSets;
}

// Refuses negative counts too, so a size computed from file values can be passed in as it is.
bool need(const ReadStream& stream, int64_t count)
{
    return count >= 0 && count <= stream.bytesLeft();
}

bool readText(ReadStream& stream, std::string& out)
{
    int left = stream.bytesLeft();
    // The closing zero must lie within the remaining bytes; otherwise nothing is consumed and out
    // keeps its value.
    if (left <= 0 || !std::memchr(stream.cursor, 0, static_cast<size_t>(left)))
        return false;
    stream.readString(out);
    return true;
}

// Moves the cursor without a test, so the caller must already have shown that the bytes are there.
void skipBytes(ReadStream& stream, int64_t count)
{
    stream.cursor += count;
}

// The inverse is computed from this value, so zero, infinity and NaN are all refused.
bool validQuantisation(float scale)
{
    return std::isfinite(scale) && scale != 0.0f;
}

bool validFrameCounts(int64_t stored, int64_t frames)
{
    // A count of 65536 is still allowed because its highest index, 65535, fits the 16-bit maps.
    return stored >= 1 && stored <= kMaxFrames && frames >= 1 && frames <= kMaxFrames;
}

// Shows that a frame map can be used as an index without further tests: with limit 3, the entries
// 0 to 2 pass and 3 fails. An empty map passes.
bool mapBelow(const uint16_t* map, int64_t count, int64_t limit)
{
    for (int64_t i = 0; i < count; ++i)
        if (map[i] >= limit)
            return false;
    return true;
}

// a x b x c x d, false when it overflows.
bool product(int64_t& out, int64_t a, int64_t b, int64_t c, int64_t d)
{
    // Three factors near the top of the 32-bit range already exceed 64 bits, so a plain product
    // could wrap to a small or negative size that would pass the later length tests.
    return !__builtin_mul_overflow(a, b, &out) && !__builtin_mul_overflow(out, c, &out) &&
           !__builtin_mul_overflow(out, d, &out);
}

int64_t streamDataBytes(const VertexAttributeArray& stream, uint32_t vertices)
{
    // 1000 vertices of 12 packed bytes in 3 frames give 36000 bytes. The frame map that follows
    // the data is not included.
    return int64_t(vertices) * stream.packedSize * stream.dataFrameCount;
}

// Such a stream still takes up its place in the file, so the readers have to step over it.
bool skippedByLighting(const VelmarModelCollection& collection, int slot)
{
    return !collection.fullLighting && (slot == StreamTangent || slot == StreamBinormal);
}

void addToGeometry(VelmarModel& mesh, VertexAttributeArray& stream)
{
    // A stream that is already registered is not added a second time, so rereading can come
    // through here as well.
    if (!mesh.geometry->containsAttributeArray(&stream))
        mesh.geometry->addAttributeArray(&stream);
}

// Allocates the stream and reads its data and frame map from the cursor.
bool readStreamData(ChunkCursor& cursor, VelmarModel& mesh, VertexAttributeArray& stream, int32_t stored)
{
    // Allocates the data and the frame map in one step. The file holds the data first and the map,
    // one entry for each stored frame, after them.
    stream.setVertexCountAndFrames(mesh.vertexCount);
    int64_t bytes = streamDataBytes(stream, mesh.vertexCount);
    // A missing data pointer is accepted only when there is nothing to read. On a failure the
    // stream is emptied and stays out of the geometry, so half-read data are not drawn.
    if (!stream.getKeyMap() || (bytes > 0 && !stream.getData()) || !cursor.read(stream.getData(), bytes) ||
        !cursor.read(stream.getKeyMap(), 2 * int64_t(stored)) || !mapBelow(stream.getKeyMap(), stored, stream.dataFrameCount)) {
        stream.freeData();
        return false;
    }
    addToGeometry(mesh, stream);
    return true;
}

// Sets up the frame table, meshes and stream declarations; the indices and vertex data come from
// later chunks that are sized by what is declared here. After a failure the collection stays
// partly filled, and load() passes the false on.
bool parseDataChunk(Vqb2Collection& collection, ReadStream& stream, int64_t fileSize)
{
    // Six values of four bytes: two floats and four integers.
    if (!need(stream, 24))
        return refuse(collection, "data chunk too short");
    collection.quantOffset = stream.readFloat();
    collection.quantScale = stream.readFloat();
    if (!validQuantisation(collection.quantScale))
        return refuse(collection, "bad quantisation scale");
    collection.inverseQuantScale = 1.0f / collection.quantScale;
    collection.scaleFactor = 1.0f;
    stream.readInt32();  // material count: materials come from the descriptor
    int32_t meshCount = stream.readInt32();
    int32_t stored = stream.readInt32();
    int32_t frames = stream.readInt32();
    // The smallest mesh record takes 25 bytes: an empty name with its zero, and six integers. With
    // 1000 bytes left, at most 40 meshes are believed, and this is settled before any of them is
    // allocated.
    if (meshCount < 0 || int64_t(meshCount) * 25 > stream.bytesLeft())
        return refuse(collection, "mesh count does not fit the data chunk");
    // The frame maps take two bytes for every stored frame and every animation frame, so the
    // file's own size limits both counts before the tables are allocated.
    if (!validFrameCounts(stored, frames) || 2 * (int64_t(stored) + frames) > fileSize)
        return refuse(collection, "bad frame counts");

    // Made before the streams, which are given the address of the collection's frame table.
    collection.createFrameTable(stored, frames);
    for (int32_t m = 0; m < meshCount; ++m)
        collection.meshes.push_back(std::make_unique<Vqb2Model>(&collection, static_cast<uint32_t>(m)));
    if (collection.loadMaterials) {
        if (!readRenderObjects(collection))
            return false;
        readModelMaterials(collection);
        if (tooManyRenderStates(collection))
            return refuse(collection, "too many texture sets for the meshes");
    }

    // One list per mesh, left empty when geometry is not loaded, so that list m belongs to mesh m
    // in any case.
    collection.fileStreams.assign(static_cast<size_t>(meshCount), {});
    for (int32_t m = 0; m < meshCount; ++m) {
        VelmarModel& mesh = *collection.meshes[static_cast<size_t>(m)];
        if (!readText(stream, mesh.name) || !need(stream, 24))
            return refuse(collection, "mesh record cut short");
        int32_t materialIndex = stream.readInt32();
        int32_t triangles = stream.readInt32();
        int32_t vertices = stream.readInt32();
        int32_t indexCode = stream.readInt32();
        stream.readInt32();  // bytes per index follow from the type
        int32_t streamCount = stream.readInt32();
        // The index count is three times the triangle count and has to fit 32 bits.
        if (triangles < 0 || triangles > INT32_MAX / 3 || vertices < 0 || !isModelTypeCode(indexCode))
            return refuse(collection, "bad mesh counts or index type");
        // Each stream is described by five integers, 20 bytes.
        if (streamCount < 0 || int64_t(streamCount) * 20 > stream.bytesLeft())
            return refuse(collection, "stream count does not fit the data chunk");
        if (collection.loadMaterials) {
            if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= collection.materials.size())
                return refuse(collection, "mesh material outside the material list");
            mesh.material = collection.materials[static_cast<size_t>(materialIndex)].get();
        }
        mesh.vertexCount = static_cast<uint32_t>(vertices);
        // Only the count and type are set here; readFaceChunk allocates and fills the indices from
        // them.
        mesh.indexBuffer->setTriangles(true, nullptr, 0, 0, triangles, glTypeOfCode(indexCode));

        if (!collection.loadGeometry) {
            skipBytes(stream, int64_t(streamCount) * 20);
            continue;
        }
        std::vector<ModelFileStream>& files = collection.fileStreams[static_cast<size_t>(m)];
        for (int32_t n = 0; n < streamCount; ++n) {
            int32_t kind = stream.readInt32();
            int32_t typeCode = stream.readInt32();
            int32_t componentBytes = stream.readInt32();
            int32_t components = stream.readInt32();
            int32_t streamFrames = stream.readInt32();
            ModelFileStream file;
            file.slot = streamKindToSlot(kind, mesh);
            // A kind without a slot stays in the list with its byte count, because its data must
            // be stepped over in the chnd chunk.
            if (file.slot < 0) {
                if (componentBytes < 0 || components < 0 || streamFrames < 0 ||
                    !product(file.bytes, vertices, componentBytes, components, streamFrames))
                    return refuse(collection, "bad stream descriptor");
                files.push_back(file);
                continue;
            }
            // The frame count is passed on in 16 bits, so 65535 is the largest one accepted.
            if (!isStreamTypeCode(typeCode) || components < 1 || components > 4 || streamFrames < 1 ||
                streamFrames >= kMaxFrames)
                return refuse(collection, "bad stream format");
            // The last stream of a slot wins. The earlier entry loses its slot but keeps its byte
            // count, so the readers still find the start of the next stream.
            for (ModelFileStream& earlier : files)
                if (earlier.slot == file.slot)
                    earlier.slot = -1;  // replaced: its data are skipped
            VertexAttributeArray& created = mesh.createStream(file.slot, glTypeOfCode(typeCode), components,
                                                              static_cast<uint16_t>(streamFrames), &collection.frameTable);
            // Taken from the created stream and not from the file's componentBytes, so that it
            // agrees with the memory readStreamData fills.
            file.bytes = streamDataBytes(created, mesh.vertexCount);
            files.push_back(file);
        }
    }
    // One test for all the reads above.
    if (stream.overrun())
        return refuse(collection, "data chunk cut short");
    return true;
}

// The chunk holds a count for each mesh, then a frame map for each mesh, then the bounds records.
// The collection owns both buffers, and the meshes are given pointers into them.
bool readBoundsChunk(Vqb2Collection& collection, ChunkCursor& cursor)
{
    int64_t meshes = static_cast<int64_t>(collection.meshes.size());
    int64_t stored = collection.storedFrameCount;
    int64_t countBytes = 4 * meshes;
    int64_t mapBytes = 2 * meshes * stored;
    if (countBytes > kModelScratchSize || countBytes + mapBytes > cursor.left)
        return refuse(collection, "bounds chunk too short");
    // The scratch area is shared with the data chunk, which has been parsed completely by the time
    // this runs.
    auto* counts = reinterpret_cast<int32_t*>(modelScratchBuffer());
    if (!cursor.read(counts, countBytes))
        return refuse(collection, "bounds chunk cut short");
    int64_t recordBytes = cursor.left - mapBytes;
    int64_t needed = 0;
    for (int64_t m = 0; m < meshes; ++m) {
        if (counts[m] < 0)
            return refuse(collection, "negative bounds count");
        // A record is ten floats: four for the sphere and three for each box corner. Meshes with 2
        // and 3 records need 200 bytes together.
        needed += 40 * int64_t(counts[m]);
    }
    if (needed > recordBytes)
        return refuse(collection, "bounds records do not fit the chunk");

    // The spare element keeps the array valid when there are no meshes.
    collection.boundsFrameMapBuffer.reset(new uint16_t[size_t(meshes * stored) + 1]);
    collection.boundsRecordBuffer.reset(new float[size_t(needed / 4) + 1]);
    if (!cursor.read(collection.boundsFrameMapBuffer.get(), mapBytes) ||
        !cursor.read(collection.boundsRecordBuffer.get(), needed))
        return refuse(collection, "bounds chunk cut short");

    float* records = collection.boundsRecordBuffer.get();
    for (int64_t m = 0; m < meshes; ++m) {
        VelmarModel& mesh = *collection.meshes[size_t(m)];
        int32_t count = counts[m];
        // Every mesh has its map in the file, even one without records, so the position follows
        // from m alone.
        uint16_t* map = collection.boundsFrameMapBuffer.get() + m * stored;
        if (count == 0) {
            mesh.setBoundsCount(0);
            continue;
        }
        // Tested before the map is handed over, because its entries choose among the mesh's count
        // records.
        if (!mapBelow(map, stored, count))
            return refuse(collection, "bounds frame map outside the records");
        mesh.setBoundsCount(count);
        mesh.setBoundsFrameMap(map);
        mesh.setSpheres(records);
        // The parts are not interleaved: all spheres come first, then all minima, then all maxima.
        // For two records they start at floats 0, 8 and 14, and the next mesh starts at 20.
        mesh.setBoxMinima(records + 4 * size_t(count));
        mesh.setBoxMaxima(records + 7 * size_t(count));
        // Works on the records just attached, so the count and the pointers must be set first.
        mesh.boundsFromStoredUnits();
        records += 10 * size_t(count);
    }
    return true;
}

// Reads the count, then all names, then six floats for each dummy and stored frame: position and
// rotation.
bool readDummiesChunk(Vqb2Collection& collection, ChunkCursor& cursor)
{
    int32_t count = 0;
    if (!cursor.read(&count, 4) || count < 0)
        return refuse(collection, "bad dummy count");
    int64_t stored = collection.storedFrameCount;
    int64_t recordBytes = 24 * int64_t(count) * stored;
    // The length of the names is not stored; it is what the records leave over. Two dummies with
    // ten stored frames take 480 bytes, so in 490 remaining bytes the names have 10.
    int64_t nameBytes = cursor.left - recordBytes;
    if (nameBytes < 0 || nameBytes > kModelScratchSize)
        return refuse(collection, "dummy names do not fit");
    uint8_t* names = modelScratchBuffer();
    collection.dummyBuffer.reset(new float[size_t(recordBytes / 4) + 1]);
    if (!cursor.read(names, nameBytes) || !cursor.read(collection.dummyBuffer.get(), recordBytes))
        return refuse(collection, "dummy chunk cut short");

    const uint8_t* at = names;
    const uint8_t* end = names + nameBytes;
    for (int32_t i = 0; i < count; ++i) {
        // The search ends with the names block, so a name without its zero is refused instead of
        // running on into other scratch bytes.
        const void* zero = std::memchr(at, 0, size_t(end - at));
        if (!zero)
            return refuse(collection, "dummy name without its end");
        std::string name(reinterpret_cast<const char*>(at), size_t(static_cast<const uint8_t*>(zero) - at));
        at = static_cast<const uint8_t*>(zero) + 1;
        // The dummy gets a pointer into dummyBuffer, which the collection keeps for as long as the
        // records are used.
        collection.attachDummy(name, collection.dummyBuffer.get() + size_t(i) * size_t(stored) * 6);
    }
    return true;
}

bool readFaceChunk(Vqb2Collection& collection, ChunkCursor& cursor)
{
    for (auto& mesh : collection.meshes) {
        IndexBuffer& indices = *mesh->indexBuffer;
        // Nothing in the chunk marks where a mesh begins, so the length comes from the count and
        // type set by the data chunk.
        int64_t bytes = int64_t(indices.indexCount) * indexElementSize(indices.indexType);
        // Tested before allocating, so a large declared count cannot claim memory that the chunk
        // does not back up.
        if (bytes > cursor.left)
            return refuse(collection, "index data do not fit the chunk");
        if (bytes == 0)
            continue;
        void* data = indices.allocate();
        if (!cursor.read(data, bytes))
            return refuse(collection, "face chunk cut short");
        // Drawing and shadow building use the indices to reach into the vertex data, so each must
        // name an existing vertex.
        if (!indicesBelow(data, indices.indexType, indices.indexCount, mesh->vertexCount))
            return refuse(collection, "index beyond the mesh's vertices");
    }
    return true;
}

// Follows the list made by parseDataChunk in file order. The streams have no markers between them,
// so an entry that is not wanted must be skipped by exactly its data and its frame map.
bool readStreamChunk(Vqb2Collection& collection, ChunkCursor& cursor)
{
    int32_t stored = collection.storedFrameCount;
    for (size_t m = 0; m < collection.meshes.size() && m < collection.fileStreams.size(); ++m) {
        VelmarModel& mesh = *collection.meshes[m];
        for (const ModelFileStream& file : collection.fileStreams[m]) {
            if (file.slot < 0 || skippedByLighting(collection, file.slot)) {
                if (!cursor.skip(file.bytes) || !cursor.skip(2 * int64_t(stored)))
                    return refuse(collection, "stream chunk cut short");
                continue;
            }
            // Keeps a stream that cannot fit from being allocated at all.
            if (file.bytes + 2 * int64_t(stored) > cursor.left)
                return refuse(collection, "stream data do not fit the chunk");
            if (!readStreamData(cursor, mesh, mesh.streams[file.slot], stored))
                return refuse(collection, "bad stream data or frame map");
        }
    }
    return true;
}

bool tagIs(const ModelChunk& chunk, const char* tag)
{
    // A tag is four characters with no closing zero, so it is compared by length.
    return std::memcmp(chunk.tag, tag, 4) == 0;
}

// Opens the collection's own file at its chunk table (chunked layout only).
std::unique_ptr<VelmarReadFileHandle_File> openChunkedFile(Vqb2Collection& collection,
                                                           std::vector<ModelChunk>& table)
{
    auto handle = openReadFileHandle(collection.filePath, LocationResources);
    if (!handle || !handle->isOpen())
        return nullptr;
    char magic[5];
    float version = 0.0f;
    // The conditions run in file order: magic, version, table. On success the handle stands at the
    // first chunk. The negated comparison also turns away a version that is NaN.
    if (handle->read(magic, 5) != 5 || std::memcmp(magic, "vqb2", 4) != 0 || handle->read(&version, 4) != 4 ||
        !(version * 100.0f >= 103.0f) || !readChunkTable(*handle, handle->size, table))
        return nullptr;
    return handle;
}

}  // namespace

Vqb2Collection::Vqb2Collection()
{
    className = "Vqb2Collection";
    formatName = "vqb2";
}

Vqb2Collection::~Vqb2Collection() = default;

// A name given twice keeps its first slot and takes the later records, so the three lists stay
// equally long. The records stay with the buffer that holds them.
void Vqb2Collection::attachDummy(const std::string& name, float* records)
{
    int32_t found = findDummy(name);
    size_t slot = size_t(found);
    if (found < 0) {
        dummyNames.push_back(name);
        dummyRecords.push_back(nullptr);
        dummyPositions.emplace_back();
        slot = dummyNames.size() - 1;
    }
    dummyRecords[slot] = records;
    std::vector<Vec3>& positions = dummyPositions[slot];
    positions.resize(size_t(storedFrameCount));
    // The positions are copied out of the six-float records; setScale must therefore change both
    // copies.
    for (size_t k = 0; k < positions.size(); ++k)
        positions[k] = Vec3{records[k * 6], records[k * 6 + 1], records[k * 6 + 2]};
}

int32_t Vqb2Collection::findDummy(const std::string& name) const
{
    for (size_t i = 0; i < dummyNames.size(); ++i)
        if (dummyNames[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Expects the handle just behind the version, reads the chunk count and the table, and leaves the
// handle at the first chunk. Fixed entries beyond the count are read but not looked at.
bool readChunkTable(IVelmarReadFileHandle& handle, int64_t fileSize, std::vector<ModelChunk>& table)
{
    table.clear();
    uint8_t fixed[4 + 8 * kFixedTableEntries];
    // The ten fixed entries take 80 bytes and must be present however many chunks there are.
    if (fileSize < kHeaderSize + 80 || handle.read(fixed, sizeof fixed) != int(sizeof fixed))
        return false;
    int32_t count;
    std::memcpy(&count, fixed, 4);
    if (count < 0)
        return false;
    // A count of 12 adds two entries behind the fixed ones, so the table ends at 13 + 80 + 16 =
    // 109.
    int64_t extra = count > kFixedTableEntries ? count - kFixedTableEntries : 0;
    int64_t tableEnd = kHeaderSize + 80 + 8 * extra;
    if (tableEnd > fileSize)
        return false;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        ModelChunk chunk;
        if (i < kFixedTableEntries) {
            // The first ten entries come from the block already read. Further ones are read from
            // the handle, which stands right behind that block.
            std::memcpy(&chunk, fixed + 4 + 8 * i, 8);
        } else if (handle.read(&chunk, 8) != 8) {
            return false;
        }
        if (chunk.size < 0)
            return false;
        // Summed in 64 bits and tested after each entry, so the chunks together cannot claim more
        // than the file has behind its table.
        total += chunk.size;
        if (total > fileSize - tableEnd)
            return false;
        table.push_back(chunk);
    }
    return true;
}

// Picks the reader by tag. An unknown tag, or a part the load flags leave out, matches no branch
// and is stepped over by finish().
bool readChunk(Vqb2Collection& collection, const ModelChunk& chunk, IVelmarReadFileHandle& handle, int64_t fileSize)
{
    ChunkCursor cursor(handle, chunk.size);
    bool ok = true;
    if (tagIs(chunk, "data")) {
        // The whole chunk is brought into the scratch area, because its records are parsed from
        // memory.
        if (chunk.size > kModelScratchSize)
            return refuse(collection, "data chunk larger than the scratch area");
        if (!cursor.read(modelScratchBuffer(), chunk.size))
            return refuse(collection, "data chunk cut short");
        ReadStream stream(modelScratchBuffer(), chunk.size);
        ok = parseDataChunk(collection, stream, fileSize);
    } else if (tagIs(chunk, "anim")) {
        int64_t frames = collection.frameCount;
        int64_t stored = collection.storedFrameCount;
        // The data chunk has already sized both arrays from the same counts.
        ok = cursor.read(collection.frameMap, 2 * frames) && cursor.read(collection.storedFrameTimes, 2 * stored);
        if (!ok)
            refuse(collection, "anim chunk cut short");
    } else if (tagIs(chunk, "bnds") && collection.loadBounds) {
        ok = readBoundsChunk(collection, cursor);
    } else if (tagIs(chunk, "dums") && collection.loadDummies) {
        ok = readDummiesChunk(collection, cursor);
    } else if (tagIs(chunk, "face") && collection.loadGeometry) {
        ok = readFaceChunk(collection, cursor);
    } else if (tagIs(chunk, "chnd") && collection.loadGeometry) {
        ok = readStreamChunk(collection, cursor);
    }
    // Steps over what the reader left, so the next chunk starts where the table says.
    return ok && cursor.finish();
}

// Reads the chunks in table order and then checks what can only be judged once all of them are in.
bool Vqb2Collection::readChunks(IVelmarReadFileHandle& handle, int64_t fileSize)
{
    std::vector<ModelChunk> table;
    if (!readChunkTable(handle, fileSize, table))
        return refuse(*this, "chunk table does not fit the file");
    std::set<std::string> seen;
    for (const ModelChunk& chunk : table) {
        std::string tag(chunk.tag, 4);
        bool known = tag == "data" || tag == "anim" || tag == "bnds" || tag == "dums" || tag == "face" || tag == "chnd";
        if (known) {
            // A second data chunk, for one, would append the meshes again. Unknown tags may
            // repeat, since they are only skipped.
            if (!seen.insert(tag).second)
                return refuse(*this, "chunk given twice");
            // The other chunks are sized by the mesh and frame counts of the data chunk.
            if (tag != "data" && !seen.count("data"))
                return refuse(*this, "chunk before the data chunk");
        }
        if (!readChunk(*this, chunk, handle, fileSize))
            return false;
    }
    if (!seen.count("data"))
        return refuse(*this, "no data chunk");
    // A mesh drawn without its indices or streams would read past its vertices.
    if (loadGeometry) {
        for (size_t m = 0; m < meshes.size(); ++m) {
            if (meshes[m]->indexBuffer->indexCount > 0 && !seen.count("face"))
                return refuse(*this, ("mesh \"" + meshes[m]->name +
                                      "\" declares triangles but the file has no index (face) chunk").c_str());
            if (m < fileStreams.size() && !fileStreams[m].empty() && !seen.count("chnd"))
                return refuse(*this, ("mesh \"" + meshes[m]->name +
                                      "\" declares vertex streams but the file has no stream (chnd) chunk").c_str());
        }
    }
    // Checked last because the anim chunk may stand anywhere behind the data chunk. Without one
    // the map is all zeros, which passes, as there is at least one stored frame.
    if (!mapBelow(frameMap, frameCount, storedFrameCount))
        return refuse(*this, "frame map outside the stored frames");
    return true;
}

// Reads the descriptor first, since materials and render objects are taken from it while the model
// data are parsed. A false result may leave the collection partly filled.
bool Vqb2Collection::load(const std::string& path)
{
    filePath = path;
    if (!resourceExists(path))
        return false;

    if (loadMaterials) {
        std::string descriptorPath = replaceAll(getFileExtension(path), "xml", path);
        if (!resourceExists(descriptorPath))
            return false;
        VelmarReadFile file;
        if (!file.open(descriptorPath, LocationResources) || !file.data)
            return false;
        descriptor = parseDataXml(std::string(reinterpret_cast<const char*>(file.data), size_t(file.size)));
    }

    auto handle = openReadFileHandle(path, LocationResources);
    if (!handle || !handle->isOpen())
        return false;
    char magic[5];
    if (handle->read(magic, 5) != 5 || std::memcmp(magic, "vqb2", 4) != 0)
        return refuse(*this, "not a model file");
    // Kept in the member because canRereadStreams decides by it later whether the file can supply
    // streams again.
    if (handle->read(&formatVersion, 4) != 4)
        return refuse(*this, "model file cut short");

    bool ok;
    if (formatVersion * 100.0f >= 103.0f) {
        ok = readChunks(*handle, handle->size);
    } else {
        // readStream checks the magic and version itself, so the older layout is read again from
        // the first byte.
        handle->seek(0, 0);
        // Lives only until the end of this block; readStream copies whatever the collection keeps.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(handle->size) + 1]);
        ok = handle->read(bytes.get(), handle->size) == handle->size;
        if (ok) {
            ReadStream stream(bytes.get(), handle->size);
            ok = readStream(stream);
        }
    }
    handle->close();
    // The derived data are built only from a file that has passed all its checks.
    if (ok)
        finishModelLoad(*this);
    return ok;
}

// In the older layout a stream's description, data and frame map stand together. positionFrames
// tells the caller how many bounds records follow the mesh's streams, one for each frame of the
// positions.
bool Vqb2Collection::readMeshStream(ReadStream& stream, VelmarModel& mesh, int32_t& positionFrames)
{
    int32_t stored = storedFrameCount;
    if (!need(stream, 20))
        return refuse(*this, "stream descriptor cut short");
    int32_t kind = stream.readInt32();
    int32_t typeCode = stream.readInt32();
    int32_t componentBytes = stream.readInt32();
    int32_t components = stream.readInt32();
    int32_t frames = stream.readInt32();
    int64_t fileBytes = 0;
    if (componentBytes < 0 || components < 0 || frames < 0 ||
        !product(fileBytes, mesh.vertexCount, components, componentBytes, frames))
        return refuse(*this, "bad stream descriptor");
    // Without geometry every stream is treated as one that has no slot, and only its size matters.
    int32_t slot = loadGeometry ? streamKindToSlot(kind, mesh) : -1;

    if (slot < 0) {
        if (!need(stream, fileBytes + 2 * int64_t(stored)))
            return refuse(*this, "stream data cut short");
        skipBytes(stream, fileBytes);
        // The bounds are numbered by the frames of the position stream, so that stream's frame map
        // is read even when its vertices are not. The mesh needs memory of its own for it, as no
        // stream is created to hold it.
        if (!loadGeometry && kind == 4) {
            positionFrames = frames;
            if (loadBounds) {
                mesh.setBoundsCount(frames);
                mesh.allocateBoundsFrameMap();
                stream.readBytes(mesh.boundsFrameMap, 2 * stored);
                if (!mapBelow(mesh.boundsFrameMap, stored, frames))
                    return refuse(*this, "bounds frame map outside the records");
                return true;
            }
        }
        skipBytes(stream, 2 * int64_t(stored));
        return true;
    }

    if (!isStreamTypeCode(typeCode) || components < 1 || components > 4 || frames < 1 || frames >= kMaxFrames)
        return refuse(*this, "bad stream format");
    VertexAttributeArray& created =
        mesh.createStream(slot, glTypeOfCode(typeCode), components, static_cast<uint16_t>(frames), &frameTable);
    // The created stream's size need not equal the one worked out from the file's component size,
    // so the remaining length is tested again with the number of bytes that will be copied.
    int64_t bytes = streamDataBytes(created, mesh.vertexCount);
    if (!need(stream, bytes + 2 * int64_t(stored)))
        return refuse(*this, "stream data cut short");
    // The stream stays declared but holds no data, and the cursor still moves past its bytes.
    if (skippedByLighting(*this, slot)) {
        skipBytes(stream, bytes + 2 * int64_t(stored));
        return true;
    }
    created.setVertexCountAndFrames(mesh.vertexCount);
    stream.readBytes(created.getData(), static_cast<int>(bytes));
    stream.readBytes(created.getKeyMap(), 2 * stored);
    // Tested before the stream joins the geometry, because the entries choose the frame to draw
    // from.
    if (!mapBelow(created.getKeyMap(), stored, frames))
        return refuse(*this, "stream frame map outside the stream's frames");
    addToGeometry(mesh, created);
    // Positions and bounds share their frames, so the same frame map is handed over for the
    // bounds.
    if (slot == StreamPosition) {
        positionFrames = frames;
        if (loadBounds) {
            mesh.setBoundsCount(frames);
            mesh.setBoundsFrameMap(created.getKeyMap());
        }
    }
    return true;
}

// Reads the older layout in file order: header, frame maps, then each mesh with its indices,
// streams and bounds, and from version 1.01 on the dummies. There are no sizes to jump by, so even
// parts that are not wanted must be stepped over exactly.
bool Vqb2Collection::readStream(ReadStream& stream)
{
    // Five bytes are compared, the closing zero included.
    if (!need(stream, 5) || std::memcmp(stream.cursor, "vqb2", 5) != 0)
        return false;
    skipBytes(stream, 5);
    if (!need(stream, 20))
        return refuse(*this, "model file cut short");
    formatVersion = stream.readFloat();
    quantOffset = stream.readFloat();
    quantScale = stream.readFloat();
    if (!validQuantisation(quantScale))
        return refuse(*this, "bad quantisation scale");
    inverseQuantScale = 1.0f / quantScale;
    scaleFactor = 1.0f;
    int32_t stored = stream.readInt32();
    int32_t frames = stream.readInt32();
    // The last 8 bytes are the material count and the mesh count, which are then read without
    // another test.
    if (!validFrameCounts(stored, frames) || !need(stream, 2 * (int64_t(stored) + frames) + 8))
        return refuse(*this, "bad frame counts");
    createFrameTable(stored, frames);
    stream.readBytes(frameMap, 2 * frames);
    stream.readBytes(storedFrameTimes, 2 * stored);
    // The maps are already in memory here, so the test need not wait for the end as it does in
    // readChunks.
    if (!mapBelow(frameMap, frames, stored))
        return refuse(*this, "frame map outside the stored frames");
    stream.readInt32();  // material count
    if (loadMaterials)
        readModelMaterials(*this);
    int32_t meshCount = stream.readInt32();
    if (meshCount < 1) {
        if (loadMaterials && !readRenderObjects(*this))
            return false;
    } else {
        if (int64_t(meshCount) * 29 > stream.bytesLeft())
            return refuse(*this, "mesh count does not fit the file");
        for (int32_t m = 0; m < meshCount; ++m)
            meshes.push_back(std::make_unique<Vqb2Model>(this, static_cast<uint32_t>(m)));
        if (loadMaterials && !readRenderObjects(*this))
            return false;
        if (tooManyRenderStates(*this))
            return refuse(*this, "too many texture sets for the meshes");
    }

    for (int32_t m = 0; m < meshCount; ++m) {
        VelmarModel& mesh = *meshes[static_cast<size_t>(m)];
        if (!readText(stream, mesh.name) || !need(stream, 24))
            return refuse(*this, "mesh record cut short");
        int32_t materialIndex = stream.readInt32();
        int32_t triangles = stream.readInt32();
        int32_t vertices = stream.readInt32();
        int32_t indexCode = stream.readInt32();
        stream.readInt32();  // bytes per index
        if (triangles < 0 || triangles > INT32_MAX / 3 || vertices < 0 || !isModelTypeCode(indexCode))
            return refuse(*this, "bad mesh counts or index type");
        if (loadMaterials) {
            if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= materials.size())
                return refuse(*this, "mesh material outside the material list");
            mesh.material = materials[static_cast<size_t>(materialIndex)].get();
        }
        mesh.vertexCount = static_cast<uint32_t>(vertices);
        IndexBuffer& indices = *mesh.indexBuffer;
        indices.setTriangles(true, nullptr, 0, 0, triangles, glTypeOfCode(indexCode));
        // Computed in 64 bits and tested before the allocation. A mesh without triangles gives 0
        // bytes and takes the branch that skips nothing.
        int64_t indexBytes = int64_t(indices.indexCount) * indexElementSize(indices.indexType);
        if (!need(stream, indexBytes))
            return refuse(*this, "index data cut short");
        if (loadGeometry && indexBytes > 0) {
            void* data = indices.allocate();
            stream.readBytes(data, static_cast<int>(indexBytes));
            if (!indicesBelow(data, indices.indexType, indices.indexCount, mesh.vertexCount))
                return refuse(*this, "index beyond the mesh's vertices");
        } else {
            skipBytes(stream, indexBytes);
        }

        if (!need(stream, 4))
            return refuse(*this, "mesh record cut short");
        int32_t streamCount = stream.readInt32();
        if (streamCount < 0 || int64_t(streamCount) * 20 > stream.bytesLeft())
            return refuse(*this, "stream count does not fit the file");
        int32_t positionFrames = 0;
        // Each call must consume exactly one stream, or the next description would be read from
        // the wrong place.
        for (int32_t n = 0; n < streamCount; ++n)
            if (!readMeshStream(stream, mesh, positionFrames))
                return false;

        // Forty bytes for each position frame: three frames give 48 for the spheres and 36 each
        // for the minima and maxima. It stays 0 when the mesh has no position stream.
        int64_t boundsBytes = 40 * int64_t(positionFrames);
        if (!need(stream, boundsBytes))
            return refuse(*this, "bounds cut short");
        if (loadBounds && positionFrames > 0) {
            mesh.setBoundsCount(positionFrames);
            mesh.allocateBounds();
            stream.readBytes(mesh.spheres, positionFrames * 16);
            stream.readBytes(mesh.boxMinima, positionFrames * 12);
            stream.readBytes(mesh.boxMaxima, positionFrames * 12);
            mesh.boundsFromStoredUnits();
        } else {
            skipBytes(stream, boundsBytes);
        }
    }

    // Dummies exist from version 1.01 on and have rotations from 1.02 on, so a stored frame takes
    // 12 or 24 bytes.
    if (formatVersion * 100.0f >= 101.0f) {
        if (!need(stream, 4))
            return refuse(*this, "dummy count missing");
        int32_t count = stream.readInt32();
        bool withRotations = formatVersion * 100.0f >= 102.0f;
        int64_t recordBytes = (withRotations ? 24 : 12) * int64_t(stored);
        // Each dummy needs at least the zero of its name besides its records, which limits the
        // count before memory is taken.
        if (count < 0 || int64_t(count) * (1 + recordBytes) > stream.bytesLeft())
            return refuse(*this, "dummies do not fit the file");
        // One block for all dummies, allocated before the loop so that the pointers given to
        // attachDummy stay valid.
        if (loadDummies && withRotations)
            dummyBuffer.reset(new float[size_t(count) * size_t(stored) * 6 + 1]);
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            if (!readText(stream, name) || !need(stream, recordBytes))
                return refuse(*this, "dummy cut short");
            if (!loadDummies) {
                skipBytes(stream, recordBytes);
                continue;
            }
            float* records;
            if (withRotations) {
                records = dummyBuffer.get() + size_t(i) * size_t(stored) * 6;
                stream.readBytes(records, static_cast<int>(recordBytes));
            } else {
                // Files without rotations are widened to the same six floats, with the rotation
                // left at zero, so later code knows a single record shape. The vector may grow,
                // but the arrays it owns do not move.
                separateDummyBuffers.emplace_back(new float[size_t(stored) * 6]());
                records = separateDummyBuffers.back().get();
                for (int32_t k = 0; k < stored; ++k)
                    stream.readBytes(records + size_t(k) * 6, 12);
                dummiesOwnedSeparately = true;
            }
            attachDummy(name, records);
        }
    }
    if (stream.overrun())
        return refuse(*this, "model file cut short");
    return true;
}

// Builds what the file does not hold: overall bounds for each stored frame, render states,
// sparse-box flags and, if wanted, shadow edges. It relies on the checks made during loading and
// is called only after they have passed.
void finishModelLoad(Vqb2Collection& collection)
{
    for (auto& mesh : collection.meshes)
        mesh->setFrameTable(collection.lastFrame, collection.frameMap);

    size_t stored = size_t(collection.storedFrameCount);
    collection.collectionBounds.reset(new float[stored * 6 + 1]);
    for (size_t k = 0; k < stored; ++k) {
        float* bounds = collection.collectionBounds.get() + k * 6;
        for (int i = 0; i < 3; ++i) {
            // The box starts inside out, so the first mesh with bounds replaces every side. If no
            // mesh has bounds it stays that way, with minima above maxima.
            bounds[i] = 1e9f;
            bounds[3 + i] = -1e9f;
        }
        for (auto& mesh : collection.meshes) {
            if (!mesh->hasBounds())
                continue;
            Vec3 lo, hi;
            // Taken at scale 1, because getBoundsAtTime applies its caller's scale.
            mesh->getFrameBounds(static_cast<int32_t>(k), 1.0f, lo, hi);
            bounds[0] = std::fmin(bounds[0], lo.x);
            bounds[1] = std::fmin(bounds[1], lo.y);
            bounds[2] = std::fmin(bounds[2], lo.z);
            bounds[3] = std::fmax(bounds[3], hi.x);
            bounds[4] = std::fmax(bounds[4], hi.y);
            bounds[5] = std::fmax(bounds[5], hi.z);
        }
    }

    if (!collection.meshes.empty()) {
        for (auto& mesh : collection.meshes)
            mesh->setupRenderStates();
        for (auto& mesh : collection.meshes) {
            if (!mesh->hasBounds())
                continue;
            for (size_t k = 0; k < stored; ++k) {
                float r = mesh->getSphere(static_cast<int32_t>(k), 1.0f).w;
                Vec3 lo, hi;
                mesh->getFrameBounds(static_cast<int32_t>(k), 1.0f, lo, hi);
                float box = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
                float sphere = r * r * r * 3.1415927f * 1.3333f;
                // Flags frames whose box fills less than a tenth of the sphere. A box of 10 x 10 x
                // 0.5 has volume 50 and its enclosing sphere about 1484, a ratio of 0.03, so it is
                // flagged; a cube reaches about 0.37. A sphere of radius zero is left unflagged
                // and not divided by.
                mesh->setSparseBoxFlag(static_cast<int32_t>(k), sphere != 0.0f && box / sphere < 0.1f);
            }
        }
    }

    // The shadow-mode event reports changes only, so a model loaded while shadows are on gets its
    // edges here.
    if (modelShadowMode() != 0 && collection.shadowVolumesAllowed())
        for (auto& mesh : collection.meshes)
            mesh->ensureShadowEdges();
}

void Vqb2Collection::uploadAll(bool keepCpu)
{
    // One lock covers the whole batch.
    lockModelGraphics();
    for (auto& mesh : meshes)
        mesh->upload(keepCpu);
    unlockModelGraphics();
}

void Vqb2Collection::releaseVertexData()
{
    for (auto& mesh : meshes)
        mesh->releaseVertexData();
}

// Extends the base version to the dummies. collectionBounds stays unscaled, since getBoundsAtTime
// is given a scale by its caller.
void Vqb2Collection::setScale(float scale)
{
    if (std::fabs(scale - scaleFactor) < 0.001f)
        return;
    float change = scale / scaleFactor;
    for (auto& mesh : meshes)
        mesh->scaleBounds(change);
    // Dummy positions exist twice, here and in the records, and both must take the same factor or
    // getDummyPosition and getDummyTransform would disagree.
    for (std::vector<Vec3>& positions : dummyPositions)
        for (Vec3& p : positions)
            p = Vec3{p.x * change, p.y * change, p.z * change};
    for (float* records : dummyRecords) {
        if (!records)
            continue;
        // Only the first three floats of a record are lengths; the other three are angles and do
        // not scale.
        for (int32_t k = 0; k < storedFrameCount; ++k)
            for (int i = 0; i < 3; ++i)
                records[size_t(k) * 6 + size_t(i)] *= change;
    }
    scaleFactor = scale;
}

bool Vqb2Collection::hasDummy(const std::string& name) const
{
    return findDummy(name) >= 0;
}

namespace {

// The stored frame of a time and the blend towards the next one; a = -1 when
// the values of frame k are taken as they are.
float blendOf(const VelmarModelCollection& collection, float time, int32_t& k)
{
    // With stored frames at times 0 and 10, time 4 mapped to stored frame 0 gives a blend of 0.4.
    k = collection.getFrameIndex(time);
    // The last stored frame has no successor to blend with.
    if (k + 1 >= collection.storedFrameCount)
        return -1.0f;
    float from = collection.storedFrameTimes[k];
    float to = collection.storedFrameTimes[k + 1];
    // Two stored frames at the same time would otherwise cause a division by zero.
    if (to == from)
        return -1.0f;
    return (time - from) / (to - from);
}

}  // namespace

// Blends linearly between two stored frames, using the copied positions and not the records.
Vec3 Vqb2Collection::getDummyPosition(const std::string& name, float time) const
{
    int32_t found = findDummy(name);
    if (found < 0 || storedFrameCount < 1)
        return Vec3{};
    const std::vector<Vec3>& positions = dummyPositions[size_t(found)];
    // The frame index below may reach storedFrameCount - 1, so a shorter list is not used.
    if (positions.size() < size_t(storedFrameCount))
        return Vec3{};
    int32_t k = 0;
    float a = blendOf(*this, time, k);
    const Vec3& p = positions[size_t(k)];
    // An exact comparison works because blendOf returns this very constant.
    if (a == -1.0f)
        return p;
    const Vec3& q = positions[size_t(k) + 1];
    return Vec3{p.x + a * (q.x - p.x), p.y + a * (q.y - p.y), p.z + a * (q.z - p.z)};
}

// Reads position and rotation from the records, which hold six floats for each stored frame.
void Vqb2Collection::getDummyTransform(const std::string& name, float time, Vec3& position, Vec3& rotation) const
{
    int32_t found = findDummy(name);
    if (found < 0 || storedFrameCount < 1 || !dummyRecords[size_t(found)]) {
        position = Vec3{};
        return;
    }
    const float* records = dummyRecords[size_t(found)];
    int32_t k = 0;
    float a = blendOf(*this, time, k);
    const float* p = records + size_t(k) * 6;
    if (a == -1.0f) {
        position = Vec3{p[0], p[1], p[2]};
        rotation = Vec3{p[3], p[4], p[5]};
        return;
    }
    // The next stored frame lies directly behind this one, and blendOf has made sure that there is
    // one.
    const float* q = p + 6;
    position = Vec3{p[0] + a * (q[0] - p[0]), p[1] + a * (q[1] - p[1]), p[2] + a * (q[2] - p[2])};
    float blended[3];
    for (int i = 0; i < 3; ++i) {
        // Angles turn the shorter way. From 350 to 10 the difference is -340, which becomes 20, so
        // halfway gives 360 and not 180. The result is not brought back below 360.
        float difference = q[3 + i] - p[3 + i];
        if (difference > 180.0f)
            difference -= 360.0f;
        else if (difference < -180.0f)
            difference += 360.0f;
        blended[i] = p[3 + i] + a * difference;
    }
    rotation = Vec3{blended[0], blended[1], blended[2]};
}

void Vqb2Collection::getBoundsAtTime(float time, float scale, Vec3& minimum, Vec3& maximum) const
{
    // Set first, so that the caller gets zeros when no bounds have been built.
    minimum = Vec3{};
    maximum = Vec3{};
    if (!collectionBounds || storedFrameCount < 1)
        return;
    // Takes the bounds of one stored frame without blending. Loading has checked that the frame
    // map stays below storedFrameCount, so the row exists.
    const float* b = collectionBounds.get() + size_t(getFrameIndex(time)) * 6;
    minimum = Vec3{b[0] * scale, b[1] * scale, b[2] * scale};
    maximum = Vec3{b[3] * scale, b[4] * scale, b[5] * scale};
}

// Fills the streams that are empty, after a release or because the lighting level had left them
// out. It goes by the stream lists made at loading, so the file must still have the same layout.
// Files of the older layout are left alone.
void Vqb2Collection::reloadStreams()
{
    if (filePath.empty() || !canRereadStreams())
        return;
    std::vector<ModelChunk> table;
    auto handle = openChunkedFile(*this, table);
    if (!handle)
        return;
    for (const ModelChunk& chunk : table) {
        ChunkCursor cursor(*handle, chunk.size);
        if (tagIs(chunk, "chnd")) {
            for (size_t m = 0; m < meshes.size() && m < fileStreams.size(); ++m) {
                VelmarModel& mesh = *meshes[m];
                for (const ModelFileStream& file : fileStreams[m]) {
                    // A stream that still has data or a buffer is stepped over, so what is in use
                    // is neither read twice nor overwritten.
                    bool skip = file.slot < 0 || skippedByLighting(*this, file.slot) ||
                                mesh.streams[file.slot].getData() || mesh.streams[file.slot].glBuffer;
                    bool ok = skip ? cursor.skip(file.bytes) && cursor.skip(2 * int64_t(storedFrameCount))
                                   : readStreamData(cursor, mesh, mesh.streams[file.slot], storedFrameCount);
                    if (!ok) {
                        // Streams read before the failure keep their data; the rest stay empty.
                        refuse(*this, "streams could not be read again");
                        return;
                    }
                }
            }
        }
        // Also steps over the chunks that are not wanted here.
        if (!cursor.finish())
            return;
    }
}

// Reads just the positions and indices from the file into temporary memory and builds shadow
// meshes from them. The meshes' own streams and index buffers are not changed.
void Vqb2Collection::reloadShadowSource()
{
    // The file is opened only if at least one mesh still lacks its shadow positions.
    bool needed = false;
    for (auto& mesh : meshes)
        needed = needed || !mesh->shadowPositions;
    if (!needed || filePath.empty() || !canRereadStreams())
        return;
    std::vector<ModelChunk> table;
    auto handle = openChunkedFile(*this, table);
    if (!handle)
        return;
    // Held for each mesh until the whole table is done, because the two chunks may come in either
    // order and a shadow mesh needs both.
    std::vector<std::unique_ptr<VertexAttributeArray>> positions(meshes.size());
    std::vector<std::unique_ptr<uint8_t[]>> indices(meshes.size());
    for (const ModelChunk& chunk : table) {
        ChunkCursor cursor(*handle, chunk.size);
        bool ok = true;
        if (tagIs(chunk, "chnd")) {
            for (size_t m = 0; ok && m < meshes.size() && m < fileStreams.size(); ++m) {
                VelmarModel& mesh = *meshes[m];
                const VertexAttributeArray& own = mesh.streams[StreamPosition];
                for (const ModelFileStream& file : fileStreams[m]) {
                    if (file.slot != StreamPosition) {
                        ok = ok && cursor.skip(file.bytes) && cursor.skip(2 * int64_t(storedFrameCount));
                        continue;
                    }
                    // Takes its format from the mesh's own stream, which keeps the description
                    // even when its data are gone.
                    auto temporary = std::make_unique<VertexAttributeArray>(
                        StreamPosition, own.glType, own.components, mesh.vertexCount, own.normalized);
                    temporary->setKeyFrames(own.dataFrameCount, &frameTable);
                    temporary->setVertexCountAndFrames(mesh.vertexCount);
                    // After a failure the remaining reads are not attempted, and the test behind
                    // the chunk leaves before anything is built.
                    ok = ok && temporary->getKeyMap() && cursor.read(temporary->getData(), file.bytes) &&
                         cursor.read(temporary->getKeyMap(), 2 * int64_t(storedFrameCount)) &&
                         mapBelow(temporary->getKeyMap(), storedFrameCount, temporary->dataFrameCount);
                    positions[m] = std::move(temporary);
                }
            }
        } else if (tagIs(chunk, "face")) {
            for (size_t m = 0; ok && m < meshes.size(); ++m) {
                const IndexBuffer& own = *meshes[m]->indexBuffer;
                int64_t bytes = int64_t(own.indexCount) * indexElementSize(own.indexType);
                // The spare byte gives a mesh without triangles a pointer as well, so that a null
                // below means only that no face chunk was read.
                indices[m].reset(new uint8_t[size_t(bytes) + 1]);
                ok = bytes <= cursor.left && cursor.read(indices[m].get(), bytes) &&
                     indicesBelow(indices[m].get(), own.indexType, own.indexCount, meshes[m]->vertexCount);
            }
        }
        if (!ok || !cursor.finish()) {
            refuse(*this, "shadow source could not be read again");
            return;
        }
    }
    for (size_t m = 0; m < meshes.size(); ++m) {
        VelmarModel& mesh = *meshes[m];
        // Meshes that already have shadow positions keep them; those without a position stream in
        // the file are passed over.
        if (mesh.shadowPositions || !positions[m] || !indices[m])
            continue;
        mesh.buildShadowMesh(*positions[m], indices[m].get(), mesh.vertexCount, mesh.getTriangleCount());
    }
}

void Vqb2Collection::rebuildShadowEdges()
{
    // Comes first, because the edges are worked out from the geometry it brings back.
    reloadShadowSource();
    for (auto& mesh : meshes)
        if (!mesh->triangleAdjacency)
            mesh->ensureShadowEdges();
}

namespace {

// Collects the whole file in memory, so that chunk sizes can be checked against their contents
// before anything reaches the disk.
class ByteWriter {
public:
    void bytes(const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + count);
    }
    void int32(int32_t value) { bytes(&value, 4); }
    void float32(float value) { bytes(&value, 4); }
    // Writes the closing zero too, which readText and readDummiesChunk look for.
    void text(const std::string& value) { bytes(value.c_str(), value.size() + 1); }
    void zeros(size_t count) { out.insert(out.end(), count, 0); }

    std::vector<uint8_t> out;
};

}  // namespace

// Works in three passes: check that every part is still in memory, add up the chunk sizes, then
// write. The sizes must be known first because the table stands in front of the chunks.
bool Vqb2Collection::save(const std::string& path)
{
    // Saving a partly loaded collection would silently drop what had been left out.
    if (!loadGeometry || !loadBounds || !loadDummies || !loadMaterials)
        return refuse(*this, "cannot save a collection loaded without all its parts");
    if (!validFrameCounts(storedFrameCount, frameCount) || !frameMap || !storedFrameTimes)
        return refuse(*this, "cannot save a collection without a frame table");
    int64_t stored = storedFrameCount;
    int64_t meshCount = static_cast<int64_t>(meshes.size());

    // Every written part must still be in memory.
    std::vector<std::vector<int>> written(meshes.size());
    // Records the slots to write for each mesh. Sizes, descriptions and data below all go by this
    // list, which keeps their order the same.
    for (size_t m = 0; m < meshes.size(); ++m) {
        VelmarModel& mesh = *meshes[m];
        if (!mesh.material)
            return refuse(*this, "cannot save a mesh without a material");
        if (mesh.indexBuffer->indexCount > 0 && !mesh.indexBuffer->indices)
            return refuse(*this, "cannot save: index data are no longer in memory");
        if (codeOfGLType(mesh.indexBuffer->indexType) < 0)
            return refuse(*this, "cannot save: index type outside the table");
        if (mesh.boundsCount > 0 && !mesh.hasBounds())
            return refuse(*this, "cannot save: bounds are missing");
        for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
            const VertexAttributeArray& stream = mesh.streams[slot];
            if (!mesh.hasStream(slot))
                continue;
            if (!stream.getData())
                return refuse(*this, "cannot save: stream data are no longer in memory");
            // A stream with a single frame can do without a map; zeros are written for it, which
            // point to that frame.
            if (!stream.getKeyMap() && stream.dataFrameCount > 1)
                return refuse(*this, "cannot save: an animated stream has no frame map");
            written[m].push_back(slot);
        }
    }

    int64_t sizes[6] = {24, 2 * (int64_t(frameCount) + stored), 4 * meshCount + 2 * meshCount * stored,
                        4, 0, 0};
    for (size_t m = 0; m < meshes.size(); ++m) {
        VelmarModel& mesh = *meshes[m];
        // A mesh named "box" with two streams adds 3 + 1 + 24 + 40 = 68 bytes to the data chunk.
        sizes[0] += int64_t(mesh.name.size()) + 1 + 24 + 20 * int64_t(written[m].size());
        sizes[2] += 40 * int64_t(mesh.hasBounds() ? mesh.boundsCount : 0);
        sizes[4] += int64_t(mesh.indexBuffer->indexCount) * indexElementSize(mesh.indexBuffer->indexType);
        for (int slot : written[m])
            sizes[5] += streamDataBytes(mesh.streams[slot], mesh.vertexCount) + 2 * stored;
    }
    for (size_t d = 0; d < dummyNames.size(); ++d)
        sizes[3] += int64_t(dummyNames[d].size()) + 1 + 24 * stored;
    // The table stores sizes in 32 bits, so a larger one could not be written there.
    for (int64_t size : sizes)
        if (size > INT32_MAX)
            return refuse(*this, "cannot save: a part is too large for the format");

    ByteWriter w;
    w.bytes("vqb2", 5);
    // As a float, 1.03 times 100 rounds to exactly 103, so the file passes the test for the
    // chunked layout when it is loaded.
    w.float32(1.03f);
    w.int32(6);
    const char* tags[6] = {"data", "anim", "bnds", "dums", "face", "chnd"};
    for (int i = 0; i < 6; ++i) {
        w.bytes(tags[i], 4);
        w.int32(static_cast<int32_t>(sizes[i]));
    }
    // Fills the table up to the ten entries that readChunkTable expects. The count of 6 keeps the
    // blank ones from being read as chunks.
    for (int i = 0; i < 4; ++i) {
        w.bytes("    ", 4);
        w.int32(0);
    }
    size_t chunkStart = w.out.size();
    size_t chunkIndex = 0;
    // Compares the bytes written since the last call with the size promised in the table. It must
    // be called once after each chunk, in table order.
    auto chunkDone = [&]() {
        bool exact = int64_t(w.out.size() - chunkStart) == sizes[chunkIndex];
        chunkStart = w.out.size();
        ++chunkIndex;
        return exact;
    };
    bool consistent = true;

    w.float32(quantOffset);
    w.float32(quantScale);
    w.int32(static_cast<int32_t>(materials.size()));
    w.int32(static_cast<int32_t>(meshCount));
    w.int32(storedFrameCount);
    w.int32(frameCount);
    for (size_t m = 0; m < meshes.size(); ++m) {
        VelmarModel& mesh = *meshes[m];
        w.text(mesh.name);
        // The reader uses this number as a position in its material list.
        w.int32(mesh.material->index);
        w.int32(mesh.getTriangleCount());
        w.int32(static_cast<int32_t>(mesh.vertexCount));
        w.int32(codeOfGLType(mesh.indexBuffer->indexType));
        w.int32(static_cast<int32_t>(indexElementSize(mesh.indexBuffer->indexType)));
        w.int32(static_cast<int32_t>(written[m].size()));
        for (int slot : written[m]) {
            const VertexAttributeArray& stream = mesh.streams[slot];
            w.int32(slotToStreamKind(slot, mesh));
            w.int32(codeOfGLType(stream.glType));
            w.int32(stream.elementSize);
            w.int32(stream.components);
            w.int32(stream.dataFrameCount);
        }
    }
    // chunkDone() stands on the left so that it runs even after an earlier mismatch; if it were
    // skipped, its start and index would fall behind.
    consistent = chunkDone() && consistent;

    w.bytes(frameMap, 2 * size_t(frameCount));
    w.bytes(storedFrameTimes, 2 * size_t(stored));
    consistent = chunkDone() && consistent;

    for (auto& mesh : meshes)
        w.int32(mesh->hasBounds() ? mesh->boundsCount : 0);
    // A mesh without bounds still gets a map of zeros, because the reader finds the maps by mesh
    // number.
    for (auto& mesh : meshes) {
        if (mesh->hasBounds())
            w.bytes(mesh->boundsFrameMap, 2 * size_t(stored));
        else
            w.zeros(2 * size_t(stored));
    }
    for (auto& mesh : meshes) {
        if (!mesh->hasBounds())
            continue;
        // Brings the bounds back to the units that boundsFromStoredUnits expects when the file is
        // read.
        const std::vector<float> records = mesh->boundsInStoredUnits();
        w.bytes(records.data(), records.size() * 4);
    }
    consistent = chunkDone() && consistent;

    w.int32(static_cast<int32_t>(dummyNames.size()));
    // All names go before all records; the reader works out the length of the names from that
    // order.
    for (const std::string& name : dummyNames)
        w.text(name);
    for (float* records : dummyRecords) {
        if (records)
            w.bytes(records, 24 * size_t(stored));
        else
            w.zeros(24 * size_t(stored));
    }
    consistent = chunkDone() && consistent;

    for (auto& mesh : meshes)
        if (mesh->indexBuffer->indexCount > 0)
            w.bytes(mesh->indexBuffer->indices,
                    size_t(mesh->indexBuffer->indexCount) * indexElementSize(mesh->indexBuffer->indexType));
    consistent = chunkDone() && consistent;

    for (size_t m = 0; m < meshes.size(); ++m) {
        VelmarModel& mesh = *meshes[m];
        for (int slot : written[m]) {
            const VertexAttributeArray& stream = mesh.streams[slot];
            // The same data length was counted into the chunk size, and the map follows directly
            // behind, as readStreamData expects.
            w.bytes(stream.getData(), size_t(streamDataBytes(stream, mesh.vertexCount)));
            if (stream.getKeyMap())
                w.bytes(stream.getKeyMap(), 2 * size_t(stored));
            else
                w.zeros(2 * size_t(stored));
        }
    }
    consistent = chunkDone() && consistent;

    // With a wrong size in the table, a reader would look for the following chunks in the wrong
    // place, so such a file is not written.
    if (!consistent)
        return refuse(*this, "cannot save: chunk sizes do not match their contents");
    if (w.out.size() > size_t(INT32_MAX))
        return refuse(*this, "cannot save: the file is too large");
    // The first point at which the disk is touched; every refusal above leaves an existing file as
    // it was.
    if (!writeFileAtomically(path, w.out.data(), static_cast<int>(w.out.size())))
        return refuse(*this, "the model file could not be written");
    return true;
}
