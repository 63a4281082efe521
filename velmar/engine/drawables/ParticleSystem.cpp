/*
 * Moves, culls and draws a linked list of particles as quads of two triangles each. A global event
 * drives update, which steps the records and frees finished ones; isCulled gathers the drawable
 * records in visible, render submits them, and drawRenderData or drawTriangles has buildVertices
 * write their corners in camera space. visibleCount sizes buffers and submissions, while
 * drawnCount holds the quads really written. The systems share one index list and one GL copy of
 * it, both laid out for maxQuads. Because visible holds raw pointers, code that frees a record
 * must also take it out of there.
 */
#include "velmar/engine/drawables/ParticleSystem.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/LinkedNodes.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/DrawingHelpers.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/services/Device.h"

// The constructor hands this to setBlendMode, where 1 turns on the additive flag, 2 the
// reverse-subtract flag, and other values neither.
uint8_t defaultParticleBlendMode = 0;

namespace {

constexpr int32_t kApplicationCreatedEvent = 1;
constexpr int32_t kGraphicsDestroyedEvent = 4;
constexpr int32_t kUpdateEvent = 14;

// Caps the quads one system draws and sizes the shared index data. onApplicationCreated can only
// raise it, so indices built earlier remain a valid start of the longer list.
int32_t maxQuads = ParticleSystem::kDefaultMaxQuads;

// Grows the list to six indices for each of maxQuads quads and returns the same storage each time,
// so a raised limit is picked up on the next call.
std::vector<uint16_t>& sharedIndexList()
{
    static std::vector<uint16_t> list;
    // Render data borrow the list: it must never move.
    if (list.capacity() < static_cast<size_t>(ParticleSystem::kRaisedMaxQuads) * 6)
        list.reserve(static_cast<size_t>(ParticleSystem::kRaisedMaxQuads) * 6);
    const size_t wanted = static_cast<size_t>(maxQuads) * 6;
    if (list.size() < wanted) {
        // Filling resumes at the first new quad, since a quad's indices depend only on its number
        // and the old entries stay right.
        size_t q = list.size() / 6;
        list.resize(wanted);
        for (; q < static_cast<size_t>(maxQuads); ++q) {
            // Indices are 16-bit, so q * 4 + 3 must stay within 65535, which allows at most 16384
            // quads.
            const auto b = static_cast<uint16_t>(q * 4);
            // Triangles (0, 1, 2) and (3, 0, 2) over the corner order top left, bottom left,
            // bottom right, top right; both wind the same way. Quad 1 gets 4, 5, 6, 7, 4, 6.
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 2)};
            std::copy(quad, quad + 6, list.begin() + static_cast<std::ptrdiff_t>(q * 6));
        }
    }
    return list;
}

// The GL copy of the shared list; never destroyed, so that no static
// destructor hands a name to a graphics object that has gone.
IndexBuffer& sharedGLIndices()
{
    static auto* buffer = new IndexBuffer();
    return *buffer;
}

// Affects every system at once: the next drawRenderData that finds the buffer name at 0 uploads
// the list again.
void dropSharedGLIndices()
{
    sharedGLIndices().clear();
}

void onApplicationCreated(Event*)
{
    // The second test makes a repeated event do nothing, so the GL buffer is not dropped again
    // without need.
    if (devicePerformanceTier > 2 && maxQuads < ParticleSystem::kRaisedMaxQuads) {
        maxQuads = ParticleSystem::kRaisedMaxQuads;
        dropSharedGLIndices();  // made again at the new size
    }
}

void onGraphicsDestroyed(Event*)
{
    // The buffer name belongs to the graphics object that is going away and would mean nothing to
    // the next one.
    dropSharedGLIndices();
}

struct ParticleListeners {
    ParticleListeners()
    {
        addGlobalEventListener(kApplicationCreatedEvent, FunctorWrapper(&onApplicationCreated));
        addGlobalEventListener(kGraphicsDestroyedEvent, FunctorWrapper(&onGraphicsDestroyed));
    }
    ~ParticleListeners()
    {
        removeGlobalEventListener(kApplicationCreatedEvent, FunctorWrapper(&onApplicationCreated));
        removeGlobalEventListener(kGraphicsDestroyedEvent, FunctorWrapper(&onGraphicsDestroyed));
    }
};

void ensureListeners()
{
    // A function-local static registers the two listeners once, when the first system is
    // constructed, however many systems follow.
    static ParticleListeners listeners;
}

// Maps -1..1 onto the full signed byte range, the inverse of GL's (2c + 1) / 255: 1 gives 127, -1
// gives -128, and 0 gives -0.5, which truncates to 0.
int8_t normalByte(float n)
{
    return static_cast<int8_t>(static_cast<int>((n * 255.0f - 1.0f) * 0.5f));
}

// Column-major product a x b (b applied first).
void multiply4(float* out, const float* a, const float* b)
{
    // Each element is written while a and b are still being read, so out must not be the same
    // array as either.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
}

