/*
 * Manages GL frame buffers together with their colour, depth and stencil storage, which may be
 * owned or borrowed from another frame buffer. The usual order is setSize, createFramebuffer,
 * attachColor and createDepthStencilAttachments, then bind to draw. Each attach call records a
 * recipe, from which restoreGL rebuilds the storage after releaseGL dropped it. All instances sit
 * in one linked list, so that a frame buffer about to free a texture can make the others that show
 * it let go first.
 */
#include "velmar/engine/graphics/RenderTarget.h"

#include <cmath>
#include <cstdlib>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/TextureNames.h"

namespace {

// Ends of the list that runs through the instances' own previous and next pointers.
FrameBuffer* listHeadPointer = nullptr;
FrameBuffer* listTailPointer = nullptr;
int listSize = 0;

constexpr int32_t kReleaseGLEvent = 23;
constexpr int32_t kRestoreGLEvent = 24;

// kBorrowed is a marker for storage that belongs to the display and not a GL name, so it must
// never reach a GL call or a comparison of names.
bool ownedRenderbuffer(uint32_t name)
{
    return name != 0 && name != FrameBuffer::kBorrowed;
}

// Sets the name to 0 in every case, so a second call has no effect; the marker is dropped without
// a GL call.
void deleteRenderbuffer(uint32_t& name)
{
    if (ownedRenderbuffer(name)) {
        GLuint n = name;
        gl.deleteRenderbuffers(1, &n);
    }
    name = 0;
}

// Binds a framebuffer for reading and drawing, and the earlier ones again when it goes.
class BoundForEditing {
public:
    // Attachment calls act on the bound frame buffer, so releasing storage has to bind it for a
    // moment. It uses graphics unchecked; the callers test it first.
    explicit BoundForEditing(FrameBuffer* target)
        : oldRead(graphics->getReadFramebuffer()), oldDraw(graphics->getDrawFramebuffer())
    {
        graphics->bindReadFramebuffer(target);
        graphics->bindDrawFramebuffer(target);
    }
    ~BoundForEditing()
    {
        // With no earlier frame buffer there is nothing to go back to, and the edited one stays
        // bound.
        if (oldRead != nullptr)
            graphics->bindReadFramebuffer(oldRead);
        if (oldDraw != nullptr)
            graphics->bindDrawFramebuffer(oldDraw);
    }
    BoundForEditing(const BoundForEditing&) = delete;
    BoundForEditing& operator=(const BoundForEditing&) = delete;

private:
    FrameBuffer* oldRead;
    FrameBuffer* oldDraw;
};

}  // namespace

// Makes the GL object at once, while the other constructor takes a name as given.
FrameBuffer::FrameBuffer()
{
    joinList();
    listen();
    createFramebuffer();
}

// A name passed in is not freed here, because only createFramebuffer sets ownsGLName. With 0 there
// is no GL object until createFramebuffer is called.
FrameBuffer::FrameBuffer(uint32_t wrappedName) : glName(wrappedName)
{
    joinList();
    listen();
}

// Leaves the list and the events first, so neither can reach a half-destroyed object. Attachments
// go before the GL name, as releaseAttachments returns at once when the name is 0.
FrameBuffer::~FrameBuffer()
{
    leaveList();
    removeGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &FrameBuffer::releaseGL));
    removeGlobalEventListener(kRestoreGLEvent, FunctorWrapper(this, &FrameBuffer::restoreGL));
    releaseAttachments(false);
    deleteFramebuffer();
    for (TextureIds& ids : colorTextures)
        destroyTextureIds(&ids);
    destroyTextureIds(&depthTexture);
    if (graphics != nullptr)
        graphics->forgetFramebuffer(this);
}

FrameBuffer* FrameBuffer::listHead()
{
    return listHeadPointer;
}

int FrameBuffer::listCount()
{
    return listSize;
}

