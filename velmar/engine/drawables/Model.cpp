/*
 * Draws an animated model of several meshes whose data comes from a shared cache. loadModel
 * acquires the data, onModelLoaded picks the detail level, and setModelData turns the chosen
 * collection into one RenderData per mesh plus a list of the meshes to draw. In a frame
 * cullAndRender tests each of these and passes it through prepareRenderData and submitRenderData,
 * with currentMeshDraw naming the mesh in hand. Render data, shadow lists and obscured copies run
 * parallel to the collection's meshes, so a change of collection has to renew them together.
 * Shadow resources exist for one shadow mode at a time.
 */
#include "velmar/engine/drawables/Model.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/drawables/DrawingHelpers.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/math/BoundingVolume.h"
#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/math/OrientedBox.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/VelmarModelCollection.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/services/Device.h"

namespace {

constexpr int kShadowMapSlot = 4;
constexpr int kReflectionSlot = 6;
constexpr int kShadowVolumeSlot = 13;
constexpr int kVolumetricReceiverKeyBit = 45;
constexpr uint8_t kShowBoundsBit = 1u << 3;

int ringSizeForMeshes()
{
    // A value of 800 still gives one buffer per mesh, 801 gives two.
    return devicePerformanceValue >= 801 ? 2 : 1;
}

// Turns model units into the units the vertices are stored in, the inverse of the mesh scale and
// offset. With meshScale 0.5 and a quantOffset of 10, childScale is 2 and meshOffset is -10, so 3
// becomes 3 * 2 + 10 = 16. The world matrix is applied to such stored coordinates, which is why
// culling data is kept in them.
Vec3 toMeshSpace(const Vec3& v, float childScale, float meshOffset)
{
    return Vec3{v.x * childScale - meshOffset, v.y * childScale - meshOffset, v.z * childScale - meshOffset};
}

// Scales 2 and 1.6 give 1.25 and count as even, while 2 and 1.5 give 1.3333 and count as uneven.
// One zero scale counts as uneven; two zeros give NaN, which fails both comparisons and so counts
// as even.
bool isUneven(float a, float b)
{
    const float ratio = std::fabs(a / b);
    return ratio >= 1.33333f || ratio <= 0.75f;
}

bool meshIsAnimated(const VelmarModel& mesh)
{
    return mesh.streams[StreamPosition].dataFrameCount > 1 && mesh.streams[StreamPosition].isKeyFramed();
}

// The fallback of 1 is neutral, since callers multiply the result with another intensity.
float materialIntensity(const VelmarModel* mesh)
{
    return mesh != nullptr && mesh->material != nullptr ? mesh->material->specularIntensity : 1.0f;
}

const TextureIds* reflectionRecord()
{
    TextureData* texture = graphics != nullptr ? graphics->getReflectionTexture() : nullptr;
    return texture != nullptr ? &texture->glIds : nullptr;
}

const TextureIds* volumetricMask()
{
    VolumetricShadowInput* input = getVolumetricShadowInput();
    return input != nullptr ? input->getMaskTexture() : nullptr;
}

// Whether culled casters still hand on their shadows.
bool culledMeshesCastShadows()
{
    return graphics != nullptr && graphics->volumeShadowSubmission != 0;
}

}  // namespace

// ---- lifecycle --------------------------------------------------------------------------

Model::Model() : modelData(emptyModelData())
{
    className = "Model";
    depthTested3D = true;
    width = 0.0f;
    appendDimensionsInvalidated(this);
    height = 0.0f;
    depth = 0.0f;
    flags |= kModelNodeFlag;
}

Model::Model(const std::string& name) : Model()
{
    if (!name.empty())
        loadModel(name, 1);
}

Model::~Model()
{
    if (listeningReflections && graphics != nullptr)
        graphics->removeEventListener(IGraphics::kReflectionsChangedEvent,
                                      FunctorWrapper(this, &Model::onReflectionsChanged));
    listeningReflections = false;
    // Unloading takes this object's listeners off the model data and frees the mesh data, so it
    // has to happen while the members it uses still exist.
    unloadModel();
    attachments.clear();
    attachmentPoints.clear();
    // partList points into partStates, so it goes first.
    partList.clear();
    partStates.clear();
    clearMeshData();
}

std::string Model::toString() const
{
    return Object::toString() + ":" + modelName;
}

// Both calls leave the model unchanged; its render states are copied from the mesh materials in
// applyMaterial.
void Model::setTexture(const std::string&, float, float) {}
void Model::setTextureRegion(int32_t, int32_t, int32_t, int32_t) {}

void Model::setUseAlphaTexture(bool on)
{
    useAlphaTexture = on;
}

// ---- loading ----------------------------------------------------------------------------

void Model::loadModel(const std::string& name, int32_t)
{
    // Asking for the name already held does nothing, so the same model is only acquired anew after
    // an unload. The second parameter has no effect.
    if (name == modelName)
        return;
    // Read before unloadModel, which stops the animation; the last lines start it again on the new
    // model.
    const bool wasPlaying = isPlaying();
    unloadModel();
    // An empty name is a plain unload. When the cache returns null the name stays empty too, so a
    // later call with the same name tries again.
    if (name.empty())
        return;
    ModelData* acquired = acquireModel(name);
    if (acquired == nullptr)
        return;
    modelData = acquired;
    modelName = name;
    skin = 0;
    setFrame(0.0f);
    // Part settings belong to one loaded model and start afresh here. A ModelLoadedEvent for data
    // already held goes straight to onModelLoaded instead, so visibility and colours set by the
    // owner outlast that.
    partStates.clear();
    partList.clear();
    clearAnimations();
    dataAnimations.clear();
    FunctorWrapper listener(this, &Model::onModelDataEvent);
    modelData->addEventListener(ModelLoadedEvent, listener);
    modelData->addEventListener(ModelUnloadingEvent, listener);
    listening = true;
    // Called directly for data that is already there. While fullModel is null it returns at once,
    // and the listener added above calls it again on the loaded event.
    onModelLoaded();
    if (wasPlaying)
        playAnimation();
}

void Model::unloadModel()
{
    stopAnimation();
    modelName.clear();
    // Render data and mesh records point into the collection, so they are dropped before the
    // reference is given back.
    setModelData(nullptr);
    // The empty record was not acquired, so it must not be released.
    if (modelData != nullptr && modelData != emptyModelData()) {
        ModelData* held = modelData;
        releaseModel(held);
        if (listening) {
            FunctorWrapper listener(this, &Model::onModelDataEvent);
            held->removeEventListener(ModelLoadedEvent, listener);
            held->removeEventListener(ModelUnloadingEvent, listener);
        }
    }
    listening = false;
    modelData = emptyModelData();
}

void Model::onModelDataEvent(Event* event)
{
    if (event->type == ModelLoadedEvent)
        onModelLoaded();
    else if (event->type == ModelUnloadingEvent)
        onModelUnloaded();
}

// Drops just what was built from the collection. The name, the part settings and the listener
// stay, so the next loaded event can rebuild the model as it was set up.
void Model::onModelUnloaded()
{
    setModelData(nullptr);
}

// Looks up a part's settings and creates them on first use, unlike getPartState, which returns
// null for an unknown name. partList and MeshDraw::part keep the returned pointer, so an entry
// must not be erased or moved while either still holds it.
Model::PartState* Model::partStateOf(const std::string& meshName)
{
    auto found = partStates.find(meshName);
    if (found != partStates.end())
        return &found->second;
    // A new part is shown; hiding is the owner's choice.
    PartState& created = partStates[meshName];
    created.bytes[PartState::kDrawn] = 1;
    return &created;
}

// The order is that of fullModel's meshes; getBounds relies on this when it reads partList by mesh
// index.
void Model::refreshPartList()
{
    partList.clear();
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return;
    for (const auto& mesh : modelData->fullModel->meshes)
        partList.push_back(partStateOf(mesh->name));
}

// Brings the object in line with data that has just arrived: first the mesh data through
// setLevelOfDetail, then the size, then the frame count and the clips. It can run more than once
// for one model, so clips from an earlier run are removed before new ones are defined.
void Model::onModelLoaded()
{
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return;
    refreshPartList();
    const int32_t wanted = requestedLevel;
    requestedLevel = -1;  // apply even when unchanged
    setLevelOfDetail(wanted);
    // A valid level has been stored by setLevelOfDetail, so -1 is left only if the earlier value
    // was outside 0 to 2.
    if (requestedLevel == -1)
        requestedLevel = 0;

    Vec3 lo, hi;
    getBounds(lo, hi);
    // With no drawn part getBounds leaves its inverted start box, minimum 1e10 and maximum -1e10,
    // which must not become a size.
    const bool empty = lo.x > hi.x;
    width = empty ? 0.0f : hi.x - lo.x;
    appendDimensionsInvalidated(this);
    height = empty ? 0.0f : hi.y - lo.y;
    depth = empty ? 0.0f : hi.z - lo.z;

    const VelmarModelCollection* frames = modelData->referenceModel;
    animationFrameCount = frames != nullptr ? frames->frameCount : 0;
    // Frames count from 0, so 30 frames give 29; a model without frames gives 0 and not -1.
    lastFrame = std::max(animationFrameCount - 1, 0);
    if (getCurrentFrame() > static_cast<float>(lastFrame))
        setFrame(static_cast<float>(lastFrame));

    // Name and frame are kept here because the clip list is rebuilt below, and both are put back
    // at the end.
    const std::string selected = getCurrentAnimationName();
    const float frame = getCurrentFrame();
    // dataAnimations names just the clips that came from model data, so animations defined by the
    // owner are left in place.
    for (const std::string& clip : dataAnimations)
        removeAnimation(clip);
    dataAnimations.clear();
    clampAnimationsToFrameCount();
    // Names and ranges are separate arrays, and a name without a range, or the reverse, is
    // skipped.
    for (size_t i = 0; i < modelData->animationNames.size() && i < modelData->animationRanges.size(); ++i) {
        const ::AnimationRange& range = modelData->animationRanges[i];
        defineAnimation(modelData->animationNames[i], range.start, range.end);
        dataAnimations.push_back(modelData->animationNames[i]);
    }
    // An unknown name selects the unnamed animation.
    setAnimation(selected, 0.0f);
    const float start = static_cast<float>(getRangeStart());
    const float end = static_cast<float>(getRangeEnd());
    // std::clamp needs a lower limit no greater than the upper one, hence the inner max. In a
    // range of 10 to 20 frame 35 becomes 20; if the end were 5, the result would be 10.
    setFrame(std::clamp(frame, start, std::max(start, end)));
}