// Takes the point with w = 1 and ignores the bottom row, so m must be affine, not a projection.
Vec3 transform(const float* m, float x, float y, float z)
{
    return Vec3{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Leaves out the translation column, as a direction has no position. Any scale in m stays in the
// result, so buildVertices normalises it afterwards.
Vec3 rotateDirection(const float* m, float x, float y, float z)
{
    return Vec3{m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z};
}

}  // namespace

int32_t ParticleSystem::getMaxQuads()
{
    return maxQuads;
}

const uint16_t* ParticleSystem::getSharedIndices()
{
    // The pointer stays good after later growth because the list never moves; it covers maxQuads *
    // 6 entries as of this call.
    return sharedIndexList().data();
}

uint32_t ParticleSystem::getSharedIndexBufferName()
{
    // Reads 0 until a drawRenderData has uploaded the list, and again after the buffer is dropped.
    return sharedGLIndices().glBuffer;
}

// ---- lifecycle ------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() : blendMode(255)
{
    className = "ParticleSystem";
    ensureListeners();
    depthTested3D = true;
    RenderData* data = addRenderData(new RenderData());
    // Several buffers in turn let new vertices be written while the GPU may still read those of an
    // earlier frame.
    data->resizeBufferRing(devicePerformanceValue >= 601 ? 3 : 2);
    RenderState& state = data->renderState;
    state.setVertexColorsEnabled(true);
    state.setVertexColorAlpha(true);
    // buildVertices already applies the view and world matrices, so the shader must not apply them
    // a second time.
    state.setDrawFlag(RenderState::kDrawCameraSpace, true);
    // blendMode starts at 255 so that setBlendMode does not take a default of 0, 1 or 2 for an
    // unchanged mode and return early.
    setBlendMode(defaultParticleBlendMode);
    // The index buffer borrows the shared list with no triangles yet; submitRenderData sets the
    // real count at each submission.
    data->createIndexBuffer()->setTriangles(false, sharedIndexList().data(), 0, 0, 0, GL_UNSIGNED_SHORT);
    setUseAlphaTexture(true);
    width = 0.0f;
    appendDimensionsInvalidated(this);
    height = 0.0f;
    addGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &ParticleSystem::update));
    listeningToUpdates = true;
}

ParticleSystem::~ParticleSystem()
{
    // The listener holds this object's address, so it must be gone before the object is.
    if (listeningToUpdates)
        removeGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &ParticleSystem::update));
    listeningToUpdates = false;
    // Virtual calls made from a destructor resolve to this class, so a subclass that allocates its
    // own kind of record must empty the list in its own destructor.
    ParticleSystem::removeAllParticles();
}

void ParticleSystem::setBlendMode(uint8_t mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    RenderState& state = mainRenderData->renderState;
    // Both flags are written on every change, so going from mode 1 to 2 also clears the additive
    // flag.
    state.setDrawFlag(RenderState::kDrawAdditive, mode == 1);
    state.setDrawFlag(RenderState::kDrawReverseSubtract, mode == 2);
}

// ---- updates ------------------------------------------------------------------------------------

void ParticleSystem::stopFrameUpdates(bool onDemandToo)
{
    // With true, even a direct call of update does nothing until requestUpdate has been called.
    if (onDemandToo)
        setUpdateOnDemand(true);
    if (listeningToUpdates)
        removeGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &ParticleSystem::update));
    listeningToUpdates = false;
}

void ParticleSystem::setUpdateOnDemand(bool on)
{
    // While on, update skips steps nobody requested, isCulled repeats its last answer and
    // drawRenderData reuses the last vertices until they are marked stale.
    onDemand = on;
}

void ParticleSystem::requestUpdate()
{
    // The two flags are cleared in different places: the next update takes the request, and the
    // next completed drawRenderData clears the stale mark.
    updateRequested = true;
    verticesStale = true;
}

// Keeps kDrawable in step with the list being non-empty. linkParticle and unlinkParticle leave the
// flag alone, so callers that change the count for good must call this afterwards.
void ParticleSystem::refreshDrawable()
{
    if (particleCount > 0)
        flags |= kDrawable;
    else
        flags &= ~kDrawable;
}

void ParticleSystem::linkParticle(Particle* particle)
{
    linkAtEnd(particle, head, tail);
    ++particleCount;
}

void ParticleSystem::unlinkParticle(Particle* particle)
{
    unlinkNode(particle, head, tail);
    --particleCount;
}

Particle* ParticleSystem::createParticle()
{
    if (onDemand)
        requestUpdate();
    Particle* particle = newParticleRecord();
    // Copied at creation, so each particle can change its mode later. Values other than 1 and 2
    // draw as oriented quads.
    particle->billboardMode = static_cast<uint8_t>(defaultBillboard);
    // New particles go to the tail, and the list is drawn from the head, so they come last in
    // drawing order.
    linkParticle(particle);
    refreshDrawable();
    return particle;
}

Particle* ParticleSystem::addParticle(int16_t type)
{
    Particle* particle = createParticle();
    particle->type = type;
    return particle;
}

Particle* ParticleSystem::cloneParticle(const Particle* source, bool resetVelocities)
{
    if (source == nullptr)
        return nullptr;
    if (onDemand)
        requestUpdate();
    // The assignment below copies Particle's own fields, including age and dead; fields that a
    // subclass record adds keep their initial values.
    Particle* particle = newParticleRecord();
    *particle = *source;
    if (resetVelocities)
        std::fill(std::begin(particle->velocity), std::end(particle->velocity), 0.0f);
    // Must follow the copy, which also brought over the source's previous and next pointers.
    linkParticle(particle);
    refreshDrawable();
    return particle;
}