// Appends at the tail, so the list keeps the order of construction.
void FrameBuffer::joinList()
{
    previous = listTailPointer;
    next = nullptr;
    if (listTailPointer != nullptr)
        listTailPointer->next = this;
    else
        listHeadPointer = this;
    listTailPointer = this;
    ++listSize;
}

// Each neighbour, or the list end where there is none, is joined to the other side. Both links are
// cleared afterwards.
void FrameBuffer::leaveList()
{
    if (previous != nullptr)
        previous->next = next;
    else if (listHeadPointer == this)
        listHeadPointer = next;
    if (next != nullptr)
        next->previous = previous;
    else if (listTailPointer == this)
        listTailPointer = previous;
    previous = next = nullptr;
    --listSize;
}

// The destructor removes the listeners with equal wrappers, so both places have to name the same
// methods.
void FrameBuffer::listen()
{
    addGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &FrameBuffer::releaseGL));
    addGlobalEventListener(kRestoreGLEvent, FunctorWrapper(this, &FrameBuffer::restoreGL));
}

// Does nothing when a name exists, so callers may repeat it before attaching.
void FrameBuffer::createFramebuffer()
{
    if (glName != 0)
        return;
    lockGraphics();
    GLuint name = 0;
    gl.genFramebuffers(1, &name);
    unlockGraphics();
    glName = name;
    ownsGLName = true;
}

// Only records the values and resets the viewport to the full area. Existing storage keeps its old
// size, so a resize means releasing, setting the size and attaching again. A custom viewport must
// be set after this call.
void FrameBuffer::setSize(int w, int h, bool ms)
{
    width = w;
    height = h;
    multisample = ms;
    setViewport(0, 0, w, h);
}

// A viewport that differs in size from the buffer makes clear paint the rest black.
void FrameBuffer::setViewport(int x, int y, int w, int h)
{
    viewportX = x;
    viewportY = y;
    viewportWidth = w;
    viewportHeight = h;
}

void FrameBuffer::resetScissor()
{
    if (graphicsDriver != nullptr)
        graphicsDriver->setScissor(viewportX, viewportY, viewportWidth, viewportHeight);
}

// Looks at position 0 only. The kBorrowed marker counts as present, so a display-backed frame
// buffer qualifies.
bool FrameBuffer::hasColorAttachment0() const
{
    return colorTextures[0].textureId != 0 || colorRenderbuffers[0] != 0;
}

bool FrameBuffer::hasDepth() const
{
    // A borrowed depth texture counts by its flag alone, while an owned one must also have a name.
    return (depthIsTexture && (!ownsDepth || depthTexture.textureId != 0)) || packedRenderbuffer != 0 ||
           depthRenderbuffer != 0;
}

bool FrameBuffer::hasStencil() const
{
    return (stencilInTexture && depthTexture.textureId != 0) || packedRenderbuffer != 0 || stencilRenderbuffer != 0;
}

// The recipe is written before graphics is checked, so it exists even when nothing can be attached
// yet. Positions outside 0 to 3 are ignored, and format 0 means no attachment. The frame buffer
// stays bound for reading and drawing afterwards. Positions should be filled from 0 upwards, since
// bind enables the first attachmentCount of them.
void FrameBuffer::attachColor(int format, bool asTexture, uint32_t textureName, int position)
{
    if (position < 0 || position > 3)
        return;
    recipeColorIsTexture[position] = asTexture;
    recipeColorFormat[position] = format;
    if (format == 0 || graphics == nullptr || graphicsDriver == nullptr)
        return;
    graphics->bindReadFramebuffer(this);
    graphics->bindDrawFramebuffer(this);
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(position);
    if (asTexture) {
        // Wrapping one existing texture marks all colour textures of this frame buffer as not
        // owned, so owned and wrapped ones must not be mixed.
        if (textureName != 0)
            ownsTextures = false;
        graphicsDriver->createColorTexture(&colorTextures[position], textureName, width, height, format);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colorTextures[position].textureId, 0);
    } else {
        colorRenderbuffers[position] = graphicsDriver->createColorRenderbuffer(width, height, format, multisample,
                                                                               displayBacked && position == 0);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, colorRenderbuffers[position]);
    }
    ++attachmentCount;
}