void Model::setModelScale(float scale)
{
    if (scale == modelScale)
        return;
    modelScale = scale;
    if (currentCollection != nullptr)
        applyMeshScale();
    // Spheres, boxes and the node's size are computed with modelScale, so they are renewed even
    // though the frame stays the same.
    onFrameChanged(getCurrentFrame(), getCurrentFrame());
}

// Needs a current collection. With scaleFactor 1, inverseQuantScale 0.01 and modelScale 2,
// meshScale is 0.02 and childScale 50; a worldScale of 3 then makes boundsScale 0.06.
void Model::applyMeshScale()
{
    const VelmarModelCollection* c = currentCollection;
    meshScale = c->scaleFactor * c->inverseQuantScale * modelScale;
    // A model scaled to zero has no inverse, and 1 keeps infinities out of the bounds.
    childScale = meshScale != 0.0f ? 1.0f / meshScale : 1.0f;
    meshOffset = -c->quantOffset;
    boundsScale = meshScale * worldScale;
}

// Frees what was built for the current collection and leaves the scale values neutral. It may run
// on an already empty model, as the destructor does after unloadModel. Part settings are not
// touched.
void Model::clearMeshData()
{
    meshScale = 1.0f;
    childScale = 1.0f;
    meshOffset = 0.0f;
    flags &= ~kMeshScaleInUse;
    clearShadowResources();
    for (RenderData* data : obscuredRenderData)
        delete data;
    obscuredRenderData.clear();
    for (RenderData* data : renderDataList)
        delete data;
    renderDataList.clear();
    // This points at an element of the list just deleted, so it is only reset.
    mainRenderData = nullptr;
    meshDraws.clear();
    meshDrawIndex.clear();
    currentMeshDraw = nullptr;
    currentCollection = nullptr;
    flags &= ~kDrawable;
}

void Model::setModelData(VelmarModelCollection* collection)
{
    if (collection == nullptr) {
        clearMeshData();
        return;
    }
    currentCollection = collection;
    applyMeshScale();
    flags |= kMeshScaleInUse;
    // The order matters. Render data comes first because the draw records look it up by mesh
    // index, and the records come before applyMaterial, which finds the part and its colour
    // through them. The scale is set before both because the bounds in the records depend on it.
    createMeshRenderData();
    rebuildMeshDraws();
    const auto& meshes = collection->meshes;
    for (size_t i = 0; i < renderDataList.size() && i < meshes.size(); ++i)
        applyMaterial(renderDataList[i], meshes[i].get());
}

// Makes one record for each mesh whose part is shown. It must run after a change of visibility or
// of collection, and it ends pointers handed out by getMeshDraw.
void Model::rebuildMeshDraws()
{
    meshDraws.clear();
    meshDrawIndex.clear();
    // Points into meshDraws, which has just been emptied.
    currentMeshDraw = nullptr;
    if (currentCollection != nullptr) {
        const auto& meshes = currentCollection->meshes;
        meshDrawIndex.assign(meshes.size(), -1);
        for (size_t i = 0; i < meshes.size(); ++i) {
            PartState* part = partStateOf(meshes[i]->name);
            if (part->bytes[PartState::kDrawn] == 0)
                continue;
            MeshDraw draw;
            draw.mesh = meshes[i].get();
            draw.meshIndex = static_cast<int32_t>(i);
            draw.data = i < renderDataList.size() ? renderDataList[i] : nullptr;
            draw.part = part;
            // Maps a mesh index to a position in meshDraws, -1 for hidden meshes. Three meshes
            // with the middle one hidden give 0, -1, 1.
            meshDrawIndex[i] = static_cast<int32_t>(meshDraws.size());
            meshDraws.push_back(draw);
        }
    }
    // Without this flag cullAndRender stops right after updating the world transform.
    if (meshDraws.empty())
        flags &= ~kDrawable;
    else
        flags |= kDrawable;
    // The new records have no bounds yet, and culling reads them; this fills them in for the
    // current frame.
    onFrameChanged(getCurrentFrame(), getCurrentFrame());
}

// Returns null for a hidden mesh as well as for an index out of range. The pointer lasts until the
// next rebuildMeshDraws.
const Model::MeshDraw* Model::getMeshDraw(int32_t meshIndex) const
{
    if (meshIndex < 0 || static_cast<size_t>(meshIndex) >= meshDrawIndex.size() || meshDrawIndex[meshIndex] < 0)
        return nullptr;
    return &meshDraws[static_cast<size_t>(meshDrawIndex[meshIndex])];
}

VelmarModelCollection* Model::getModelData() const
{
    return currentCollection;
}

// ---- parts ------------------------------------------------------------------------------

Model::PartState* Model::getPartState(const std::string& part)
{
    auto found = partStates.find(part);
    return found == partStates.end() ? nullptr : &found->second;
}

void Model::setAllPartsVisible(bool on)
{
    if (currentCollection == nullptr)
        return;
    // Collects the changes so that the records are rebuilt once at most, not once per part.
    bool changed = false;
    for (const auto& mesh : currentCollection->meshes) {
        PartState* part = partStateOf(mesh->name);
        const uint8_t value = on ? 1 : 0;
        if (part->bytes[PartState::kDrawn] != value) {
            part->bytes[PartState::kDrawn] = value;
            changed = true;
        }
    }
    if (changed)
        rebuildMeshDraws();
}

// Returns true just when the byte changed, which callers use to skip needless rebuilding. A name
// not seen before gets an entry, and index 0 to 2 are the colour bytes that partColor reads.
bool Model::setPartFlag(const std::string& part, int32_t byteIndex, uint8_t value)
{
    if (byteIndex < 0 || byteIndex >= 8)
        return false;
    PartState* state = partStateOf(part);
    if (state->bytes[byteIndex] == value)
        return false;
    state->bytes[byteIndex] = value;
    return true;
}

void Model::setPartVisible(const std::string& part, bool on)
{
    if (setPartFlag(part, PartState::kDrawn, on ? 1 : 0))
        rebuildMeshDraws();
}

// Nothing has to be rebuilt, since both shadow submissions read this byte each time they run.
void Model::setPartFlag6(const std::string& part, bool on)
{
    setPartFlag(part, PartState::kCastsNoShadow, on ? 1 : 0);
}

void Model::setPartFlag7(const std::string& part, bool on)
{
    // Receiving is stored in the render states, so unlike the casting flag a change has to be
    // written into them.
    if (setPartFlag(part, PartState::kReceivesNoShadow, on ? 1 : 0))
        updateShadowReceiving();
}

bool Model::hasPart(const std::string& part) const
{
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return false;
    for (const auto& mesh : modelData->fullModel->meshes)
        if (mesh->name == part)
            return true;
    return false;
}

// Combines the result of the whole model with that of one mesh. Once a pass in this frame drew
// nothing, the answer is true for any index; otherwise a hidden mesh or a non-zero cullMode gives
// false.
bool Model::isPartCulled(int32_t meshIndex)
{
    if (lastPassFrame == frameCounter && nothingDrawn)
        return true;
    const MeshDraw* draw = getMeshDraw(meshIndex);
    if (cullMode != 0 || draw == nullptr)
        return false;
    return draw->culled;
}

void Model::setLevelOfDetail(int32_t level)
{
    if (level < 0 || level > 2 || level == requestedLevel)
        return;
    // Stored even when no data is there yet; onModelLoaded applies it later.
    requestedLevel = level;
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return;
    VelmarModelCollection* chosen = modelData->fullModel;
    int32_t applied = 0;
    // A missing level falls back to the next finer one: asking for 2 without a low model takes the
    // medium one and applies 1, and without that the full one and 0. requestedLevel still holds 2.
    if (level == 2 && modelData->lowModel != nullptr) {
        chosen = modelData->lowModel;
        applied = 2;
    } else if (level >= 1 && modelData->mediumModel != nullptr) {
        chosen = modelData->mediumModel;
        applied = 1;
    }
    appliedLevel = applied;
    // Two levels may resolve to the same collection, and then the mesh data is kept.
    if (chosen != currentCollection)
        setModelData(chosen);
}