void ParticleSystem::addParticles(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        createParticle();
}

void ParticleSystem::addParticlesOfType(int32_t count, int16_t type)
{
    for (int32_t i = 0; i < count; ++i)
        addParticle(type);
}

void ParticleSystem::updateParticle(Particle* p, int32_t)
{
    // Age counts seconds in every motion mode; only the velocities change their unit.
    p->age += frameSeconds;
    // Velocities are per update by default, per second in mode 1 and scaled by frameScale in mode
    // 2. In mode 1, velocity[3] = 60 with frameSeconds = 0.02 moves x by 1.2.
    float k = 1.0f;
    if (motionMode == 1)
        k = frameSeconds;
    else if (motionMode == 2)
        k = frameScale;
    // The indices follow the order given beside Particle::velocity; the red, green and blue bytes
    // have no velocity.
    const float* v = p->velocity;
    p->width += v[0] * k;
    p->height += v[1] * k;
    p->alpha += v[2] * k;
    p->x += v[3] * k;
    p->y += v[4] * k;
    p->z += v[5] * k;
    p->rotationX += v[6] * k;
    p->rotationY += v[7] * k;
    p->rotationZ += v[8] * k;
    p->scaleX += v[9] * k;
    p->scaleY += v[10] * k;
    p->scaleZ += v[11] * k;
    // A fading particle therefore stops at exactly 0, which the killFaded test in update picks up,
    // and a brightening one stops at 1.
    p->alpha = std::clamp(p->alpha, 0.0f, 1.0f);
}

// Checks that both neighbours, or head and tail at the ends, point back at p. A record never
// linked has two null links and matches neither end, so it fails. It reads p, so p must still be
// allocated and belong to this system.
bool ParticleSystem::isLinkedHere(const Particle* p) const
{
    return (p->previous != nullptr ? p->previous->next == p : head == p) &&
           (p->next != nullptr ? p->next->previous == p : tail == p);
}

void ParticleSystem::moveParticleToFront(Particle* particle)
{
    if (particle == nullptr || particle == head || !isLinkedHere(particle))
        return;
    unlinkParticle(particle);
    linkAtFront(particle, head, tail);
    // linkAtFront is called directly here, so the count that unlinkParticle lowered has to be
    // restored by hand; moveParticleToBack gets this from linkParticle.
    ++particleCount;
}

void ParticleSystem::moveParticleToBack(Particle* particle)
{
    if (particle == nullptr || particle == tail || !isLinkedHere(particle))
        return;
    unlinkParticle(particle);
    linkParticle(particle);
}

void ParticleSystem::stopParticleTweens(const Particle* particle)
{
    // Tweens of particle fields are owned by the system; stop those that write into this record.
    AnimationManager& manager = AnimationManager::getDefault();
    // A tween keeps the address of the field it writes. An address inside this record's bytes
    // would be written to after the record is freed, so that tween must stop first.
    const auto* begin = reinterpret_cast<const uint8_t*>(particle);
    const auto* end = begin + sizeof(Particle);
    for (Animation* tween : manager.getAnimationsOf(this)) {
        const auto* field = reinterpret_cast<const uint8_t*>(tween->field);
        if (field >= begin && field < end)
            manager.stopAnimationsOfField(this, tween->field, true);
    }
}

// Expects the caller to have unlinked the record or to be dropping the whole list, since no
// neighbour is touched here.
void ParticleSystem::freeParticle(Particle* particle)
{
    stopParticleTweens(particle);
    deleteParticleRecord(particle);
}

// Pairs with deleteParticleRecord: a record must be released the same way it was allocated, so
// change both together.
Particle* ParticleSystem::newParticleRecord()
{
    return new Particle();
}

void ParticleSystem::deleteParticleRecord(Particle* particle)
{
    delete particle;
}

void ParticleSystem::removeAllParticles()
{
    for (Particle* p = head; p != nullptr;) {
        // Read before the record is freed, as p->next is gone afterwards.
        Particle* next = p->next;
        freeParticle(p);
        p = next;
    }
    // The records were freed without unlinking each one, since the whole list goes; head and tail
    // must not be used before this point.
    head = tail = nullptr;
    particleCount = 0;
    verticesStale = true;
    visible.clear();
    visibleCount = drawnCount = 0;
    flags &= ~kDrawable;
}

void ParticleSystem::removeParticlesOfType(int16_t type)
{
    for (Particle* p = head; p != nullptr;) {
        Particle* next = p->next;
        if (p->type == type) {
            unlinkParticle(p);
            freeParticle(p);
        }
        p = next;
    }
    // The stale mark makes isCulled fill visible anew even in on-demand mode, where it would
    // otherwise repeat the now empty result.
    verticesStale = true;
    visible.clear();
    visibleCount = drawnCount = 0;
    refreshDrawable();
}