// Chooses by texture or renderbuffer and by packed support. Packed storage brings depth and
// stencil together, whichever of them was asked for. A texture without depth is a programming
// error and aborts.
void FrameBuffer::createDepthStencilAttachments(bool wantDepth, bool wantStencil, bool asTexture)
{
    if (asTexture && !wantDepth) {
        logError("RenderTarget", "createDepthStencilAttachments", 443, "if creating texture, hasDepth must be true");
        std::abort();
    }
    // Kept for restoreGL, which calls this again with the same three values.
    recipeHasDepth = wantDepth;
    recipeHasStencil = wantStencil;
    recipeDepthAsTexture = asTexture;
    if (graphics == nullptr || graphicsDriver == nullptr)
        return;
    graphics->bindReadFramebuffer(this);
    graphics->bindDrawFramebuffer(this);
    const bool packed = graphics->supportsPackedDepthStencil != 0;
    if (asTexture && packed) {
        graphicsDriver->createDepthStencilTexture(&depthTexture, width, height);
        attachDepthStencil(depthTexture.textureId, depthTexture.textureId, true, true, true);
    } else if (asTexture) {
        graphicsDriver->createDepthTexture(&depthTexture, width, height);
        attachDepthStencil(depthTexture.textureId, 0, false, true, true);
    } else if (packed) {
        packedRenderbuffer = graphicsDriver->createDepthStencilRenderbuffer(width, height, multisample);
        depthIsTexture = false;
        stencilInTexture = false;
        ownsDepth = true;
        // One packed renderbuffer serves both attachment points.
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, packedRenderbuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packedRenderbuffer);
    } else {
        const uint32_t depthName = wantDepth ? graphicsDriver->createDepthRenderbuffer(width, height) : 0;
        attachDepthStencil(depthName, 0, false, false, true);
    }
}

// Attaches storage that already exists to the frame buffer currently bound, so the caller binds
// first. With owned false, a later release only detaches and forgets the names. No recipe is
// written here, so depth borrowed through a direct call is not rebuilt by restoreGL.
void FrameBuffer::attachDepthStencil(uint32_t depthName, uint32_t stencilName, bool packed, bool asTexture,
                                     bool owned)
{
    depthIsTexture = asTexture;
    stencilInTexture = false;
    ownsDepth = owned;
    if (packed && asTexture) {
        depthTexture.textureId = depthName;
        // GL 3.0 has a single point for depth and stencil; with 2.0 the texture is attached to
        // each point in turn.
        if (glContextVersion >= 30) {
            gl.framebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthName, 0);
        } else {
            gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthName, 0);
            gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, stencilName, 0);
        }
        stencilInTexture = true;
    } else if (packed) {
        packedRenderbuffer = depthName;
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthName);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthName);
    } else {
        // A zero name leaves its attachment point untouched.
        if (depthName != 0) {
            if (asTexture) {
                depthTexture.textureId = depthName;
                gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthName, 0);
            } else {
                depthRenderbuffer = depthName;
                gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthName);
            }
        }
        if (stencilName != 0) {
            stencilRenderbuffer = stencilName;
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
        }
    }
}