void Model::setSkin(int32_t newSkin)
{
    if (newSkin < 0 || newSkin == skin)
        return;
    if (currentCollection == nullptr) {
        skin = 0;
    } else {
        // A collection without texture sets counts as having one, so the skin stays at 0 or above.
        // With 3 sets, asking for 5 selects 2.
        const int32_t variants = static_cast<int32_t>(std::max<uint32_t>(currentCollection->getTextureSetCount(), 1));
        skin = std::min(newSkin, variants - 1);
    }
    if (currentCollection == nullptr)
        return;
    const auto& meshes = currentCollection->meshes;
    for (size_t i = 0; i < renderDataList.size() && i < meshes.size(); ++i)
        applyMaterial(renderDataList[i], meshes[i].get());
}

int32_t Model::getSkin() const
{
    return skin;
}

void Model::refreshModelData()
{
    if (modelData != nullptr && modelData->fullModel != nullptr)
        modelData->fullModel->reloadStreams();
}

bool Model::hasAnimation() const
{
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return false;
    for (const auto& mesh : modelData->fullModel->meshes)
        for (const VertexAttributeArray& stream : mesh->streams)
            if (stream.dataFrameCount >= 2)
                return true;
    return false;
}

// ---- frames and bounds ------------------------------------------------------------------------

void Model::getBounds(Vec3& minimum, Vec3& maximum)
{
    // An inverted box, so the first part sets both corners. Callers recognise a model with nothing
    // to measure by a minimum above the maximum. The result is in model space with modelScale
    // applied, but without the node's own transform.
    minimum = Vec3{1e10f, 1e10f, 1e10f};
    maximum = Vec3{-1e10f, -1e10f, -1e10f};
    const VelmarModelCollection* frames = modelData != nullptr ? modelData->referenceModel : nullptr;
    if (frames == nullptr)
        return;
    const int32_t k = frames->getFrameIndex(getCurrentFrame());
    const bool sameMeshes = frames == modelData->fullModel;
    for (size_t i = 0; i < frames->meshes.size(); ++i) {
        const VelmarModel& mesh = *frames->meshes[i];
        // partList follows fullModel's order, so the index can be used only when the reference
        // model is that collection; otherwise the part is found by mesh name.
        const PartState* part = sameMeshes && i < partList.size() ? partList[i] : partStateOf(mesh.name);
        if (part->bytes[PartState::kDrawn] == 0)
            continue;
        Vec3 lo, hi;
        mesh.getFrameBounds(k, modelScale, lo, hi);
        minimum = Vec3{std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z)};
        maximum = Vec3{std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z)};
    }
}

// Renews what depends on the animation frame: attached nodes, the node's size and the bounds of
// each drawn mesh. Both arguments are ignored and the current frame is read instead, so it also
// serves as a refresh after a change of scale or visibility.
void Model::onFrameChanged(float, float)
{
    const float frame = getCurrentFrame();
    if (frame > static_cast<float>(lastFrame)) {
        setFrame(static_cast<float>(lastFrame));  // comes back here with the clamped frame
        return;
    }
    if (currentCollection == nullptr)
        return;
    if (!attachmentPoints.empty())
        updateAttachments();
    Vec3 lo, hi;
    getBounds(lo, hi);
    // When no part is shown the previous size is kept.
    if (lo.x <= hi.x) {
        width = hi.x - lo.x;
        appendDimensionsInvalidated(this);
        height = hi.y - lo.y;
        depth = hi.z - lo.z;
    }
    // The frame index is asked of the collection being drawn, which may differ from the reference
    // model that getBounds uses.
    const int32_t k = currentCollection->getFrameIndex(frame);
    for (MeshDraw& draw : meshDraws) {
        const Vec4 sphere = draw.mesh->getSphere(k, modelScale);
        // Centre and box go into stored mesh units, ready for the world matrix, but the radius
        // stays in model units. That is why users of the radius multiply it by worldScale and not
        // by boundsScale.
        draw.sphereCentre = toMeshSpace(Vec3{sphere.x, sphere.y, sphere.z}, childScale, meshOffset);
        draw.sphereRadius = sphere.w;
        Vec3 bmin, bmax;
        draw.mesh->getFrameBounds(k, modelScale, bmin, bmax);
        draw.boundsMin = toMeshSpace(bmin, childScale, meshOffset);
        draw.boundsMax = toMeshSpace(bmax, childScale, meshOffset);
        draw.present = draw.mesh->hasBounds();
    }
}

// ---- attachments -------------------------------------------------------------------------------

bool Model::findAttachmentPoint(const std::string& point) const
{
    const VelmarModelCollection* frames = modelData != nullptr ? modelData->referenceModel : nullptr;
    return frames != nullptr && frames->hasDummy(point);
}

Vec3 Model::getAttachmentPointPosition(const std::string& point, bool global)
{
    const VelmarModelCollection* frames = modelData != nullptr ? modelData->referenceModel : nullptr;
    Vec3 position;
    if (frames != nullptr)
        position = frames->getDummyPosition(point, getCurrentFrame());
    // The stored point does not include modelScale, so it is applied here, before the node's own
    // transform.
    position = Vec3{position.x * modelScale, position.y * modelScale, position.z * modelScale};
    return global ? localToGlobal(position) : position;
}

void Model::placeAttachment(const std::string& point, DisplayObject* node)
{
    const VelmarModelCollection* frames = modelData != nullptr ? modelData->referenceModel : nullptr;
    Vec3 position;
    // Starts from the node's own angles, so without a reference model its rotation is kept.
    Vec3 rotation{node->rotationX, node->rotationY, node->rotationZ};
    if (frames != nullptr)
        frames->getDummyTransform(point, getCurrentFrame(), position, rotation);
    node->x = position.x * modelScale;
    node->y = position.y * modelScale;
    node->z = position.z * modelScale;
    node->rotationX = rotation.x;
    node->rotationY = rotation.y;
    node->rotationZ = rotation.z;
    node->flags |= kRotatedAll;
    appendRotationInvalidated(node);
    if (flags & kIn3DLayer)
        node->flags |= kIn3DLayer;
    node->setLayer(getLayer());
}

// Runs on frame changes while nodes are attached, which makes them follow the animated points.
void Model::updateAttachments()
{
    for (auto& [point, nodes] : attachments)
        for (DisplayObject* node : nodes)
            placeAttachment(point, node);
}

// Accepts a node that has no parent, which then becomes a child, or one that is already a child of
// this model. A node under another parent is left where it is. Attaching again moves the node to
// the new point.
void Model::attachToPoint(const std::string& point, DisplayObject* node)
{
    if (node == nullptr)
        return;
    if (node->getParent() == nullptr)
        addChild(node);
    else if (node->getParent() != this)
        return;
    if (node->getParent() != this)
        return;  // refused by the tree (released, or an ancestor)
    // Taking the old entry out first keeps a node in one list only. attachments and
    // attachmentPoints are inverse views of the same pairs and must change together.
    detachFromPoint(node);
    node->setPreserveDrawOrder(false);
    attachments[point].push_back(node);
    attachmentPoints[node] = point;
    placeAttachment(point, node);
}

// Only forgets the link to the point; the node stays a child at its last position and no longer
// follows the animation.
void Model::detachFromPoint(DisplayObject* node)
{
    auto found = attachmentPoints.find(node);
    if (found == attachmentPoints.end())
        return;
    auto nodes = attachments.find(found->second);
    if (nodes != attachments.end()) {
        std::vector<DisplayObject*>& list = nodes->second;
        list.erase(std::remove(list.begin(), list.end(), node), list.end());
        // Empty lists are erased, so getAttachedNodes returns null for a point that has lost its
        // last node.
        if (list.empty())
            attachments.erase(nodes);
    }
    attachmentPoints.erase(found);
}

std::string Model::getAttachmentPointName(DisplayObject* node) const
{
    auto found = attachmentPoints.find(node);
    return found == attachmentPoints.end() ? std::string() : found->second;
}

void Model::detachAllFromPoint(const std::string& point)
{
    auto found = attachments.find(point);
    if (found == attachments.end())
        return;
    // A copy is walked because removeChild goes through detachFromPoint, which edits this list and
    // erases it once it is empty.
    const std::vector<DisplayObject*> copy = found->second;
    for (DisplayObject* node : copy)
        removeChildAndRelease(node);
}

const std::vector<DisplayObject*>* Model::getAttachedNodes(const std::string& point) const
{
    auto found = attachments.find(point);
    return found == attachments.end() ? nullptr : &found->second;
}

// The attachment entry is dropped before the child leaves the tree, so updateAttachments cannot
// move a node that is no longer a child.
void Model::removeChild(DisplayObject* child)
{
    detachFromPoint(child);
    DisplayObject::removeChild(child);
}

void Model::removeAllChildren()
{
    DisplayObject::removeAllChildren();
    attachments.clear();
    attachmentPoints.clear();
}

void Model::removeAndReleaseAllChildren()
{
    DisplayObject::removeAndReleaseAllChildren();
    attachments.clear();
    attachmentPoints.clear();
}

// ---- hit and ray tests -------------------------------------------------------------------------

void Model::setCustomBounds(const Vec3& minimum, const Vec3& maximum)
{
    // The box is in the node's local space and modelScale is not applied to it. While it is set,
    // raycastModel tests it alone, whatever parts are shown and even with no model loaded.
    customMin = minimum;
    customMax = maximum;
    customBounds = true;
}

void Model::clearCustomBounds()
{
    customBounds = false;
}

bool Model::hasHitModel() const
{
    return modelData != nullptr && modelData->hitModel != nullptr;
}