void ParticleSystem::removeParticle(Particle* particle)
{
    // Only a record linked into a list is unlinked and freed.
    if (particle == nullptr || !isLinkedHere(particle))
        return;
    unlinkParticle(particle);
    // Only this record leaves the last cull's list, so the others can still be drawn without
    // culling again.
    std::erase(visible, particle);
    // Keeps the counts within the shortened list: if 10 records were visible and one of them is
    // removed, both counts become 9.
    visibleCount = drawnCount = std::min<int32_t>(visibleCount, static_cast<int32_t>(visible.size()));
    freeParticle(particle);
    verticesStale = true;
    refreshDrawable();
}

void ParticleSystem::update(Event*)
{
    if (onDemand) {
        // Each request buys one step: the flag is cleared before the work, so further updates
        // return here until requestUpdate is called again.
        if (!updateRequested)
            return;
        updateRequested = false;
    }
    // System time goes on while frozen; only the particles stand still.
    systemTime += frameSeconds;
    if (frozen)
        return;
    int32_t index = 0;
    bool removed = false;
    for (Particle* p = head; p != nullptr;) {
        Particle* next = p->next;
        updateParticle(p, index);
        // The test comes after updateParticle, so a particle marked dead still gets one last step
        // before it is freed.
        if (p->dead != 0 || (killFaded && p->alpha <= 0.0f)) {
            unlinkParticle(p);
            freeParticle(p);
            removed = true;
        } else {
            // Advances for survivors only, so the index passed on has no gaps: if the particle at
            // index 2 is freed, the next one also gets index 2.
            ++index;
        }
        p = next;
    }
    if (removed) {
        // The list of the last cull may hold freed records.
        visible.clear();
        visibleCount = drawnCount = 0;
    }
    refreshDrawable();
}

// ---- textures and frames -----------------------------------------------------------------------

void ParticleSystem::setTexture(const std::string& name, float requestWidth, float requestHeight)
{
    DisplayObject::setTexture(name, requestWidth, requestHeight);
    // Table entries derive from the UV region, the sheet layout and the texture size, so a change
    // to any of them marks the table stale; buildVertices rebuilds it when it next writes UVs.
    frameTableStale = true;
}

void ParticleSystem::setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH)
{
    DisplayObject::setTextureRegion(regionX, regionY, regionW, regionH);
    frameTableStale = true;
}

void ParticleSystem::setFrameLayout(int32_t animationFrames, int32_t sheetFrameCount, int32_t framesPerRowValue)
{
    DisplayObject::setFrameLayout(animationFrames, sheetFrameCount, framesPerRowValue);
    sheetFrames = sheetFrameCount;
    sheetFramesPerRow = framesPerRowValue;
    frameTableStale = true;
}

void ParticleSystem::setBillboardMode(int32_t mode)
{
    // Applies to particles created from now on; existing records keep the mode they have.
    defaultBillboard = mode;
}

int32_t ParticleSystem::getBillboardMode() const
{
    return defaultBillboard;
}

void ParticleSystem::onTextureLoaded()
{
    DisplayObject::onTextureLoaded();
    TextureData* texture = getTexture();
    if (texture == nullptr || texture->glIds.textureId == 0)
        return;
    mainRenderData->renderState.setTexture(0, &texture->glIds);
    mainRenderData->renderState.setTextureEnabled(true);
    // The half-texel insets need the texture's size, so a table built before loading has to be
    // made again.
    frameTableStale = true;
}

void ParticleSystem::onTextureUnloaded()
{
    // The render state points into the texture's glIds, so the pointer is cleared before it can
    // outlive them.
    mainRenderData->renderState.setTexture(0, nullptr);
    mainRenderData->renderState.setTextureEnabled(false);
}

void ParticleSystem::releaseRenderData()
{
    DisplayObject::releaseRenderData();
    dropSharedGLIndices();  // made again at the next draw
}

void ParticleSystem::rebuildFrameTable()
{
    // Cleared before the early returns, so an unusable layout is not retried for every build; the
    // table then stays empty and buildVertices writes zero UVs.
    frameTableStale = false;
    frameTable.clear();
    const int32_t columns = sheetFramesPerRow;
    const int32_t rows = sheetFrames;
    if (columns <= 0 || rows <= 0)
        return;
    // sheetFrames serves as the row count: 4 per row with sheetFrames 2 gives 8 entries. The
    // 64-bit product cannot overflow before the limit is checked.
    const int64_t entries = static_cast<int64_t>(columns) * rows;
    if (entries > 65536)
        return;  // no atlas has that many cells
    const Vec2 start = getUVStart();
    const Vec2 scale = getUVScale();
    const TextureData* texture = getTexture();
    const float tw = texture != nullptr ? static_cast<float>(texture->textureWidth) : 0.0f;
    const float th = texture != nullptr ? static_cast<float>(texture->textureHeight) : 0.0f;
    // Half a texel of inset keeps linear filtering from blending in the neighbouring cell; on a
    // 256-wide texture it is about 0.002. With no known size there is no inset.
    const float halfU = tw >= 1.0f ? 0.5f / tw : 0.0f;
    const float halfV = th >= 1.0f ? 0.5f / th : 0.0f;
    frameTable.resize(static_cast<size_t>(entries) * 4);
    for (int64_t i = 0; i < entries; ++i) {
        const float column = static_cast<float>(i % columns);
        const float row = static_cast<float>(i / columns);
        float* e = frameTable.data() + i * 4;
        // An entry is left u, low v, right u, high v, and v steps down by row. With 4 columns,
        // start (0, 0.5) and scale (0.25, 0.5), entry 6 is column 2, row 1: u 0.5 to 0.75, v 0 to
        // 0.5 before the inset.
        e[0] = start.x + column * scale.x + halfU;
        e[1] = start.y - row * scale.y + halfV;
        e[2] = start.x + column * scale.x + scale.x - halfU;
        e[3] = start.y - row * scale.y + scale.y - halfV;
    }
}

