/*
 * Draws buckets of render queues either straight into the frame's target or first into the buffer
 * of an operation, and keeps the linked list of passes. For each pass, prepare must run first,
 * because renderOffscreen and render both read the content flag it sets. renderOffscreen fills the
 * first operation's buffer and runs the chain over it; render then lets the last operation finish
 * into the target, or draws the queues there itself when no operation exists. The shadow variant
 * reuses this path but stays offscreen and picks its own viewports and matrices.
 */
#include "velmar/engine/graphics/RenderPass.h"

#include <algorithm>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/LinkedNodes.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderPassOpBloom.h"
#include "velmar/engine/graphics/RenderPassOpMSAA.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

RenderPassList renderPassList;
RenderPass* mainRenderPass = nullptr;

namespace {

// Null links alone prove nothing, since the sole operation of a chain has none either; the pass
// pointer, set when an operation is added, settles that case.
bool isUnlinkedOp(const RenderPassOp* op)
{
    return op != nullptr && op->getRenderPass() == nullptr && op->previous == nullptr && op->next == nullptr;
}

}  // namespace

// ---- the pass list -------------------------------------------------------------------------

bool RenderPassList::contains(const RenderPass* pass) const
{
    // A pass alone in the list has no neighbours, so it is recognised only by being head or tail.
    return pass != nullptr && (pass->next != nullptr || pass->previous != nullptr || tail == pass || head == pass);
}

void RenderPassList::append(RenderPass* pass)
{
    // A linked pass either has a follower or is the tail, so these two tests are enough to turn
    // away a duplicate.
    if (pass == nullptr || pass->next != nullptr || tail == pass)
        return;
    linkAtEnd(pass, head, tail);
    ++count;
}

RenderPass* RenderPassList::remove(RenderPass* pass)
{
    if (!contains(pass))
        return nullptr;
    // Taken before the unlink, so the answer does not depend on what unlinkNode leaves in the
    // links.
    RenderPass* following = pass->next;
    unlinkNode(pass, head, tail);
    --count;
    return following;
}

void RenderPassList::insertBefore(RenderPass* position, RenderPass* pass)
{
    if (pass == nullptr || contains(pass))
        return;
    // append counts the pass itself, hence the return before the increment below.
    if (position == nullptr || !contains(position)) {
        append(pass);
        return;
    }
    // position->previous must be read for both links before it is overwritten. Inserting B before
    // C in A, C sets B's links to A and C, then A's next to B, and last C's previous to B.
    pass->next = position;
    pass->previous = position->previous;
    if (position->previous != nullptr)
        position->previous->next = pass;
    else
        head = pass;
    position->previous = pass;
    ++count;
}

// ---- RenderPass ------------------------------------------------------------------------------

RenderPass::RenderPass(bool clearColour, bool clearDepth)
    : clearColorFlag(clearColour ? 1 : 0), clearDepthFlag(clearDepth ? 1 : 0), frameStamp(kNeverFrame)
{
}

RenderPass::~RenderPass()
{
    if (renderPassList.contains(this))
        renderPassList.remove(this);
    if (mainRenderPass == this)
        mainRenderPass = nullptr;
    // removeOp moves firstOp on, which ends the loop, and clears the operation's pass, so its
    // destructor does not call back into this half-destroyed object.
    while (firstOp != nullptr) {
        RenderPassOp* op = firstOp;
        removeOp(op);
        // One queued for a later flush is deleted there.
        if (!op->queuedForDeletion)
            delete op;
    }
}

void RenderPass::getFogOrBackgroundColor(float rgba[4])
{
    if (graphics != nullptr && graphics->getRenderFlags()->fogOn != 0 && layer3D != nullptr) {
        rgba[0] = graphics->fogColor.x;
        rgba[1] = graphics->fogColor.y;
        rgba[2] = graphics->fogColor.z;
        rgba[3] = graphics->fogColor.w;
        return;
    }
    const float* c = graphics != nullptr ? graphics->clearColor : nullptr;
    // Without a graphics front or a clear colour the result is opaque black: 0, 0, 0, 1.
    for (int i = 0; i < 4; ++i)
        rgba[i] = c != nullptr ? c[i] : (i == 3 ? 1.0f : 0.0f);
}

FrameBuffer* RenderPass::getTargetFramebuffer()
{
    return graphics != nullptr ? graphics->getViewFramebuffer() : nullptr;
}

// Content is worked out afresh on each call, so a queue filled afterwards does not count until the
// next prepare.
void RenderPass::prepare()
{
    content = 0;
    for (const auto& bucket : buckets)
        for (const RenderQueue* queue : bucket)
            if (!queue->isEmpty())
                content = 1;
}