// Returns -1 for a miss. With firstHit it returns 1 at the first mesh found and does not fill in
// hit; otherwise it returns the world distance to the nearest hit. The test uses one of three
// shapes: the custom box, the triangles of the hit or full model, or, with no hit model, the boxes
// of the shown meshes.
float Model::raycastModel(Vec3* hit, bool firstHit, const VelmarModel* onlyMesh, bool fullDetail, const Vec3& start,
                          const Vec3& direction)
{
    const Vec3 localStart = globalToLocal(false, start);
    Vec3 d = globalDirectionToLocal(direction);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a NaN length is rejected along with zero.
    if (!(length > 0.0f))
        return -1.0f;
    // At unit length, the box test's t is a distance in local space.
    d = Vec3{d.x / length, d.y / length, d.z / length};
    // The distance is measured again in world space, since a scaled node makes local lengths
    // differ. Its lower limit of 0.0001 keeps a hit right at the start above zero, which callers
    // take to mean a hit.
    auto toResult = [&](const Vec3& local) {
        const Vec3 point = localToGlobal(local);
        if (hit != nullptr)
            *hit = point;
        const float dx = point.x - start.x, dy = point.y - start.y, dz = point.z - start.z;
        return std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.0001f);
    };

    if (customBounds) {
        float t = -1.0f;
        Vec3 local;
        const bool found = rayBoxIntersection(firstHit ? nullptr : &t, firstHit ? nullptr : &local, customMin.x,
                                              customMin.y, customMin.z, customMax.x, customMax.y, customMax.z,
                                              localStart.x, localStart.y, localStart.z, d.x, d.y, d.z);
        if (firstHit) {
            lastHitMesh = nullptr;
            lastHitTriangle = -1;
            return found ? 1.0f : -1.0f;
        }
        return found ? toResult(local) : -1.0f;
    }
    if (modelData == nullptr || modelData->fullModel == nullptr)
        return -1.0f;

    const float frame = getCurrentFrame();
    // Without fullDetail this may be null, which selects the box test further down.
    const VelmarModelCollection* tested = fullDetail ? modelData->fullModel : modelData->hitModel;
    bool found = false;
    Vec3 nearestLocal;
    float nearest = 1e15f;
    if (tested != nullptr) {
        for (const auto& owned : tested->meshes) {
            VelmarModel* mesh = owned.get();
            if (onlyMesh != nullptr && mesh != onlyMesh)
                continue;
            // Visibility goes by name, so hiding a part also hides the hit mesh of the same name.
            if (partStateOf(mesh->name)->bytes[PartState::kDrawn] == 0)
                continue;
            Vec3 meshHit;
            int32_t triangle = -1;
            if (mesh->raycast(meshHit, triangle, -1, frame, localStart, d, modelScale) < 0.0f)
                continue;
            const float dx = meshHit.x - localStart.x, dy = meshHit.y - localStart.y, dz = meshHit.z - localStart.z;
            // Squared, which is enough for finding the nearest. The start value of 1e15 therefore
            // means a local distance of about 3.2e7, beyond which a hit is not taken.
            const float distance = dx * dx + dy * dy + dz * dz;
            if (firstHit) {
                lastHitMesh = mesh;
                lastHitTriangle = triangle;
                return 1.0f;
            }
            if (distance < nearest) {
                nearest = distance;
                nearestLocal = meshHit;
                lastHitMesh = mesh;
                lastHitTriangle = triangle;
                found = true;
            }
        }
    } else {
        // No hit-test model: the drawn meshes' boxes at this frame.
        for (const auto& owned : modelData->fullModel->meshes) {
            const VelmarModel* mesh = owned.get();
            if (onlyMesh != nullptr && mesh != onlyMesh)
                continue;
            if (partStateOf(mesh->name)->bytes[PartState::kDrawn] == 0)
                continue;
            Vec3 lo, hi;
            mesh->getBoundsAtTime(frame, modelScale, lo, hi);
            float t = -1.0f;
            Vec3 boxHit;
            if (!rayBoxIntersection(firstHit ? nullptr : &t, firstHit ? nullptr : &boxHit, lo.x, lo.y, lo.z, hi.x,
                                    hi.y, hi.z, localStart.x, localStart.y, localStart.z, d.x, d.y, d.z))
                continue;
            if (firstHit)
                return 1.0f;
            // In this branch nearest holds the plain distance t, not a square; the two branches do
            // not mix.
            if (t < nearest) {
                nearest = t;
                nearestLocal = boxHit;
                found = true;
            }
        }
    }
    return found ? toResult(nearestLocal) : -1.0f;
}

// Sends a ray from the camera through the screen point. The model's own result and that of its
// children are compared by distance, and hit is written only when something was found.
float Model::raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY)
{
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return -1.0f;
    Camera* camera = owner->getCamera();
    const Vec3 direction = camera->screenToWorldDirection(screenX, screenY);
    Vec3 point;
    float result = raycastModel(hit != nullptr ? &point : nullptr, anyHit, nullptr, false, camera->position, direction);
    // With anyHit a hit on the model itself settles the question, so the children are searched
    // only after a miss.
    if (includeChildren && (result <= 0.0f || !anyHit)) {
        Vec3 childPoint;
        const float child = DisplayObject::raycast(hit != nullptr ? &childPoint : nullptr, true, anyHit, screenX,
                                                   screenY);
        if (child > 0.0f && (result <= 0.0f || child < result)) {
            result = child;
            point = childPoint;
        }
    }
    if (result > 0.0f && hit != nullptr)
        *hit = point;
    return result;
}

bool Model::hitTestPoint(bool includeChildren, float screenX, float screenY)
{
    return raycast(nullptr, includeChildren, true, screenX, screenY) > 0.0f;
}

float Model::intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                              bool includeChildren)
{
    Vec3 point;
    // A caller that passes no hitPoint gets the quicker any-hit test, so the value is then 1 or -1
    // and not a distance.
    const float own = raycastModel(hitPoint != nullptr ? &point : nullptr, hitPoint == nullptr, nullptr, precise, start,
                                   direction);
    return nearerChildSegmentHit(own, point, start, direction, hitPoint, precise, includeChildren);
}

// ---- render data and materials --------------------------------------------------------------

RenderData* Model::newMeshRenderData() const
{
    auto* data = new RenderData();
    data->resizeBufferRing(ringSizeForMeshes());
    return data;
}

// Keeps the render data that still has a mesh, so after switching from 5 meshes to 3 the first
// three objects are filled anew and two are deleted. mainRenderData has to follow, because the
// first object may have been deleted.
void Model::resizeMeshRenderData(size_t count)
{
    while (renderDataList.size() > count) {
        delete renderDataList.back();
        renderDataList.pop_back();
    }
    while (renderDataList.size() < count)
        addRenderData(newMeshRenderData());
    mainRenderData = renderDataList.empty() ? nullptr : renderDataList.front();
}

// Points the render data at the meshes of the current collection; reused objects get new geometry
// here and their material afterwards in setModelData.
void Model::createMeshRenderData()
{
    const auto& meshes = currentCollection->meshes;
    resizeMeshRenderData(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        RenderData* data = renderDataList[i];
        VelmarModel* mesh = meshes[i].get();
        data->node = this;
        data->vertexCount = static_cast<int32_t>(mesh->vertexCount);
        data->sortDepth = 0.0f;
        data->setGeometry(mesh->geometry);
        data->setIndexBuffer(mesh->indexBuffer);
        data->nonUniformScale = nonUniformScale;
    }
    // A new collection gets new shadow records and receiver data.
    clearShadowResources();
    // Must follow the clearing above. The prepare methods skip work that their counters and flags
    // mark as done, and would otherwise keep data built from the old meshes.
    updateShadowReceiving();
    if (flags & kRenderDataSplit) {
        // Emptied first because rebuildRenderData takes a list of the right length as up to date,
        // and a new collection may have just as many meshes.
        for (RenderData* data : obscuredRenderData)
            delete data;
        obscuredRenderData.clear();
        rebuildRenderData();
    }
}

int32_t Model::shaderKindOf(const RenderData* data) const
{
    const Shader* base = data->renderState.getBaseShader();
    return base != nullptr ? base->getKey().kind() : 0;
}

// Finds the mesh's prepared state for a shader kind and the current skin, or null when the kind is
// out of range or has no states. With skin 4 and two states the last one, index 1, is used.
const RenderState* Model::materialStateFor(const VelmarModel* mesh, int32_t kind) const
{
    if (mesh == nullptr || kind < 0 || kind >= VelmarModel::kRenderStateArrayCount)
        return nullptr;
    const std::vector<RenderState*>& states = mesh->renderStates[kind];
    if (states.empty())
        return nullptr;
    // The skin is bounded by the collection's variants, but a mesh may carry fewer.
    const size_t index = std::min(static_cast<size_t>(std::max(skin, 0)), states.size() - 1);
    return states[index];
}

// Bytes 255, 128, 0 give 0xFF8000. A part without its own colour takes the node's, cut to 24 bits
// so that callers can shift it up and put alpha below it.
int32_t Model::partColor(const PartState* part) const
{
    if (part != nullptr && part->bytes[PartState::kColorSet] != 0)
        return (int32_t(part->bytes[0]) << 16) | (int32_t(part->bytes[1]) << 8) | int32_t(part->bytes[2]);
    return getColor() & 0xFFFFFF;
}