// ---- culling and vertices ------------------------------------------------------------------------

bool ParticleSystem::particleVisible(const Particle* p) const
{
    // At this limit a particle would write an alpha of about 2 out of 255. alphaMultiplier is not
    // part of the test.
    return p->alpha * worldAlpha > 0.01f;
}

bool ParticleSystem::isCulled()
{
    // On demand, the last cull stands until something marks the vertices stale, so visible must
    // stay in step with removals meanwhile.
    if (onDemand && !verticesStale)
        return visibleCount == 0;
    visible.clear();
    Layer* owner = getLayer();
    Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
    // Without a camera nothing is gathered and the system reports itself culled.
    if (camera != nullptr) {
        camera->updateMatrices();
        float mv[16];
        multiply4(mv, camera->view.m, world.m);
        const float nearDistance = camera->getNearDistance();
        const float farDistance = getDrawDistance();
        // Filling stops at maxQuads in list order, so in a crowded system the particles nearest
        // the tail drop out first.
        for (Particle* p = head; p != nullptr && static_cast<int32_t>(visible.size()) < maxQuads; p = p->next) {
            if (!particleVisible(p))
                continue;
            const Vec3 c = transform(mv, p->x - p->pivotX, p->y - p->pivotY, p->z - p->pivotZ);
            // The camera looks along negative z, so this is the distance in front of it.
            const float e = -c.z;
            const float hw = p->width * 0.5f * p->scaleX * scaleX;
            const float hh = p->height * 0.5f * p->scaleY * scaleY;
            // Half the diagonal bounds the quad however it is turned: a 6 x 8 particle at scale 1
            // gives r = 5.
            const float r = std::sqrt(hw * hw + hh * hh);
            if (e > farDistance + r || e < nearDistance - r)
                continue;
            // Each side plane is moved outwards by r, so a particle is dropped only when its whole
            // bounding sphere is outside. With tanX 1, secX 1.414, e 10 and r 5, c.x passes up to
            // about 17.07.
            if (std::fabs(c.x) > camera->tanX * e + r * camera->secX ||
                std::fabs(c.y) > camera->tanY * e + r * camera->secY)
                continue;
            visible.push_back(p);
        }
    }
    visibleCount = drawnCount = static_cast<int32_t>(visible.size());
    return visibleCount == 0;
}

void ParticleSystem::countForDirectMode()
{
    // An upper bound: forEachDrawn skips faint particles later and lowers drawnCount to what was
    // written.
    visibleCount = drawnCount = std::min(particleCount, maxQuads);
}

// Calls action with each particle to draw and its slot number. Culling mode 1 walks the whole
// list, other modes the records isCulled gathered. Slots have no gaps, so the quads written always
// match the start of the shared index list.
template <class F>
void ParticleSystem::forEachDrawn(F&& action)
{
    int32_t written = 0;
    if (getCullingMode() == 1) {
        for (Particle* p = head; p != nullptr && written < maxQuads; p = p->next) {
            if (p->alpha * worldAlpha < 0.01f)
                continue;
            action(p, written++);
        }
        drawnCount = written;
        return;
    }
    for (Particle* p : visible) {
        if (written >= maxQuads)
            break;
        action(p, written++);
    }
}

