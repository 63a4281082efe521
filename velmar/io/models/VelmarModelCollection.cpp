/*
 * Keeps the part of a loaded model that does not depend on its file layout: the frame table, the
 * vertex streams that come and go with the lighting level, and the shadow data that follow the
 * shadow mode. A lighting switch sets the normal maps, releases streams through releaseStreams,
 * and leans on the derived class's reloadStreams to fill them before uploading again.
 * reloadStreams looks at fullLighting, so the flag has to be set before that call. A shadow change
 * arrives as an event and ends in applyShadowMode, which turns to the file only for meshes whose
 * source geometry is gone.
 */
#include "velmar/io/models/VelmarModelCollection.h"

#include <cmath>

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"

VelmarModelCollection::VelmarModelCollection()
{
    className = "VelmarModelCollection";
    // The result is remembered so that the destructor removes the listener only if one was added.
    listeningToShadowMode =
        addShadowModeListener(FunctorWrapper(this, &VelmarModelCollection::onShadowModeChanged));
}

VelmarModelCollection::~VelmarModelCollection()
{
    if (listeningToShadowMode)
        removeShadowModeListener(FunctorWrapper(this, &VelmarModelCollection::onShadowModeChanged));
    // Meshes hold plain pointers to the materials, so they are destroyed first.
    meshes.clear();
    materials.clear();
    delete[] frameMap;
    delete[] storedFrameTimes;
}

void VelmarModelCollection::buildTriangleCaches()
{
    for (auto& mesh : meshes)
        mesh->buildTriangleCache();
}

Data* VelmarModelCollection::getDescriptor()
{
    return nullptr;
}

void VelmarModelCollection::setScale(float scale)
{
    if (std::fabs(scale - scaleFactor) < 0.001f)
        return;
    // The bounds already carry the old factor, so they are multiplied by the ratio: going from 2
    // to 3 scales them by 1.5.
    float change = scale / scaleFactor;
    for (auto& mesh : meshes)
        mesh->scaleBounds(change);
    scaleFactor = scale;
}

bool VelmarModelCollection::hasDummy(const std::string& /*name*/) const
{
    return false;
}

Vec3 VelmarModelCollection::getDummyPosition(const std::string& /*name*/, float /*time*/) const
{
    return Vec3{};
}

void VelmarModelCollection::getDummyTransform(const std::string& /*name*/, float /*time*/, Vec3& position,
                                              Vec3& /*rotation*/) const
{
    position = Vec3{};
}

void VelmarModelCollection::createFrameTable(int32_t stored, int32_t frames)
{
    delete[] frameMap;
    delete[] storedFrameTimes;
    frameCount = frames > 0 ? frames : 0;
    storedFrameCount = stored > 0 ? stored : 0;
    // One spare element gives a valid pointer even for a count of zero, and the entries start at 0
    // until the file's values are read.
    frameMap = new uint16_t[size_t(frameCount) + 1]();
    storedFrameTimes = new uint16_t[size_t(storedFrameCount) + 1]();
    lastFrame = frameCount - 1;
    // The streams see the table through these pointers, so they are renewed together with the
    // arrays just deleted.
    frameTable.frameCount = frameCount;
    frameTable.keyCount = storedFrameCount;
    frameTable.frameToKey = frameMap;
    frameTable.keyFrames = storedFrameTimes;
}

int32_t VelmarModelCollection::getFrameIndex(float time) const
{
    if (!frameMap || frameCount < 1)
        return 0;
    int32_t frame = 0;
    // With lastFrame 9, time 3.7 reads entry 3 and time 25 reads entry 9. The limit is tested
    // before the cast because a float too large for an int has no defined conversion. Negative
    // times stay at 0.
    if (time > 0.0f)
        frame = time >= float(lastFrame) ? lastFrame : static_cast<int32_t>(time);
    return frameMap[frame];
}

bool VelmarModelCollection::shadowVolumesAllowed() const
{
    return !modelShadowVolumesListedOnly() || shadowVolumeModelNames().count(filePath) != 0;
}

void VelmarModelCollection::onShadowModeChanged(Event* /*event*/)
{
    applyShadowMode(modelShadowMode());
}

// Mode 0 drops the shadow data, mode 2 builds shadow meshes, and other values build triangle
// adjacency. What can be built from memory is built at once; one reread of the file then serves
// all the meshes that lack their source.
void VelmarModelCollection::applyShadowMode(int32_t mode)
{
    if (mode == 0) {
        for (auto& mesh : meshes)
            mesh->releaseShadowData();
        return;
    }
    if (mode == 2) {
        bool missing = false;
        for (auto& mesh : meshes) {
            if (mesh->shadowTriangles)
                continue;
            if (mesh->hasCpuGeometry())
                mesh->ensureShadowMesh();
            else
                missing = true;
        }
        if (missing)
            reloadShadowSource();
        return;
    }
    // The list of permitted files limits the adjacency data; mode 2 has returned before this test.
    if (!shadowVolumesAllowed())
        return;
    bool missing = false;
    for (auto& mesh : meshes) {
        if (mesh->triangleAdjacency)
            continue;
        if (mesh->hasShadowSource())
            mesh->ensureShadowEdges();
        else
            missing = true;
    }
    if (missing)
        rebuildShadowEdges();
}