// The two modes use different texture slots, and the slot of the other mode is emptied so that a
// mesh does not go on sampling an old texture. With no draw record the mesh counts as receiving.
void Model::bindReceiverTextures(RenderData* data, const MeshDraw* draw, bool receiving)
{
    RenderState& state = data->renderState;
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    if (!receiving || mode == 0) {
        state.setShadowReceiving(false);
        state.setTexture(kShadowMapSlot, nullptr);
        state.setTexture(kShadowVolumeSlot, nullptr);
        return;
    }
    const PartState* part = draw != nullptr ? draw->part : nullptr;
    state.setShadowReceiving(part == nullptr || part->bytes[PartState::kReceivesNoShadow] == 0);
    if (mode == 1) {
        state.setTexture(kShadowMapSlot, nullptr);
        state.setTexture(kShadowVolumeSlot, volumetricMask());
    } else {
        state.setTexture(kShadowMapSlot, graphics->getShadowMapTexture());
        state.setTexture(kShadowVolumeSlot, nullptr);
    }
}

// Copies the material's state for the current skin and shader, then lays the model's and the
// graphics settings over it. The copy replaces earlier values, so a setting that should last must
// be applied again here. It runs for a new collection, a new skin, and when the queue selection
// changes the shader.
void Model::applyMaterial(RenderData* data, VelmarModel* mesh)
{
    if (data == nullptr || mesh == nullptr)
        return;
    const RenderState* material = materialStateFor(mesh, shaderKindOf(data));
    RenderState& state = data->renderState;
    if (material != nullptr)
        data->copyRenderState(*material);
    state.refreshShaderKey();
    const bool deferred = deferredLightingSwitch != 0;
    const bool in3D = (flags & kIn3DLayer) != 0;
    // Data that is not in the list gets the list's length as its index and so no draw record. The
    // part is then found by name and the colour further down is left alone.
    const int32_t index = static_cast<int32_t>(
        std::find(renderDataList.begin(), renderDataList.end(), data) - renderDataList.begin());
    const MeshDraw* draw = getMeshDraw(index);
    const PartState* part = draw != nullptr ? draw->part : partStateOf(mesh->name);

    if (state.hasFeature(RenderState::kFeatureReflectionMap)) {
        if (const TextureIds* reflection = reflectionRecord())
            state.setTexture(kReflectionSlot, reflection);
        // Registers once, at the first material that reflects; the flag also tells the destructor
        // to remove the listener.
        if (!listeningReflections && graphics != nullptr) {
            graphics->addEventListener(IGraphics::kReflectionsChangedEvent,
                                       FunctorWrapper(this, &Model::onReflectionsChanged));
            listeningReflections = true;
        }
    }
    if (graphics != nullptr && graphics->shadowMode != 0 && in3D && receivesShadows) {
        state.setShadowReceiving(part->bytes[PartState::kReceivesNoShadow] == 0);
        if (graphics->shadowMode == 1) {
            state.setTexture(kShadowMapSlot, nullptr);
            state.setTexture(kShadowVolumeSlot, volumetricMask());
        } else {
            state.setTexture(kShadowMapSlot, graphics->getShadowMapTexture());
            state.setTexture(kShadowVolumeSlot, nullptr);
        }
    }
    // The switches from here to the specular map can only take features away. Turning one off
    // again does not bring a feature back by itself; the copy from the material does.
    if (unlit)
        state.setLightingEnabled(false);
    if (noTexture)
        state.setTextureEnabled(false);
    if (noReflection || (graphics != nullptr && graphics->noReflectionMaps))
        state.setReflectionMapEnabled(false);
    if (noSpecularity || (graphics != nullptr && graphics->noSpecularity))
        state.setSpecularityEnabled(false);
    if (noNormalMap || (graphics != nullptr && graphics->noNormalMaps))
        state.setNormalMapEnabled(false);
    if (noSpecularMap)
        state.setSpecularMapEnabled(false);
    if (!deferred && state.diffuseMixCount > 0) {
        state.setNormalMapEnabled(false);
        state.setGlossMapEnabled(false);
    }
    if (fogApplies())
        state.setFogEnabled(true);
    if (!deferred)
        state.setSpecularIntensity(materialIntensity(mesh) * (graphics != nullptr ? graphics->globalSpecularIntensity : 1.0f));
    if (state.hasFeature(RenderState::kFeatureGlossMap))
        state.effectPercentage = 0;
    const float multiplier = graphics != nullptr ? graphics->glossMultiplier : 1.0f;
    const float addend = graphics != nullptr ? graphics->glossAddend : 0.0f;
    // A multiplier near 0 disables both steps, and one near 1 needs no multiplying. So multiplier
    // 1 with addend 0.2 only adds, while 0.005 does neither.
    state.setGlossMultiply(std::fabs(multiplier) >= 0.01f && std::fabs(multiplier - 1.0f) >= 0.01f);
    state.setGlossAdd(std::fabs(multiplier) >= 0.01f && std::fabs(addend) >= 0.01f);
    if (isLineMode()) {
        state.setDrawAsLines(true);
        // The width is kept in tenths in one byte: 2.5 becomes 25, and widths above 25.5 are cut
        // to 255.
        state.lineWidth10 = static_cast<uint8_t>(std::clamp(lineModeWidth * 10.0f, 0.0f, 255.0f));
    }
    if (colorOverlayOn)
        state.setColorOverlay(true, colorOverlayValue);
    // Colour and alpha share one value: 0xFF8000 with alpha 0x80 gives 0xFF800080. The shift is
    // done unsigned because red reaches the sign bit.
    if (draw != nullptr)
        state.setColor(static_cast<int32_t>((static_cast<uint32_t>(partColor(part)) << 8) | alphaByte));
    data->setQueueFlags(RenderData::kQueueTemporaryAlpha);
    if (flags & kOpaqueFirst)
        data->setQueueFlags(RenderData::kQueueOpaqueFirst);
    else
        data->clearQueueFlags(RenderData::kQueueOpaqueFirst);
    const DisplayObject* occluder = getObscuredBy();
    // Slot 0 is a real slot, so it is stored as 1 and 0 is left to mean no occluder.
    state.occluderTag = occluder != nullptr ? static_cast<uint8_t>(occluder->getOccluderSlot() + 1) : 0;
    if (cullBackFaces)
        state.setCullBackFaces(true);
    if (mesh->geometry != nullptr && mesh->geometry->cullWhileOpaque)
        state.setCullBackFacesWhenOpaque(true);
    // A material that culls front faces itself keeps doing so, whatever the model's switch says.
    if (material == nullptr || !material->hasDrawFlag(RenderState::kDrawCullFront))
        state.setDrawFlag(RenderState::kDrawCullFront, cullFrontFaces);
    if (flags & kClipped) {
        const int16_t* clip = getEffectiveClipRect();
        state.clipX = clip[0];
        state.clipY = clip[1];
        state.clipWidth = static_cast<uint16_t>(clip[2]);
        state.clipHeight = static_cast<uint16_t>(clip[3]);
    }
    data->nonUniformScale = nonUniformScale;
    state.flags = static_cast<uint8_t>(showBounds ? (state.flags | kShowBoundsBit) : (state.flags & ~kShowBoundsBit));
    // These updates run once the colour and the features above are final.
    state.updateDiscreteAlphaQueueFlag();
    state.updateTranslucency();
    state.updateUnlitQueueFlag();
    // On top wins over at the bottom when both are inherited. The losing flag is cleared, because
    // the render data may carry it from an earlier call.
    if (getInheritedDrawOnTop()) {
        data->setQueueFlags(RenderData::kQueueOnTop);
        data->clearQueueFlags(RenderData::kQueueBottom);
    } else {
        data->clearQueueFlags(RenderData::kQueueOnTop);
        if (getInheritedDrawAtBottom())
            data->setQueueFlags(RenderData::kQueueBottom);
        else
            data->clearQueueFlags(RenderData::kQueueBottom);
    }
}

// The old texture record may no longer be the right one, so it is replaced in the whole list, with
// null when there is no reflection texture.
void Model::onReflectionsChanged(Event*)
{
    const TextureIds* reflection = reflectionRecord();
    for (RenderData* data : renderDataList)
        data->renderState.setTexture(kReflectionSlot, reflection);
}

// Scales each shown mesh's own material value, so 0.5 in the material and 2 here give 1. The
// argument is not stored, and applyMaterial computes the value anew.
void Model::setSpecularIntensity(float intensity)
{
    for (MeshDraw& draw : meshDraws)
        if (draw.data != nullptr)
            draw.data->renderState.setSpecularIntensity(materialIntensity(draw.mesh) * intensity);
}

// Uses the same thresholds as applyMaterial but also switches the gloss map. A multiplier below
// 0.01 turns it off, and otherwise it is on if the material has one. The first parameter has no
// effect.
void Model::setGlossParameters(float, float addend, float multiplier)
{
    for (MeshDraw& draw : meshDraws) {
        if (draw.data == nullptr)
            continue;
        RenderState& state = draw.data->renderState;
        if (std::fabs(multiplier) < 0.01f) {
            state.setGlossMapEnabled(false);
            state.setGlossAdd(false);
            state.setGlossMultiply(false);
            continue;
        }
        const RenderState* material = materialStateFor(draw.mesh, shaderKindOf(draw.data));
        state.setGlossMapEnabled(material != nullptr && material->hasFeature(RenderState::kFeatureGlossMap));
        state.setGlossMultiply(std::fabs(multiplier - 1.0f) >= 0.01f);
        state.setGlossAdd(std::fabs(addend) >= 0.01f);
    }
}