// Writes four corners per drawn particle into separate streams and returns the number of quads. A
// null stream is skipped, and the others need room for visibleCount quads.
int32_t ParticleSystem::buildVertices(float* positions, float* uvs, uint8_t* colors, int8_t* normals)
{
    // Must come before entries is read below, or frames would be clamped against the old table.
    if (uvs != nullptr && frameTableStale)
        rebuildFrameTable();
    Layer* owner = getLayer();
    Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
    float mv[16];
    if (camera != nullptr) {
        camera->updateMatrices();
        multiply4(mv, camera->view.m, world.m);
    } else {
        // With no camera the vertices stay in world space.
        std::copy(world.m, world.m + 16, mv);
    }
    const float alphaFactor = worldAlpha * alphaMultiplier;
    const int32_t nodeColor = getColor();
    // The node colour is packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0.
    const int32_t nodeRed = (nodeColor >> 16) & 0xFF, nodeGreen = (nodeColor >> 8) & 0xFF, nodeBlue = nodeColor & 0xFF;
    const int32_t entries = static_cast<int32_t>(frameTable.size() / 4);

    int32_t quads = 0;
    forEachDrawn([&](Particle* p, int32_t q) {
        quads = q + 1;
        const float sx = p->scaleX * scaleX, sy = p->scaleY * scaleY, sz = p->scaleZ * scaleZ;
        // Corners are measured from the pivot, which sits at the particle's position: width 10,
        // pivotX 2 and scale 1 give left -7 and right 3.
        const float left = -(p->width * 0.5f + p->pivotX) * sx;
        const float right = (p->width * 0.5f - p->pivotX) * sx;
        const float top = (p->height * 0.5f - p->pivotY) * sy;
        const float bottom = -(p->height * 0.5f + p->pivotY) * sy;
        const float d = p->pivotZ * sz;
        const float corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
        float sinX, cosX, sinY, cosY, sinZ, cosZ;
        tableSinCos(p->rotationX, sinX, cosX);
        tableSinCos(p->rotationY, sinY, cosY);
        tableSinCos(p->rotationZ, sinZ, cosZ);
        Vec3 out[4];
        Vec3 normal{0.0f, 0.0f, 1.0f};
        if (p->billboardMode == 2) {
            // Only the centre passes through mv. The corners are added in camera space, so the
            // world matrix moves the quad but cannot turn it away from the screen.
            const Vec3 c = transform(mv, p->x, p->y, p->z);
            for (int v = 0; v < 4; ++v) {
                const float a = corners[v][0], b = corners[v][1];
                out[v] = Vec3{c.x + a * cosZ - b * sinZ, c.y + a * sinZ + b * cosZ, c.z - d};
            }
        } else if (p->billboardMode == 1) {
            const Vec3 c = transform(mv, p->x, p->y, p->z);
            // Axes of a turn about z followed by one about x, directly in camera space; rotationY
            // has no effect in this mode. r3 already has unit length, so it serves as the normal
            // as it is.
            const Vec3 r1{cosZ, cosX * sinZ, sinX * sinZ};
            const Vec3 r2{-sinZ, cosX * cosZ, sinX * cosZ};
            const Vec3 r3{0.0f, -sinX, cosX};
            for (int v = 0; v < 4; ++v) {
                const float a = corners[v][0], b = corners[v][1], e = -d;
                out[v] = Vec3{c.x + a * r1.x + b * r2.x + e * r3.x, c.y + a * r1.y + b * r2.y + e * r3.y,
                              c.z + a * r1.z + b * r2.z + e * r3.z};
            }
            normal = r3;
        } else {
            // r1, r2 and r3 are where the quad's x, y and z axes end up. Order 8 turns about y,
            // then z, then x; order 9 about x, y, z with the angles negated; any other value about
            // z, then x, then y.
            Vec3 r1, r2, r3;
            if (p->rotationOrder == 8) {
                r1 = Vec3{cosY * cosZ, sinX * sinY + cosX * cosY * sinZ, sinX * cosY * sinZ - cosX * sinY};
                r2 = Vec3{-sinZ, cosX * cosZ, sinX * cosZ};
                r3 = Vec3{sinY * cosZ, cosX * sinY * sinZ - sinX * cosY, cosX * cosY + sinX * sinY * sinZ};
            } else if (p->rotationOrder == 9) {
                r1 = Vec3{cosY * cosZ, -cosY * sinZ, sinY};
                r2 = Vec3{cosX * sinZ + sinX * sinY * cosZ, cosX * cosZ - sinX * sinY * sinZ, -sinX * cosY};
                r3 = Vec3{sinX * sinZ - cosX * sinY * cosZ, sinX * cosZ + cosX * sinY * sinZ, cosX * cosY};
            } else {
                r1 = Vec3{sinX * sinY * sinZ + cosY * cosZ, cosX * sinZ, sinX * cosY * sinZ - sinY * cosZ};
                r2 = Vec3{sinX * sinY * cosZ - cosY * sinZ, cosX * cosZ, sinY * sinZ + sinX * cosY * cosZ};
                r3 = Vec3{cosX * sinY, -sinX, cosX * cosY};
            }
            for (int v = 0; v < 4; ++v) {
                const float a = corners[v][0], b = corners[v][1], e = -d;
                // The turn happens in the system's own space before mv is applied, so oriented
                // quads follow the system's world rotation and scale.
                const float lx = p->x + a * r1.x + b * r2.x + e * r3.x;
                const float ly = p->y + a * r1.y + b * r2.y + e * r3.y;
                const float lz = p->z + a * r1.z + b * r2.z + e * r3.z;
                out[v] = transform(mv, lx, ly, lz);
            }
            normal = rotateDirection(mv, r3.x, r3.y, r3.z);
            const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            // Scale in mv changes the normal's length, hence the division; a zero length leaves
            // the vector alone instead of dividing by zero.
            if (length > 0.0f)
                normal = Vec3{normal.x / length, normal.y / length, normal.z / length};
        }
        if (positions != nullptr) {
            float* o = positions + static_cast<size_t>(q) * 12;
            for (int v = 0; v < 4; ++v) {
                o[v * 3] = out[v].x;
                o[v * 3 + 1] = out[v].y;
                o[v * 3 + 2] = out[v].z;
            }
        }
        if (normals != nullptr) {
            // Four bytes per corner: three for the normal and a zero that keeps each corner
            // aligned to 4.
            int8_t* o = normals + static_cast<size_t>(q) * 16;
            const int8_t n[4] = {p->billboardMode == 2 ? int8_t(0) : normalByte(normal.x),
                                 p->billboardMode == 2 ? int8_t(0) : normalByte(normal.y),
                                 p->billboardMode == 2 ? int8_t(127) : normalByte(normal.z), 0};
            for (int v = 0; v < 4; ++v)
                std::memcpy(o + v * 4, n, 4);
        }
        if (colors != nullptr) {
            uint8_t* o = colors + static_cast<size_t>(q) * 16;
            // Clamped before the cast, as alphaMultiplier may push the product past 255 and
            // converting an out-of-range float to a byte is undefined.
            const float a = std::clamp(alphaFactor * 255.0f * p->alpha, 0.0f, 255.0f);
            // Dividing by 256 keeps the product within a byte; two full channels give 255 * 255 /
            // 256 = 254.
            const uint8_t rgba[4] = {static_cast<uint8_t>(nodeRed * p->red / 256),
                                     static_cast<uint8_t>(nodeGreen * p->green / 256),
                                     static_cast<uint8_t>(nodeBlue * p->blue / 256), static_cast<uint8_t>(a)};
            for (int v = 0; v < 4; ++v)
                std::memcpy(o + v * 4, rgba, 4);
        }
        if (uvs != nullptr) {
            float* o = uvs + static_cast<size_t>(q) * 8;
            if (entries == 0) {
                std::fill(o, o + 8, 0.0f);
            } else {
                // A frame past the table reads its last entry, never beyond it.
                const int32_t f = std::clamp(p->frame, 0, entries - 1);
                const float* e = frameTable.data() + static_cast<size_t>(f) * 4;
                // Follows the corner order top left, bottom left, bottom right, top right, so the
                // high v lands on the top edge.
                const float quad[8] = {e[0], e[3], e[0], e[1], e[2], e[1], e[2], e[3]};
                std::copy(quad, quad + 8, o);
            }
        }
    });
    return quads;
}