namespace {

bool isAnimated(const VertexAttributeArray& stream)
{
    return stream.dataFrameCount >= 2 && stream.keyFrameTable && stream.getKeyMap();
}

bool holdsData(const VertexAttributeArray& stream)
{
    return stream.getData() || stream.glBuffer;
}

}  // namespace

void VelmarModelCollection::releaseStreams(VelmarModel& mesh, const std::vector<int>& slots, bool keepBuffer)
{
    std::vector<uint32_t> queued;
    for (int slot : slots) {
        VertexAttributeArray& stream = mesh.streams[slot];
        uint32_t buffer = stream.glBuffer;
        // Streams share one buffer: it is given back once, or not at all while
        // streams that stay still draw from it.
        bool alreadyQueued = false;
        for (uint32_t name : queued)
            alreadyQueued = alreadyQueued || name == buffer;
        // If three streams draw from buffer 7, the first gives it back in release() and the other
        // two are detached beforehand. With keepBuffer all three are detached.
        if (buffer && (keepBuffer || alreadyQueued))
            stream.setBuffer(0, 0);
        else if (buffer)
            queued.push_back(buffer);
        // Carried across release() so that the stream can be filled again under the same slot.
        uint8_t keptSlot = stream.attributeSlot;
        stream.release();
        stream.attributeSlot = keptSlot;
        // A stream without data must not be drawn; reading it again puts it back into the
        // geometry.
        if (mesh.geometry->containsAttributeArray(&stream))
            mesh.geometry->removeAttributeArray(&stream);
    }
}

void VelmarModelCollection::applyNormalMapStates()
{
    for (auto& mesh : meshes) {
        // A mesh without a material takes the shared empty map, which is not in use, so its normal
        // mapping is switched off. Entry s of each state list takes the texture of set s.
        VelmarModelMaterialMap* normal = mesh->material ? mesh->material->getMap(MapNormal) : emptyMaterialMap();
        for (std::vector<RenderState*>& states : mesh->renderStates) {
            for (size_t s = 0; s < states.size(); ++s) {
                states[s]->setTexture(2, &normal->getTexture(static_cast<int>(s))->glIds);
                states[s]->setNormalMapEnabled(normal->inUse());
            }
        }
    }
}

void VelmarModelCollection::reuploadUploadedMeshes()
{
    lockModelGraphics();
    for (auto& mesh : meshes)
        if (mesh->uploaded)
            mesh->upload(mesh->keepCpuCopy);
    unlockModelGraphics();
}

void VelmarModelCollection::refreshLightingHigh()
{
    // Enabled first, because applyNormalMapStates asks the maps whether they are in use.
    for (auto& material : materials)
        material->getMap(MapNormal)->setEnabled(true);

    // A file of the old layout cannot give streams back once released.
    if (canRereadStreams()) {
        for (auto& mesh : meshes) {
            VertexAttributeArray& tangents = mesh->streams[StreamTangent];
            VertexAttributeArray& binormals = mesh->streams[StreamBinormal];
            if (!mesh->uploaded || (holdsData(tangents) && holdsData(binormals)))
                continue;
            if (!mesh->hasStream(StreamTangent) || !mesh->hasStream(StreamBinormal) || isAnimated(tangents) ||
                isAnimated(binormals))
                continue;
            // Tangents and binormals are to share a buffer with the other streams, so every other
            // stream that has a buffer is released too and read again from the file.
            std::vector<int> shared;
            for (int slot = 0; slot < ModelStreamSlotCount; ++slot)
                if (slot != StreamTangent && slot != StreamBinormal && mesh->streams[slot].glBuffer)
                    shared.push_back(slot);
            releaseStreams(*mesh, shared, false);
        }
    }

    applyNormalMapStates();
    // Must precede reloadStreams, which would otherwise step over tangents and binormals.
    fullLighting = true;
    reloadStreams();
    reuploadUploadedMeshes();
}

void VelmarModelCollection::refreshLightingLow()
{
    for (auto& material : materials)
        material->getMap(MapNormal)->setEnabled(false);

    bool sharedReleased = false;
    bool reread = canRereadStreams();
    for (auto& mesh : meshes) {
        VertexAttributeArray& tangents = mesh->streams[StreamTangent];
        VertexAttributeArray& binormals = mesh->streams[StreamBinormal];
        if (!holdsData(tangents) && !holdsData(binormals))
            continue;
        std::vector<int> released;
        uint32_t buffers[2] = {tangents.glBuffer, binormals.glBuffer};
        // Where streams can be reread, those sharing the buffer are released as well and return in
        // a new one. Otherwise the buffer stays and tangents and binormals are only detached from
        // it.
        bool keepBuffer = false;
        if (buffers[0] || buffers[1]) {
            for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
                if (slot == StreamTangent || slot == StreamBinormal)
                    continue;
                uint32_t buffer = mesh->streams[slot].glBuffer;
                if (buffer && (buffer == buffers[0] || buffer == buffers[1])) {
                    if (reread)
                        released.push_back(slot);
                    else
                        keepBuffer = true;  // the other streams keep drawing from it
                }
            }
        }
        sharedReleased = sharedReleased || !released.empty();
        released.push_back(StreamTangent);
        released.push_back(StreamBinormal);
        releaseStreams(*mesh, released, keepBuffer);
    }

    // Cleared before the reload, so that the streams just dropped are not read back.
    fullLighting = false;
    if (sharedReleased) {
        reloadStreams();
        reuploadUploadedMeshes();
    }
    applyNormalMapStates();
}