// Sets three features from scratch: each is on when the material has it and neither the graphics
// setting nor the model forbids it. Unlike the switches in applyMaterial, this can bring a feature
// back without copying the material again.
void Model::applyMaterialQuality()
{
    if (currentCollection == nullptr)
        return;
    const auto& meshes = currentCollection->meshes;
    for (size_t i = 0; i < renderDataList.size() && i < meshes.size(); ++i) {
        RenderState& state = renderDataList[i]->renderState;
        const RenderState* material = materialStateFor(meshes[i].get(), shaderKindOf(renderDataList[i]));
        auto follows = [&](int bit) { return material != nullptr && material->hasFeature(bit); };
        const bool lowNormals = graphics != nullptr && graphics->noNormalMaps;
        const bool lowReflections = graphics != nullptr && graphics->noReflectionMaps;
        const bool lowSpecularity = graphics != nullptr && graphics->noSpecularity;
        state.setNormalMapEnabled(follows(RenderState::kFeatureNormalMap) && !lowNormals && !noNormalMap);
        state.setReflectionMapEnabled(follows(RenderState::kFeatureReflectionMap) && !lowReflections && !noReflection);
        state.setSpecularityEnabled(follows(RenderState::kFeatureSpecularity) && !lowSpecularity && !noSpecularity);
    }
}

void Model::updateCumulativeState()
{
    DisplayObject::updateCumulativeState();
    const bool uneven = isUneven(scaleX, scaleY) || isUneven(scaleX, scaleZ) || isUneven(scaleY, scaleZ);
    // The render data is touched only when the answer changes, since this can run often.
    if (uneven != nonUniformScale) {
        nonUniformScale = uneven;
        for (RenderData* data : renderDataList)
            data->nonUniformScale = uneven;
    }
    if (currentCollection != nullptr) {
        // boundsScale depends on worldScale, so it is renewed here after the base class has run,
        // as well as in applyMeshScale.
        meshScale = currentCollection->scaleFactor * currentCollection->inverseQuantScale * modelScale;
        boundsScale = meshScale * worldScale;
    }
}

// ---- culling and submission ------------------------------------------------------------------

Vec3 Model::meshWorldCentre(const MeshDraw& draw) const
{
    return transformPoint(world, draw.sphereCentre);
}

// Tests the sphere first, which is cheap and also covers the draw distance. The turned box follows
// because it fits a long, thin mesh better than its sphere does. Without a camera nothing is
// culled.
bool Model::meshCulledByCamera(MeshDraw& draw)
{
    Layer* owner = getLayer();
    Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
    if (camera == nullptr)
        return false;
    if (camera->isSphereOutside(draw.sphereCentre, world, draw.sphereRadius * worldScale, getDrawDistance()))
        return true;
    OrientedBox box(draw.boundsMin.x, draw.boundsMin.y, draw.boundsMin.z, draw.boundsMax.x, draw.boundsMax.y,
                    draw.boundsMax.z);
    box.transform(world);
    return !boxIntersectsVolume(camera->worldFrustum, box);
}

bool Model::meshCulledByClip(MeshDraw& draw)
{
    Layer* owner = getLayer();
    Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
    if (camera == nullptr || screenMetrics.viewportWidth <= 0 || screenMetrics.viewportHeight <= 0)
        return false;
    // viewProjection is read below and has to match the camera's present position.
    camera->updateMatrices();
    const int16_t* clip = getEffectiveClipRect();
    // The clip rectangle in normalised device coordinates of the viewport.
    const float vx = static_cast<float>(screenMetrics.viewportX);
    const float vy = static_cast<float>(screenMetrics.viewportY);
    const float vw = static_cast<float>(screenMetrics.viewportWidth);
    const float vh = static_cast<float>(screenMetrics.viewportHeight);
    // With a viewport 800 wide starting at 0, a clip from 200 with width 400 gives left -0.5 and
    // right 0.5.
    const float left = (static_cast<float>(clip[0]) - vx) / vw * 2.0f - 1.0f;
    const float right = (static_cast<float>(clip[0] + clip[2]) - vx) / vw * 2.0f - 1.0f;
    const float bottom = (static_cast<float>(clip[1]) - vy) / vh * 2.0f - 1.0f;
    const float top = (static_cast<float>(clip[1] + clip[3]) - vy) / vh * 2.0f - 1.0f;
    const Matrix4& vp = camera->viewProjection;
    auto toClip = [&vp](const Vec3& p) {
        const float* m = vp.m;
        return Vec4{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]};
    };
    // The sphere's circle on the screen against the rectangle.
    const Vec3 centre = meshWorldCentre(draw);
    const Vec4 c = toClip(centre);
    // A centre behind the camera has no usable screen position, so the box test alone decides
    // then.
    if (c.w > 0.0f) {
        const float* p = vp.m;
        const float r = draw.sphereRadius * worldScale;
        // The sum of absolute values is at least the length of the matrix row, so the circle comes
        // out too large rather than too small on this account.
        const float rx = r * (std::fabs(p[0]) + std::fabs(p[4]) + std::fabs(p[8])) / c.w;
        const float ry = r * (std::fabs(p[1]) + std::fabs(p[5]) + std::fabs(p[9])) / c.w;
        const float sx = c.x / c.w, sy = c.y / c.w;
        if (sx + rx < left || sx - rx > right || sy + ry < bottom || sy - ry > top)
            return true;
    }
    // The mesh box against the volume through the rectangle, plane by plane in clip space.
    OrientedBox box(draw.boundsMin.x, draw.boundsMin.y, draw.boundsMin.z, draw.boundsMax.x, draw.boundsMax.y,
                    draw.boundsMax.z);
    box.transform(world);
    // Counts, for each of the six planes, the corners outside it. Comparing with the limit times w
    // avoids a division, which would flip the result for corners with a negative w.
    int outside[6] = {};
    for (const Vec3& corner : box.corners) {
        const Vec4 q = toClip(corner);
        outside[0] += q.x < left * q.w;
        outside[1] += q.x > right * q.w;
        outside[2] += q.y < bottom * q.w;
        outside[3] += q.y > top * q.w;
        outside[4] += q.z < -q.w;
        outside[5] += q.z > q.w;
    }
    // The box is surely outside only if one plane has all eight corners beyond it. A box past the
    // rectangle's corner can fail this and is then drawn, which costs time but loses nothing.
    for (int count : outside)
        if (count == 8)
            return true;
    return false;
}

void Model::submitMesh(MeshDraw& draw)
{
    // Has to be set first: submitRenderData returns without submitting when it does not match the
    // data, and preparing finds its mesh faster with it.
    currentMeshDraw = &draw;
    prepareRenderData(draw.data);
    submitRenderData(draw.data);
}

// A mesh out of view can still throw a shadow into it. What has been prepared shows which kind of
// shadow is in use, and without such data nothing is submitted.
void Model::handShadowsOn(MeshDraw& draw)
{
    if (!culledMeshesCastShadows())
        return;
    currentMeshDraw = &draw;
    if (castersPrepared)
        submitVolumetricShadow(draw.data);
    else if (cascadesPrepared > 0)
        submitShadowCasters(draw.data);
}

// Runs the model's part of a frame: transform, batch break, then culling and submitting each mesh.
// The results stay in draw.culled and nothingDrawn, which isPartCulled and drawNow read later in
// the same frame. It returns 1 on each path.
int32_t Model::cullAndRender()
{
    updateWorldTransform();
    if (!(flags & kDrawable))
        return 1;
    // The break has to come before the first mesh is queued.
    breakBatchForDrawOrder(this, mainRenderData);
    const uint32_t frame = frameCounter;
    // Here the meshes are not tested one by one: marks left by an earlier pass are cleared so that
    // render submits them all, unless a pass in this frame already found nothing to draw.
    if (cullMode != 0) {
        if (lastPassFrame == frame && nothingDrawn)
            return 1;
        for (MeshDraw& draw : meshDraws)
            draw.culled = false;
        render();
        // Left in the holding queue, the items would be linked into it again next frame.
        if (!(flags & kIn3DLayer))
            mergeTemporaryAlphaQueue();
        return 1;
    }
    // A clip cut to nothing hides the model; it is not the same as no clip.
    const int16_t* clip = getEffectiveClipRect();
    // A size of 0 by 0 stands for no clip, so just one zero side means empty: 100 by 0 hides the
    // model, 0 by 0 does not.
    const bool clipEmpty = (clip[2] != 0) != (clip[3] != 0) || clip[2] < 0;
    bool drewAny = false;
    for (MeshDraw& draw : meshDraws) {
        if (draw.data == nullptr) {
            draw.culled = true;
            continue;
        }
        // An empty clip is checked first, then a real clip replaces the camera test, since its
        // volume is already bounded by the camera's near and far planes.
        if (clipEmpty)
            draw.culled = true;
        else if (flags & kClipped)
            draw.culled = meshCulledByClip(draw);
        else
            draw.culled = meshCulledByCamera(draw);
        if (!draw.culled) {
            submitMesh(draw);
            drewAny = true;
        } else {
            handShadowsOn(draw);
        }
    }
    // The pointer is valid only during a submission; clearing it makes stray calls to
    // submitRenderData do nothing.
    currentMeshDraw = nullptr;
    lastPassFrame = frame;
    lastRenderedFrame = frame;
    nothingDrawn = !drewAny;
    if (!(flags & kIn3DLayer))
        mergeTemporaryAlphaQueue();
    return 1;
}