void RenderPass::renderOffscreen()
{
    // Without an operation there is no buffer to fill here; render draws the queues straight into
    // its target instead.
    if (content == 0 || (onScreen != 0 && opCount == 0) || firstOp == nullptr)
        return;
    FrameBuffer* target = firstOp->getTarget();
    if (target == nullptr)
        return;
    // Only the main pass falls back to the fog or background colour; another pass clears to its
    // own clearColor, which is transparent black unless set.
    if (ownClearColorFlag != 0 || this != mainRenderPass) {
        target->setClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    } else {
        float rgba[4];
        getFogOrBackgroundColor(rgba);
        target->setClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    target->bind(true);
    renderQueues(target, -1, -1);
    // Operations run from first to last, and next is read after process returns, so process must
    // not unlink its own operation.
    for (RenderPassOp* op = firstOp; op != nullptr; op = op->next)
        op->process();
}

void RenderPass::render(FrameBuffer* target)
{
    // The stamp lets a pass draw once per frame. A null target returns before the stamp is taken,
    // so a later call in the same frame can still draw.
    if (onScreen == 0 || frameStamp == frameCounter || target == nullptr)
        return;
    frameStamp = frameCounter;
    // The queues were already drawn by renderOffscreen, so only the last operation's result is
    // still to be placed. With operations but no content the code goes on below, so the target is
    // still cleared.
    if (opCount > 0 && content != 0) {
        lastOp->finish(target);
        return;
    }
    target->bind(false);
    const bool force = this == mainRenderPass;
    if (clearColorFlag != 0) {
        float rgba[4];
        getFogOrBackgroundColor(rgba);
        target->setClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        target->clear(force, true, clearDepthFlag != 0);
    } else if (clearDepthFlag != 0) {
        target->clear(force, false, true);
    }
    if (content != 0)
        renderQueues(target, -1, -1);
}

FrameBuffer* RenderPass::getExtraTarget()
{
    return nullptr;
}

void RenderPass::finishFrame() {}

std::vector<RenderQueue*>& RenderPass::bucketAt(int bucket)
{
    // Growing may move the lists, so a returned reference holds only until the next growth. A
    // negative number would turn huge in the cast; callers reject it first.
    if (static_cast<size_t>(bucket) >= buckets.size())
        buckets.resize(static_cast<size_t>(bucket) + 1);
    return buckets[static_cast<size_t>(bucket)];
}

void RenderPass::addQueue(int bucket, RenderQueue* queue)
{
    if (queue == nullptr || bucket < 0)
        return;
    bucketAt(bucket).push_back(queue);
}

void RenderPass::insertQueue(int bucket, RenderQueue* queue, int position)
{
    if (queue == nullptr || bucket < 0)
        return;
    auto& list = bucketAt(bucket);
    if (position <= 0)
        list.insert(list.begin(), queue);
    else
        list.push_back(queue);
}

// Takes out every occurrence, duplicates included. Emptied buckets stay, so the numbers of the
// later ones do not shift.
void RenderPass::removeQueue(RenderQueue* queue)
{
    for (auto& bucket : buckets)
        bucket.erase(std::remove(bucket.begin(), bucket.end(), queue), bucket.end());
}

void RenderPass::addOp(RenderPassOp* op)
{
    if (!isUnlinkedOp(op))
        return;
    linkAtEnd(op, firstOp, lastOp);
    ++opCount;
    op->setRenderPass(this);
}

void RenderPass::addOpFirst(RenderPassOp* op)
{
    if (!isUnlinkedOp(op))
        return;
    // The pass renders into the first operation's buffer, so an operation linked here receives the
    // scene before the rest of the chain.
    linkAtFront(op, firstOp, lastOp);
    ++opCount;
    op->setRenderPass(this);
}

RenderPassOpBloom* RenderPass::enableBloom()
{
    if (bloomOp == nullptr) {
        bloomOp = new RenderPassOpBloom();
        addOpFirst(bloomOp);
    }
    return bloomOp;
}

void RenderPass::discardOp(RenderPassOp* op)
{
    if (op == nullptr)
        return;
    // op is a copy of the member's pointer, so it outlives removeOp clearing bloomOp or msaaOp.
    removeOp(op);
    // Never inside a frame: the front deletes it at its next flush.
    if (graphics != nullptr)
        graphics->deleteRenderPassOpLater(op);
    else
        delete op;
}

void RenderPass::disableBloom()
{
    discardOp(bloomOp);
}

void RenderPass::enableMSAA()
{
    if (deferredLightingSwitch != 0 || msaaOp != nullptr)
        return;
    // Without a resolve the multisampled picture would never reach the target.
    if (!RenderPassOpMSAA::canResolve())
        return;
    msaaOp = new RenderPassOpMSAA();
    addOpFirst(msaaOp);
}

void RenderPass::disableMSAA()
{
    discardOp(msaaOp);
}

void RenderPass::removeOp(RenderPassOp* op)
{
    // Protects the chain of another pass, and makes a second removal do nothing because the first
    // one cleared the pass pointer.
    if (op == nullptr || op->getRenderPass() != this)
        return;
    // With the member cleared, a later enable call makes a new operation instead of answering the
    // unlinked one.
    if (op == bloomOp)
        bloomOp = nullptr;
    if (op == msaaOp)
        msaaOp = nullptr;
    unlinkNode(op, firstOp, lastOp);
    op->setRenderPass(nullptr);
    --opCount;
}

void RenderPass::renderQueue(RenderQueue* queue)
{
    if (!queue->isEmpty() && queue->clearDepthFirst && graphics->getDrawFramebuffer() != nullptr)
        graphics->getDrawFramebuffer()->clear(false, false, true);
    // Draws into the current draw framebuffer, not a given one, so the caller must bind its target
    // beforehand and make sure graphics exists.
    queue->render(graphics->getDrawFramebuffer());
}

void RenderPass::renderQueues(FrameBuffer*, int first, int count)
{
    if (graphics == nullptr)
        return;
    const int total = static_cast<int>(buckets.size());
    // The range is cut to the existing buckets. With three of them, first 1 and count -1 draw 1
    // and 2, first 0 and count 5 draw all three, and first 3 draws nothing.
    if (first < 0)
        first = 0;
    if (count < 0 || first + count > total)
        count = total - first;
    if (count <= 0)
        return;
    for (int b = first; b < first + count; ++b) {
        // A copy: a queue may leave its pass while it draws.
        const std::vector<RenderQueue*> queues = buckets[static_cast<size_t>(b)];
        for (RenderQueue* queue : queues)
            renderQueue(queue);
    }
}

// ---- shadow map ---------------------------------------------------------------------------------

RenderPassShadowMap::RenderPassShadowMap(bool clearColour, bool clearDepth) : RenderPass(clearColour, clearDepth)
{
    // Makes render return at once, leaving renderOffscreen as the only way this pass draws.
    onScreen = 0;
    const int size = graphics != nullptr ? graphics->shadowMapSize : 1024;
    textureOp = new RenderPassOpTexture(size, size, 0);
    // No colour is kept: the result is a depth texture with comparison switched on. These settings
    // take effect because the attachments are made only when the target is first asked for.
    textureOp->colorAttachmentCount = 0;
    textureOp->depthMode = RenderPassOpTexture::kDepthTexture;
    textureOp->compare = true;
    addOp(textureOp);
}

void RenderPassShadowMap::prepare()
{
    RenderPass::prepare();
    // Reset first, so that without casters or a graphics front renderQueues finds no light and
    // draws nothing.
    shadowLight = nullptr;
    if (content == 0 || graphics == nullptr)
        return;
    Camera* camera = layer3D != nullptr ? layer3D->getCamera() : nullptr;
    for (int i = 0; i < IGraphics::kShadowMapQueueCount; ++i)
        if (RenderQueue* queue = graphics->getShadowMapQueue(i))
            queue->camera = camera;
    // The cascades' matrices come with the light's shadow data.
    shadowLight = Light::findShadowLight();
}

void RenderPassShadowMap::renderQueues(FrameBuffer*, int, int)
{
    if (shadowLight == nullptr || graphics == nullptr || buckets.empty())
        return;
    const bool cascaded = graphics->cascadedShadowMaps != 0;
    if (!cascaded)
        graphics->useLightMatrices(graphics->cascadeMatrices[0]);
    const int half = static_cast<int>(static_cast<float>(graphics->shadowMapSize) * 0.5f);
    static const int kQuadrants[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Only bucket 0 is drawn, whatever range is asked for, and its order matters: queue i is
    // paired with cascade matrix i.
    const std::vector<RenderQueue*> queues = buckets[0];
    for (size_t i = 0; i < queues.size(); ++i) {
        if (cascaded && i < 4) {
            // With a map size of 2048, half is 1024, so queue 2 gets the 1024 by 1024 square
            // starting at 1024, 1024.
            graphicsDriver->setViewport(kQuadrants[i][0] * half, kQuadrants[i][1] * half, half, half);
            graphics->useLightMatrices(graphics->cascadeMatrices[i]);
        }
        renderQueue(queues[i]);
    }
    // Otherwise the last light matrices would stay in use for later draws.
    graphics->useScreenSpaceMatrices();
}