// ---- submission and drawing --------------------------------------------------------------------

void ParticleSystem::render()
{
    breakBatchForDrawOrder(this, mainRenderData);
    lastRenderedFrame = frameCounter;
    prepareRenderData(mainRenderData);
    submitRenderData(mainRenderData);
}

void ParticleSystem::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    data->selectRenderQueue(this, getLayer());
    RenderState& state = data->renderState;
    // Lights are chosen here only while the state uses shader controller 0, and for the system's
    // origin, taken from the translation column of world.
    const bool standard = state.getController() != nullptr && state.getController() == getShaderController(0);
    if (state.hasFeature(RenderState::kFeatureLighting) && standard)
        selectLights(Vec3{world.m[12], world.m[13], world.m[14]}, 0.0f, false, true, data);
    state.getShaderProgram();
}

void ParticleSystem::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // This mode draws from the list and not from the last cull, so the count must be set before
    // the sizes below are derived from it.
    if (getCullingMode() == 1)
        countForDirectMode();
    if (TextureData* texture = getTexture(); texture != nullptr && texture->glIds.textureId != 0)
        texture->setClampToEdge();
    // Any number of quads can use the start of the shared list, so only the triangle count changes
    // between submissions.
    data->getIndexBuffer()->setTriangles(false, sharedIndexList().data(), 0, 0, 2 * visibleCount,
                                         GL_UNSIGNED_SHORT);
    data->vertexCount = 4 * visibleCount;
    if (data->renderState.hasDrawFlag(RenderState::kDrawTranslucent)) {
        computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
        data->sortDepth = getSortDepth();
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
}