// Moves the items that a 2D layer holds in its temporary alpha queue into the normal queue for
// this node. In other layers the cast gives null and nothing happens.
void Model::mergeTemporaryAlphaQueue()
{
    auto* layer2D = dynamic_cast<Layer2D*>(getLayer());
    RenderQueue* temporary = layer2D != nullptr ? layer2D->getTempAlphaQueue() : nullptr;
    if (temporary == nullptr || temporary->isEmpty())
        return;
    RenderQueue* target = layer2D->getRenderQueueFor(this, 0);
    if (target == nullptr)
        return;
    // Items are linked through their queue links: collect first, then move.
    std::vector<RenderData*> items;
    RenderQueueIterator* it = temporary->createIterator();
    for (; it->current != nullptr; temporary->nextItem(it))
        items.push_back(it->current);
    // The iterator still refers to the queue, so it goes before the queue is cleared.
    delete it;
    temporary->clear();
    for (RenderData* item : items)
        target->addItem(item);
}

void Model::render()
{
    lastRenderedFrame = frameCounter;
    // With shadows on in a 3D layer culled meshes are submitted too, because submitRenderData is
    // also what passes casters to the shadow code.
    const bool all = (flags & kIn3DLayer) && graphics != nullptr && graphics->shadowMode != 0;
    for (MeshDraw& draw : meshDraws)
        if (draw.data != nullptr && (all || !draw.culled))
            submitMesh(draw);
    currentMeshDraw = nullptr;
}

// Settles what a mesh needs just before it is queued, in a fixed order: colour, queue and shader
// type, lights and cascade, then the program. Each step may change the shader key that the last
// one uses.
void Model::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    MeshDraw* draw = currentMeshDraw;
    // Called for data other than the current mesh's, it searches the records instead. Data of a
    // hidden mesh has no record and is left as it is.
    if (draw == nullptr || draw->data != data) {
        draw = nullptr;
        for (MeshDraw& d : meshDraws)
            if (d.data == data)
                draw = &d;
        if (draw == nullptr)
            return;
    }
    RenderState& state = data->renderState;
    const int32_t colour = static_cast<int32_t>((static_cast<uint32_t>(partColor(draw->part)) << 8) | alphaByte);
    state.setColor(colour);
    if (data->selectRenderQueue(this, getLayer())) {
        // A new shader type reads another material state.
        applyMaterial(data, draw->mesh);
        // applyMaterial has copied the material's state over the colour set above, so the colour
        // is written again.
        state.setColor(colour);
    }
    const bool materialKind = state.getController() != nullptr && state.getController() == getShaderController(0);
    if (state.hasFeature(RenderState::kFeatureLighting) && materialKind) {
        const Vec3 centre = meshWorldCentre(*draw);
        selectLights(centre, draw->sphereRadius * worldScale, state.hasFeature(RenderState::kFeaturePerPixel), true,
                     data);
        chooseShadowCascade(state, getLayer(), centre, draw->sphereRadius);
    }
    // Comes last because lights and cascade can change the key, and a program fetched earlier
    // might not match it.
    state.getShaderProgram();
}