// Without force the clear is skipped when the flags say that the requested parts are still clean.
// Only parts that exist enter the mask. The frame buffer is left bound.
void FrameBuffer::clear(bool force, bool colour, bool depthAndStencil)
{
    if (!colour && !depthAndStencil)
        return;
    if (!force) {
        const bool colourDone = !colour || colorCleared;
        const bool depthDone = !depthAndStencil || (depthCleared && stencilCleared);
        if (colourDone && depthDone)
            return;
    }
    if (graphics == nullptr || graphicsDriver == nullptr)
        return;
    depthCleared = stencilCleared = colorCleared = true;
    GLbitfield mask = 0;
    if (colour && hasColorAttachment0()) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the write masks, so each part's mask is opened before clearing; the
        // scissor test is turned off below for the same reason.
        graphicsDriver->enableColorWrite();
    }
    if (depthAndStencil && hasDepth()) {
        mask |= GL_DEPTH_BUFFER_BIT;
        graphicsDriver->enableDepthWrite();
    }
    if (depthAndStencil && hasStencil()) {
        mask |= GL_STENCIL_BUFFER_BIT;
        graphicsDriver->setStencilMask(0xFFFFFFFFu);
        stencilMask = nullptr;
    }
    graphics->bindReadFramebuffer(this);
    graphics->bindDrawFramebuffer(this);
    graphicsDriver->disableScissorTest();
    // With a 1920 by 1080 buffer and a viewport of 1440 by 1080 at x 240, the first clear blackens
    // the full 1920 columns and the second fills only the 1440 inside the scissor box with the
    // clear colour.
    if (viewportWidth != width || viewportHeight != height) {
        // Outside the viewport the target is letterboxed black.
        graphicsDriver->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        if (mask != 0)
            gl.clear(mask);
        // The scissor test stays on afterwards with the viewport's box.
        graphicsDriver->enableScissorTest();
        graphicsDriver->setScissor(viewportX, viewportY, viewportWidth, viewportHeight);
        // Depth and stencil were already cleared over the whole area, so only colour needs the
        // second clear.
        if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
            graphicsDriver->setClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
            gl.clear(GL_COLOR_BUFFER_BIT);
        }
    } else {
        graphicsDriver->setClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        if (mask != 0)
            gl.clear(mask);
    }
}

// A new colour makes the cleared state stale, but a change of up to 0.001 per channel does not
// count: 0.5 to 0.502 asks for a new clear, 0.5 to 0.5005 does not. The values are stored either
// way.
void FrameBuffer::setClearColor(float r, float g, float b, float a)
{
    const bool close = std::fabs(r - clearColor[0]) <= 0.001f && std::fabs(g - clearColor[1]) <= 0.001f &&
                       std::fabs(b - clearColor[2]) <= 0.001f && std::fabs(a - clearColor[3]) <= 0.001f;
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
    if (!close)
        colorCleared = false;
}