void ParticleSystem::drawRenderData(RenderData* data)
{
    if (data == nullptr || visibleCount == 0 || graphics == nullptr)
        return;
    Shader* program = graphics->getCurrentProgram();
    if (program == nullptr)
        return;
    beforeDrawRenderData(data);
    uint32_t buffer = 0;
    // On demand, the buffer from the last draw is reused unless the vertices are stale or the quad
    // count no longer matches its layout.
    if (!onDemand || verticesStale || layout.quads != visibleCount) {
        const int32_t bytes = visibleCount * program->getBytesPerVertex() * 4;
        void* mapped = nullptr;
        // The usage hint follows the mode: on-demand vertices are drawn repeatedly, the others are
        // rewritten for each draw.
        buffer = data->mapNextDynamicBuffer(bytes, onDemand ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW, &mapped);
        // This draw is skipped when mapping fails; verticesStale and layout stay as they were, so
        // the next draw tries to fill a buffer again.
        if (mapped == nullptr) {
            if (buffer != 0)
                data->unmapDynamicBuffer();
            return;
        }
        auto* base = static_cast<uint8_t*>(mapped);
        // Streams lie one after another, positions first at 48 bytes a quad. For 10 quads with all
        // attributes, UVs start at 480, colours at 800 and normals at 960, ending at 1120.
        int32_t offset = visibleCount * 48;
        // The tests for offsets >= 0 below count on a new layout marking its streams as absent.
        layout = StreamLayout{};
        layout.quads = visibleCount;
        if (program->usesAttribute(Shader::kAttributeTextureCoordDiffuse)) {
            layout.uv = offset;
            offset += visibleCount * 32;
        }
        if (program->usesAttribute(Shader::kAttributeColor)) {
            layout.color = offset;
            offset += visibleCount * 16;
        }
        if (program->usesAttribute(Shader::kAttributeNormal)) {
            layout.normal = offset;
            offset += visibleCount * 16;
        }
        drawnCount = buildVertices(reinterpret_cast<float*>(base),
                                   layout.uv >= 0 ? reinterpret_cast<float*>(base + layout.uv) : nullptr,
                                   layout.color >= 0 ? base + layout.color : nullptr,
                                   layout.normal >= 0 ? reinterpret_cast<int8_t*>(base + layout.normal) : nullptr);
        // GL does not allow drawing from a buffer that is still mapped.
        data->unmapDynamicBuffer();
    } else {
        buffer = data->getDynamicBuffer();
    }
    IndexBuffer& indices = sharedGLIndices();
    if (indices.glBuffer == 0) {
        // Uploaded for maxQuads and not for this system's count, because other systems draw from
        // the same buffer.
        indices.setTriangles(false, sharedIndexList().data(), 0, 0, maxQuads * 2, GL_UNSIGNED_SHORT);
        indices.upload(true);
    }
    data->beginDirectDraw(program, 0);
    // With a buffer given, the last argument is a byte offset into it, which is why the layout
    // offsets are cast to pointers.
    data->setShaderAttributePointer(Shader::kAttributePosition, buffer, GL_FLOAT, 3, false, 12, nullptr);
    if (layout.uv >= 0)
        data->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, buffer, GL_FLOAT, 2, false, 8,
                                        reinterpret_cast<const void*>(static_cast<uintptr_t>(layout.uv)));
    if (layout.color >= 0)
        data->setShaderAttributePointer(Shader::kAttributeColor, buffer, GL_UNSIGNED_BYTE, 4, true, 4,
                                        reinterpret_cast<const void*>(static_cast<uintptr_t>(layout.color)));
    if (layout.normal >= 0)
        data->setShaderAttributePointer(Shader::kAttributeNormal, buffer, GL_BYTE, 3, true, 4,
                                        reinterpret_cast<const void*>(static_cast<uintptr_t>(layout.normal)));
    // Only the quads written are indexed; slots beyond drawnCount hold no vertices from this
    // build.
    graphics->drawElements(data, GL_TRIANGLES, 6 * drawnCount, GL_UNSIGNED_SHORT,
                           static_cast<int>(indices.glBuffer), nullptr, 4 * visibleCount);
    data->endDirectDraw();
    verticesStale = false;
}

// Writes the quads into the queue's shared batch buffers instead of a buffer of the system's own.
// An empty result means nothing was written and no cursor moved.
BatchedGeometry ParticleSystem::drawTriangles(RenderQueue* queue, RenderData*)
{
    BatchedGeometry wrote;
    BatchCursors* cursors = queue != nullptr ? queue->getBatchCursors() : nullptr;
    Shader* program = graphics != nullptr ? graphics->getCurrentProgram() : nullptr;
    if (cursors == nullptr || program == nullptr || visibleCount == 0)
        return wrote;
    const int32_t n = 4 * visibleCount;
    // Six 16-bit indices make 12 bytes per quad. The checks use visibleCount, the most that
    // buildVertices can write.
    const size_t indexBytes = static_cast<size_t>(visibleCount) * 12;
    if (cursors->vertexBase + n > cursors->vertexCapacity || cursors->indices == nullptr ||
        (cursors->indexEnd != nullptr && cursors->indices + indexBytes > cursors->indexEnd))
        return wrote;
    // Attributes the program does not use come out as null, which makes buildVertices skip them.
    auto stream = [&](int id) { return program->usesAttribute(id) ? cursors->vertices[id] : nullptr; };
    const int32_t quads = buildVertices(reinterpret_cast<float*>(stream(Shader::kAttributePosition)),
                                        reinterpret_cast<float*>(stream(Shader::kAttributeTextureCoordDiffuse)),
                                        stream(Shader::kAttributeColor),
                                        reinterpret_cast<int8_t*>(stream(Shader::kAttributeNormal)));
    // Attributes the particles do not fill are zeroed, as every batched item's are.
    for (int id = 0; id < BatchCursors::kAttributeIds; ++id) {
        // A reference, so that advancing dest moves the queue's own cursor for the next item.
        uint8_t*& dest = cursors->vertices[id];
        const int bytes = Shader::attributeBytesPerVertex(id);
        if (dest == nullptr || bytes == 0 || !program->usesAttribute(id))
            continue;
        if (id != Shader::kAttributePosition && id != Shader::kAttributeTextureCoordDiffuse &&
            id != Shader::kAttributeColor && id != Shader::kAttributeNormal)
            std::memset(dest, 0, static_cast<size_t>(n) * static_cast<size_t>(bytes));
        // Every used stream advances by all n vertices, even when fewer quads were written, so the
        // streams stay aligned with each other and with wrote.vertices.
        dest += static_cast<size_t>(n) * static_cast<size_t>(bytes);
    }
    // The shared indices start at 0 and are shifted to this item's place in the batch: with
    // vertexBase 100 the first quad becomes 100, 101, 102, 103, 100, 102.
    offsetShortArray(reinterpret_cast<const int16_t*>(sharedIndexList().data()),
                     reinterpret_cast<int16_t*>(cursors->indices), cursors->vertexBase, quads * 6);
    cursors->indices += static_cast<size_t>(quads) * 12;
    wrote.vertices = n;
    wrote.triangles = 2 * quads;
    drawnCount = quads;
    return wrote;
}