// Queues the current mesh, along with its obscured copy and its part in the shadows. It relies on
// submitMesh having set currentMeshDraw to the same data.
void Model::submitRenderData(RenderData* data)
{
    if (data == nullptr || currentMeshDraw == nullptr || currentMeshDraw->data != data)
        return;
    MeshDraw& draw = *currentMeshDraw;
    data->animationFrame = getCurrentFrame();
    const bool translucent = data->renderState.hasDrawFlag(RenderState::kDrawTranslucent);
    // Only visible translucent meshes need a sort depth; others keep the value they have.
    if (!draw.culled && translucent) {
        float d = 0.0f;
        // A fixed depth comes first, then an offset from the parent, then the real distance to the
        // camera. With a parent at 120 and an offset of -5 the depth is 115; a parent not sorted
        // in this frame counts as 0.
        if (fixedDepth != 0.0f) {
            d = fixedDepth;
        } else if (depthOffset != 0.0f) {
            const DisplayObject* p = getParent();
            d = (p != nullptr && p->getSortDepthFrame() == frameCounter ? p->getSortDepth() : 0.0f) + depthOffset;
        } else {
            const Vec3 centre = meshWorldCentre(draw);
            Vec3 eye;
            if (getLayer() != nullptr && getLayer()->getCamera() != nullptr)
                eye = getLayer()->getCamera()->position;
            const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
            d = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        // Also kept on the node, where children with a depth offset read it. With several
        // translucent meshes the last one submitted sets it.
        sortDepth = d;
        sortDepthFrame = frameCounter;
        data->sortDepth = d;
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
    // The obscured list has one entry per mesh, hidden ones included, so it is read by mesh index
    // and not by position in meshDraws.
    if ((flags & kRenderDataSplit) && static_cast<size_t>(draw.meshIndex) < obscuredRenderData.size()) {
        RenderData* obscured = obscuredRenderData[static_cast<size_t>(draw.meshIndex)];
        obscured->animationFrame = data->animationFrame;
        obscured->selectRenderQueue(this, getLayer());
        obscured->submitToQueue(0, getLayer());
    }
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    // Translucent meshes take no part in shadows, either as casters or as receivers.
    if (mode != 0 && (flags & kIn3DLayer) && !translucent && (castsShadows || receivesShadows)) {
        if (mode == 1)
            submitVolumetricShadow(data);
        else if (mode == 2)
            submitShadowCasters(data);
    }
}

// Draws at once, without the queues, using the culling marks of the last pass. Still meshes go
// first and animated ones second, so one program serves a whole round instead of changing from
// mesh to mesh.
void Model::drawNow()
{
    if (lastPassFrame == frameCounter && nothingDrawn)
        return;
    if (graphics == nullptr)
        return;
    for (int pass = 0; pass < 2; ++pass) {
        const bool animated = pass == 1;
        ShaderFeatureKey key;
        if (animated)
            key.setBit(25, true);  // interpolated positions
        Shader* program = nullptr;
        for (MeshDraw& draw : meshDraws) {
            if (draw.culled || draw.data == nullptr || meshIsAnimated(*draw.mesh) != animated)
                continue;
            // Fetched at the first mesh that needs it, so a round without meshes does not switch
            // programs.
            if (program == nullptr) {
                program = getShaderVariant(0, key);
                graphics->useProgram(program);
            }
            draw.data->animationFrame = getCurrentFrame();
            drawRenderData(draw.data);
        }
    }
}

// Draws nothing; applyMaterial passes showBounds on as a bit in the render state's flags.
void Model::drawBounds() {}

// ---- shadows ------------------------------------------------------------------------------------

void Model::submitVolumetricShadow(RenderData* data)
{
    // A mesh can enter the volumetric pass twice, as a caster through its shadow volume record and
    // as a receiver through its entry in shadowLists[0]. The two are decided separately.
    MeshDraw* draw = currentMeshDraw;
    if (draw == nullptr || draw->data != data)
        return;
    VolumetricShadowInput* input = getVolumetricShadowInput();
    const size_t index = static_cast<size_t>(draw->meshIndex);
    const float frame = getCurrentFrame();
    const RenderState* material = materialStateFor(draw->mesh, 0);
    // An alpha-tested material does not cast here, since a volume is built from whole triangles
    // and would ignore the holes.
    const bool caster = castsShadows && draw->part->bytes[PartState::kCastsNoShadow] == 0 &&
                        !(material != nullptr && material->hasDrawFlag(RenderState::kDrawDiscreteAlpha));
    if (caster && index < shadowVolumes.size() && !(draw->culled && !culledMeshesCastShadows())) {
        ShadowVolumeRecord& record = shadowVolumes[index];
        record.animationFrame = frame;
        record.outsideView = 0;
        if (isPartCulled(draw->meshIndex)) {
            Layer* owner = getLayer();
            Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
            // A mesh may be culled for its draw distance or the clip while still inside the view.
            // The sphere is tested again with a distance of 1e9, so outsideView is set only when
            // the view volume itself excludes it.
            const Vec4 sphere = draw->mesh->getSphereAtTime(frame, modelScale);
            const Vec3 centre = toMeshSpace(Vec3{sphere.x, sphere.y, sphere.z}, childScale, meshOffset);
            if (camera != nullptr && camera->isSphereOutside(centre, world, sphere.w, 1e9f))
                record.outsideView = 1;
        }
        // A count of 0 also stands for a mesh without triangle adjacency, from which no volume can
        // be made.
        if (input != nullptr && record.positions != nullptr && record.triangleCount > 0)
            input->pushCaster(&record);
    }
    // A culled mesh may cast a shadow, but there is nothing on screen to receive one.
    if (draw->culled)
        return;
    const int32_t kind = shaderKindOf(data);
    bool receiver = false;
    // For shader kind 1 the model's switch decides; for other kinds the bit in the shader key
    // does, and a first word with all bits set is treated as no key.
    if (kind == 1) {
        receiver = receivesShadows;
    } else {
        const ShaderFeatureKey& key = data->renderState.keyPart;
        receiver = key.word0 != ~0ull && key.bit(kVolumetricReceiverKeyBit);
    }
    if (receiver && input != nullptr && index < shadowLists[0].size() && shadowLists[0][index] != nullptr) {
        RenderData* receiverData = shadowLists[0][index];
        receiverData->animationFrame = frame;
        input->addReceiver(receiverData);
    }
}

// Adds the mesh to the queue of each cascade, without choosing among them. Both switches, for
// model and part, are checked on every call, so turning casting off takes effect without
// rebuilding the lists.
void Model::submitShadowCasters(RenderData* data)
{
    MeshDraw* draw = currentMeshDraw;
    if (draw == nullptr || draw->data != data || graphics == nullptr)
        return;
    if (Light::findShadowLight() == nullptr || !castsShadows || draw->part->bytes[PartState::kCastsNoShadow] != 0)
        return;
    const int cascades = graphics->cascadedShadowMaps != 0 ? 4 : 1;
    const size_t index = static_cast<size_t>(draw->meshIndex);
    for (int i = 0; i < cascades; ++i) {
        // Lists that were not filled are empty, and skipping them allows for a cascade count that
        // has changed since they were made.
        if (index >= shadowLists[i].size() || shadowLists[i][index] == nullptr)
            continue;
        RenderQueueUnorderedBatch* queue = graphics->getShadowMapQueue(i);
        if (queue == nullptr)
            continue;
        shadowLists[i][index]->animationFrame = getCurrentFrame();
        queue->addItem(shadowLists[i][index]);
    }
}

// Sets up a second render data for a mesh, used by the shadow lists and the obscured copies. It
// prefers the reduced shadow mesh, which ensureShadowMesh must have built before, and falls back
// to the normal geometry.
void Model::prepareShadowRenderData(RenderData* data, VelmarModel* mesh)
{
    data->resizeBufferRing(ringSizeForMeshes());
    data->node = this;
    const RenderState* material = materialStateFor(mesh, 0);
    if (material != nullptr)
        data->copyRenderState(*material);
    const bool discrete = material != nullptr && material->hasDrawFlag(RenderState::kDrawDiscreteAlpha);
    bool withoutCpuCopy = false;
    if (discrete || mesh->shadowGeometry == nullptr || mesh->shadowIndexBuffer == nullptr) {
        // Alpha-tested materials keep their texture, so the holes cut the shadow too.
        data->vertexCount = static_cast<int32_t>(mesh->vertexCount);
        data->setGeometry(mesh->geometry);
        data->setIndexBuffer(mesh->indexBuffer);
        withoutCpuCopy = mesh->streams[StreamPosition].getData() == nullptr || mesh->indexBuffer->indices == nullptr;
    } else {
        data->vertexCount = mesh->uniquePositionCount;
        data->setGeometry(mesh->shadowGeometry);
        data->setIndexBuffer(mesh->shadowIndexBuffer);
        withoutCpuCopy = mesh->shadowPositions == nullptr || mesh->shadowPositions->getData() == nullptr ||
                         mesh->shadowTriangles == nullptr;
    }
    RenderState& state = data->renderState;
    // Batching needs vertices and indices in main memory. The bit is also cleared explicitly,
    // since the copied material state may have brought it along.
    state.flags = static_cast<uint8_t>(withoutCpuCopy ? (state.flags | RenderState::kNeverBatch)
                                                      : (state.flags & ~RenderState::kNeverBatch));
    data->setShaderByType(0, 0);
    state.getShaderProgram();
}

// Frees the lists but leaves the counters and flags alone; a caller has to reset them, or the
// prepare methods would take the empty lists as ready.
void Model::deleteShadowLists()
{
    for (std::vector<RenderData*>& list : shadowLists) {
        for (RenderData* data : list)
            delete data;
        list.clear();
    }
}

// Appends to the list, so it must be empty beforehand. Hidden meshes get an entry too, which keeps
// the positions equal to the mesh indices.
void Model::fillShadowList(int list)
{
    for (const auto& owned : currentCollection->meshes) {
        // Has to come first, since prepareShadowRenderData decides by looking at the shadow
        // geometry.
        owned->ensureShadowMesh();
        auto* data = new RenderData();
        prepareShadowRenderData(data, owned.get());
        shadowLists[list].push_back(data);
    }
}

void Model::bindShadowTextures()
{
    for (size_t i = 0; i < renderDataList.size(); ++i) {
        const MeshDraw* draw = getMeshDraw(static_cast<int32_t>(i));
        if (receivesShadows)
            bindReceiverTextures(renderDataList[i], draw, true);
        else
            renderDataList[i]->renderState.setTexture(kShadowVolumeSlot, nullptr);
    }
}

// Clears the lists together with the marks that describe them, so the next prepare call starts
// from nothing.
void Model::clearShadowResources()
{
    deleteShadowLists();
    shadowVolumes.clear();
    cascadesPrepared = 0;
    castersPrepared = false;
    receiversPrepared = false;
}

void Model::prepareCascades()
{
    // Under volumetric shadows shadowLists[0] holds receivers, which must not be submitted as
    // casters of the first cascade.
    if (!shadowVolumes.empty() || receiversPrepared) {
        // Volumetric leftovers of the other mode.
        deleteShadowLists();
        shadowVolumes.clear();
        castersPrepared = false;
        receiversPrepared = false;
        cascadesPrepared = 0;
    }
    if (castsShadows) {
        const int32_t n = graphics->cascadedShadowMaps != 0 ? 4 : 1;
        // Rebuilds only when the number differs, for example when cascades are switched on and it
        // goes from 1 to 4.
        if (n != cascadesPrepared) {
            deleteShadowLists();
            for (int i = 0; i < n; ++i)
                fillShadowList(i);
            cascadesPrepared = n;
        }
    }
    bindShadowTextures();
}

// Prepares casters and receivers independently, each once, until a flag is reset or the collection
// changes. Switching either one off frees its data straight away.
void Model::prepareVolumetric()
{
    const auto& meshes = currentCollection->meshes;
    // The first cascade's list is the one receivers use here, so it is emptied before it is filled
    // again.
    if (cascadesPrepared > 0) {
        deleteShadowLists();
        cascadesPrepared = 0;
    }
    if (castsShadows) {
        if (!castersPrepared) {
            shadowVolumes.assign(meshes.size(), ShadowVolumeRecord());
            for (size_t i = 0; i < meshes.size(); ++i) {
                VelmarModel* mesh = meshes[i].get();
                // Builds the adjacency and normals that the record points to. The record does not
                // own them, so it must not outlive the mesh.
                mesh->ensureShadowEdges();
                ShadowVolumeRecord& record = shadowVolumes[i];
                record.owner = this;
                record.positions = mesh->shadowPositions;
                // Without adjacency the count is 0, which keeps submitVolumetricShadow from
                // pushing the record.
                record.triangleCount = mesh->triangleAdjacency != nullptr ? mesh->shadowTriangleCount : 0;
                record.indices = mesh->shadowTriangles;
                record.neighbours = mesh->triangleAdjacency;
                record.faceNormals = mesh->faceNormals;
            }
            castersPrepared = true;
        }
    } else {
        shadowVolumes.clear();
        castersPrepared = false;
    }
    if (receivesShadows) {
        if (!receiversPrepared) {
            deleteShadowLists();
            fillShadowList(0);
            receiversPrepared = true;
        }
    } else {
        deleteShadowLists();
        receiversPrepared = false;
    }
    bindShadowTextures();
}

// Brings shadow resources in line with the shadow mode, the layer and the model's switches. It has
// to run after any of these changes, since submission uses only what was prepared here. Outside a
// 3D layer, or with both switches off, the resources are freed.
void Model::updateShadowReceiving()
{
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    const bool active = currentCollection != nullptr && mode != 0 && (flags & kIn3DLayer) &&
                        (castsShadows || receivesShadows);
    if (active && mode == 2) {
        prepareCascades();
        return;
    }
    if (active && mode == 1) {
        prepareVolumetric();
        return;
    }
    // Without shadows no mesh may keep sampling a shadow texture.
    for (RenderData* data : renderDataList)
        bindReceiverTextures(data, nullptr, false);
    clearShadowResources();
}

// Keeps one extra render data per mesh while the split flag is set, for showing the model where
// something hides it. A list of the right length counts as current, so a caller with new meshes
// has to empty it first.
void Model::rebuildRenderData()
{
    if (currentCollection == nullptr || !(flags & kRenderDataSplit)) {
        for (RenderData* data : obscuredRenderData)
            delete data;
        obscuredRenderData.clear();
        return;
    }
    const auto& meshes = currentCollection->meshes;
    if (obscuredRenderData.size() == meshes.size())
        return;
    for (RenderData* data : obscuredRenderData)
        delete data;
    obscuredRenderData.clear();
    for (size_t i = 0; i < meshes.size(); ++i) {
        VelmarModel* mesh = meshes[i].get();
        if (mesh->shadowGeometry == nullptr) {
            mesh->ensureShadowMesh();
            // The cull flag is read again after the shadow mesh is built, and the visible render
            // data is brought in line with it.
            if (i < renderDataList.size())
                renderDataList[i]->renderState.setCullBackFacesWhenOpaque(mesh->geometry->cullWhileOpaque);
        }
        auto* data = new RenderData();
        prepareShadowRenderData(data, mesh);
        // Passes where the depth already drawn is nearer, so this copy appears only on the covered
        // part of the model.
        data->renderState.setDrawFlag(RenderState::kDrawDepthGreater, true);
        data->renderState.getShaderProgram();
        data->setQueueFlags(RenderData::kQueueObscured);
        obscuredRenderData.push_back(data);
    }
}

// Frees the buffers but keeps the objects; deleting those remains the task of deleteShadowLists.
void Model::releaseRenderData()
{
    DisplayObject::releaseRenderData();
    for (std::vector<RenderData*>& list : shadowLists)
        for (RenderData* data : list)
            data->releaseBuffers();
}