// Makes this the target for drawing and reading, with its viewport and pixel sizes. The depth test
// is switched off when there is no depth, but it is not switched on otherwise; that is left to the
// drawing code.
void FrameBuffer::bind(bool clearAll)
{
    if (graphics == nullptr || graphicsDriver == nullptr)
        return;
    if (!hasDepth())
        graphicsDriver->disableDepthTest();
    graphics->bindReadFramebuffer(this);
    graphics->bindDrawFramebuffer(this);
    // Name 0 is the window's frame buffer, for which GL does not accept colour attachment names as
    // draw buffers.
    if (glContextVersion >= 30 && glName != 0) {
        GLenum buffers[4];
        // Held between 1 and 4 to fit the array, so a frame buffer with no counted attachment
        // still selects position 0.
        const int count = attachmentCount < 1 ? 1 : (attachmentCount > 4 ? 4 : attachmentCount);
        for (int i = 0; i < count; ++i)
            buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        gl.drawBuffers(count, buffers);
    }
    graphicsDriver->setViewport(viewportX, viewportY, viewportWidth, viewportHeight);
    if (clearAll)
        clear(true, true, true);
    // Skipped for an empty size to avoid dividing by zero. A 200 by 100 buffer gives 0.005 and
    // 0.01, and half of each for the half-pixel step.
    if (width > 0 && height > 0) {
        graphics->pixelDims = Vec2{1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
        graphics->halfPixelDims = Vec2{0.5f / static_cast<float>(width), 0.5f / static_cast<float>(height)};
    }
}

// Compares each position with each position of the other, since a shared texture may sit at
// different ones. Zero means no texture and never matches.
bool FrameBuffer::sharesColorTextureWith(const FrameBuffer& other) const
{
    for (const TextureIds& mine : colorTextures) {
        if (mine.textureId == 0)
            continue;
        for (const TextureIds& theirs : other.colorTextures) {
            if (theirs.textureId == mine.textureId)
                return true;
        }
    }
    return false;
}

bool FrameBuffer::sharesDepthWith(const FrameBuffer& other) const
{
    // The kBorrowed marker is left out; otherwise any two display-backed frame buffers would seem
    // to share storage.
    auto same = [](uint32_t a, uint32_t b) { return ownedRenderbuffer(a) && a == b; };
    return (depthTexture.textureId != 0 && depthTexture.textureId == other.depthTexture.textureId) ||
           same(depthRenderbuffer, other.depthRenderbuffer) || same(stencilRenderbuffer, other.stencilRenderbuffer) ||
           same(packedRenderbuffer, other.packedRenderbuffer);
}

// Frees or detaches all storage but keeps the GL frame buffer itself. Keeping the recipe is for a
// GL release that restoreGL will undo; without it the frame buffer forgets its layout. Nothing at
// all happens when the name is 0, not even to the recipe, so it must run before deleteFramebuffer.
void FrameBuffer::releaseAttachments(bool keepRecipe)
{
    if (glName == 0)
        return;
    if (!keepRecipe) {
        recipeHasDepth = recipeHasStencil = recipeDepthAsTexture = false;
        for (int i = 0; i < 4; ++i) {
            recipeColorIsTexture[i] = false;
            // A negative format marks an empty position, which restoreGL skips.
            recipeColorFormat[i] = -1;
        }
        needsRestore = false;
    }
    bool anyColour = false;
    for (int i = 0; i < 4; ++i)
        anyColour = anyColour || colorTextures[i].textureId != 0 || colorRenderbuffers[i] != 0;
    const bool anyDepth = depthTexture.textureId != 0 || depthRenderbuffer != 0 || stencilRenderbuffer != 0 ||
                          packedRenderbuffer != 0;
    if (!anyColour && !anyDepth)
        return;

    // Others that show this one's storage let go of it before it is deleted.
    for (FrameBuffer* other = listHeadPointer; other != nullptr; other = other->next) {
        if (other == this)
            continue;
        // Only an owner makes the others let go. A borrower merely detaches, and the storage lives
        // on for the rest.
        if (ownsTextures && hasColorAttachment0() && sharesColorTextureWith(*other))
            other->releaseColorAttachments();
        if (ownsDepth && sharesDepthWith(*other))
            other->releaseDepthStencilAttachments();
    }
    releaseColorAttachments();
    releaseDepthStencilAttachments();
}

// Empties all four positions of this frame buffer alone; releaseAttachments also uses it on the
// others that share a texture. The earlier bindings return when it ends.
void FrameBuffer::releaseColorAttachments()
{
    if (glName == 0 || graphics == nullptr)
        return;
    const BoundForEditing bound(this);
    for (int i = 0; i < 4; ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (colorTextures[i].textureId != 0) {
            // Reported before the name is freed, because GL may give the same name to a later
            // texture.
            if (graphicsDriver != nullptr)
                graphicsDriver->forgetTexture(colorTextures[i].textureId);
            gl.framebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            if (ownsTextures)
                releaseTextureIds(&colorTextures[i]);
            else
                colorTextures[i].textureId = 0;
        }
        if (ownedRenderbuffer(colorRenderbuffers[i])) {
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
            if (displayBacked && i == 0) {
                // The drawable's storage call comes after binding this renderbuffer and before
                // deleting it.
                graphics->bindRenderbuffer(colorRenderbuffers[i]);
                callDrawableStorage(false);
            }
            deleteRenderbuffer(colorRenderbuffers[i]);
        }
    }
    attachmentCount = 0;
}

// Detaches first and then frees what is owned. Packed storage sits on both points, which is why it
// appears in both tests below.
void FrameBuffer::releaseDepthStencilAttachments()
{
    if (glName == 0 || graphics == nullptr)
        return;
    const BoundForEditing bound(this);
    if (depthTexture.textureId != 0) {
        if (graphicsDriver != nullptr)
            graphicsDriver->forgetTexture(depthTexture.textureId);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (ownsDepth)
            releaseTextureIds(&depthTexture);
        else
            depthTexture.textureId = 0;
    }
    if (ownedRenderbuffer(packedRenderbuffer) || ownedRenderbuffer(depthRenderbuffer))
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (ownedRenderbuffer(packedRenderbuffer) || ownedRenderbuffer(stencilRenderbuffer))
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // Deleting also resets a kBorrowed marker to 0, whereas the branch for storage that is not
    // owned leaves the marker in place.
    if (ownsDepth) {
        deleteRenderbuffer(packedRenderbuffer);
        deleteRenderbuffer(depthRenderbuffer);
        deleteRenderbuffer(stencilRenderbuffer);
    } else {
        // Borrowed storage is only forgotten.
        if (ownedRenderbuffer(packedRenderbuffer))
            packedRenderbuffer = 0;
        if (ownedRenderbuffer(depthRenderbuffer))
            depthRenderbuffer = 0;
        if (ownedRenderbuffer(stencilRenderbuffer))
            stencilRenderbuffer = 0;
    }
    depthIsTexture = false;
    stencilInTexture = false;
}

// If this frame buffer is still bound, the default one takes its place first, so graphics does not
// keep pointing at a deleted object. The default itself is not swapped out. A name that is not
// owned is neither deleted nor reset.
void FrameBuffer::deleteFramebuffer()
{
    if (graphics != nullptr) {
        FrameBuffer* fallback = graphics->getDefaultFramebuffer();
        if (fallback != this) {
            if (graphics->getDrawFramebuffer() == this && fallback != nullptr)
                graphics->bindDrawFramebuffer(fallback);
            if (graphics->getReadFramebuffer() == this && fallback != nullptr)
                graphics->bindReadFramebuffer(fallback);
        }
    }
    if (ownsGLName && glName != 0) {
        GLuint name = glName;
        gl.deleteFramebuffers(1, &name);
    }
    if (ownsGLName)
        glName = 0;
    ownsGLName = false;
}

// With name 0 the storage belongs to the display, so the markers make the has-checks answer true
// and clear covers these parts. With a real name the flag only affects how position 0 is created
// and released.
void FrameBuffer::setDisplayBacked()
{
    displayBacked = true;
    if (glName == 0) {
        for (uint32_t& name : colorRenderbuffers)
            name = kBorrowed;
        stencilRenderbuffer = kBorrowed;
        depthRenderbuffer = kBorrowed;
        packedRenderbuffer = kBorrowed;
    }
}

// GL checks whichever frame buffer is bound, so this one has to be bound first.
bool FrameBuffer::isComplete()
{
    return gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FrameBuffer::releaseGL(Event*)
{
    // Noted before deleteFramebuffer can set the name to 0.
    needsRestore = glName != 0;
    releaseAttachments(true);
    deleteFramebuffer();
}

// Replays the recipe at the stored size; the old image content is gone. It does nothing unless
// releaseGL ran while a name existed.
void FrameBuffer::restoreGL(Event*)
{
    if (!needsRestore)
        return;
    needsRestore = false;
    createFramebuffer();
    for (int i = 0; i < 4; ++i) {
        if (recipeColorFormat[i] < 0)
            continue;
        // The wrapped texture's old name is no longer valid, so whoever wrapped it has to attach a
        // new one, as blurByDepth does when it finds no colour attachment.
        if (recipeColorIsTexture[i] && !ownsTextures)
            continue;
        attachColor(recipeColorFormat[i], recipeColorIsTexture[i], 0, i);
    }
    if (recipeHasDepth || recipeHasStencil)
        createDepthStencilAttachments(recipeHasDepth, recipeHasStencil, recipeDepthAsTexture);
}
