/*
 * Wraps OpenGL ES 2 calls and keeps a copy of the state it sets, so that a request for a value
 * already in force costs no GL call. reset brings the copies and the context to the same values;
 * from then on the setters change both together. A state change made past this class would leave a
 * copy wrong and let a later call be skipped. The remaining methods delete and map buffers, create
 * textures and renderbuffers, and discard framebuffer contents, correcting the copies where GL
 * drops a binding by itself.
 */
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"

#include <algorithm>

#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/TextureNames.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/io/images/TextureIds.h"

namespace {

// No real vertex array has this name, so a copy holding it cannot match a request; reset uses that
// to force a bind.
constexpr uint32_t kImpossibleName = 0xFFFFFFFFu;

void setTargetParameters()
{
    // Render targets have a single level, so the minifying filter must not ask for mipmaps.
    // Clamping to the edge is also what OpenGL ES 2 demands of textures whose sides are not powers
    // of two.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void discardFramebuffer(uint32_t target, bool depthAndStencil, int colourCount, int maxColours)
{
    // Room for depth, stencil and four colours; maxColours must therefore not exceed 4.
    GLenum attachments[6];
    int count = 0;
    if (depthAndStencil) {
        attachments[count++] = GL_DEPTH_ATTACHMENT;
        attachments[count++] = GL_STENCIL_ATTACHMENT;
    }
    colourCount = std::clamp(colourCount, 0, maxColours);
    for (int i = 0; i < colourCount; ++i)
        attachments[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    if (count == 0)
        return;
    // Discarding tells the driver that the contents need not be kept, which spares tile-based GPUs
    // from writing them back to memory.
    if (gl.discardFramebufferEXT != nullptr)
        gl.discardFramebufferEXT(target, count, attachments);
}

}  // namespace

GL2ESGraphicsDriver::GL2ESGraphicsDriver()
{
    // This already talks to GL, so a context has to be current before the driver is constructed.
    reset();
}

GL2ESGraphicsDriver::~GL2ESGraphicsDriver() = default;

void GL2ESGraphicsDriver::reset()
{
    discardExtension = hasGLExtension("EXT_discard_framebuffer") ? 1 : 0;
    // Without these a 2.0 context knows no separate read and draw targets.
    const bool separate = hasGLExtension("GL_APPLE_framebuffer_multisample") ||
                          hasGLExtension("GL_EXT_framebuffer_blit") || hasGLExtension("GL_NV_framebuffer_blit") ||
                          hasGLExtension("GL_ANGLE_framebuffer_blit");
    separateTargets = separate ? 1 : 0;

    // From here on the values go to both the copy and GL without a comparison. Calling the setters
    // instead could skip the GL call, because their copies may still describe an earlier state.
    viewportX = 0;
    viewportY = 0;
    viewportWidth = 100;
    viewportHeight = 100;
    gl.viewport(0, 0, 100, 100);

    clearRed = clearGreen = clearBlue = 0.0f;
    clearAlpha = 1.0f;
    gl.clearColor(0.0f, 0.0f, 0.0f, 1.0f);

    activeTexture = 0;
    gl.activeTexture(GL_TEXTURE0);
    // Stays 0 if the query writes nothing; the maximum below then still leaves one unit, so the
    // texture lists are never empty.
    GLint units = 0;
    gl.getIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    textureUnitCount = std::max<GLint>(units, 1);

    cullingEnabled = 0;
    cullBack = 1;
    gl.disable(GL_CULL_FACE);
    gl.cullFace(GL_BACK);

    lineWidthPixels = 1;
    gl.lineWidth(1.0f);

    stencilTest = 0;
    gl.disable(GL_STENCIL_TEST);

    colorWrites = 1;
    gl.colorMask(1, 1, 1, 1);

    depthTest = 1;
    gl.enable(GL_DEPTH_TEST);
    depthFunc = GL_LESS;
    gl.depthFunc(GL_LESS);
    depthWrites = 1;
    gl.depthMask(GL_TRUE);

    blending = 0;
    blendMode = 0;
    gl.disable(GL_BLEND);
    gl.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);

    scissorTest = 1;
    gl.enable(GL_SCISSOR_TEST);

    for (int i = 0; i < 3; ++i)
        stencilOpFront[i] = stencilOpBack[i] = GL_KEEP;
    gl.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    stencilFuncFront[0] = stencilFuncBack[0] = GL_ALWAYS;
    stencilFuncFront[1] = stencilFuncBack[1] = 0;
    // A mask with all bits set reads as -1 in the signed copy. setStencilFunc casts its mask in
    // the same way, so the comparison there still works.
    stencilFuncFront[2] = stencilFuncBack[2] = static_cast<int32_t>(0xFFFFFFFFu);
    gl.stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);

    stencilWriteMask = 0xFFFFFFFFu;
    gl.stencilMask(0xFFFFFFFFu);

    scissorX = 0;
    scissorY = 0;
    scissorWidth = screenMetrics.surfaceWidth;
    scissorHeight = screenMetrics.surfaceHeight;
    gl.scissor(0, 0, scissorWidth, scissorHeight);

    // The copy must differ from 0 first, or bindVertexArray would return early without calling GL.
    boundVertexArray = kImpossibleName;
    bindVertexArray(0);
    boundVertexArray = 0;
    boundArrayBuffer = 0;
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);

    // Nothing is sent to GL for these, so the zeros hold for a context whose units have no
    // textures bound.
    boundTextures2D.assign(static_cast<size_t>(textureUnitCount), 0);
    boundTexturesCube.assign(static_cast<size_t>(textureUnitCount), 0);
}

void GL2ESGraphicsDriver::emptyHook() {}

const char* GL2ESGraphicsDriver::errorString(uint32_t error)
{
    // The first five cases are values of glGetError, the other four come from
    // glCheckFramebufferStatus. The strings are literals, so the caller must not free them.
    switch (error) {
    case 1280:
        return "invalid enum";
    case 1281:
        return "invalid value";
    case 1282:
        return "invalid operation";
    case 1285:
        return "out of memory";
    case 1286:
        return "invalid framebuffer operation";
    case 36054:
        return "framebuffer incomplete attachment";
    case 36055:
        return "framebuffer incomplete missing attachment";
    case 36057:
        return "framebuffer incomplete dimensions";
    case 36061:
        return "framebuffer unsupported";
    default:
        return "unknown gl error";
    }
}

GL2ESGraphicsDriver::Rect GL2ESGraphicsDriver::getViewport()
{
    return Rect{viewportX, viewportY, viewportWidth, viewportHeight};
}

void GL2ESGraphicsDriver::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x == viewportX && y == viewportY && width == viewportWidth && height == viewportHeight)
        return;
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    gl.viewport(x, y, width, height);
}

void GL2ESGraphicsDriver::setClearColor(float r, float g, float b, float a)
{
    if (r == clearRed && g == clearGreen && b == clearBlue && a == clearAlpha)
        return;
    clearRed = r;
    clearGreen = g;
    clearBlue = b;
    clearAlpha = a;
    gl.clearColor(r, g, b, a);
}

void GL2ESGraphicsDriver::enableCulling(bool back)
{
    const uint8_t wanted = back ? 1 : 0;
    // The face is tracked apart from the switch: it survives disableCulling, so enabling the same
    // face again sends only the enable.
    if (cullBack != wanted) {
        cullBack = wanted;
        gl.cullFace(back ? GL_BACK : GL_FRONT);
    }
    if (cullingEnabled == 0) {
        cullingEnabled = 1;
        gl.enable(GL_CULL_FACE);
    }
}

void GL2ESGraphicsDriver::disableCulling()
{
    if (cullingEnabled == 0)
        return;
    cullingEnabled = 0;
    gl.disable(GL_CULL_FACE);
}

void GL2ESGraphicsDriver::setLineWidth(float width)
{
    // The width is scaled for the screen, cut to whole pixels and kept at 1 or more: at scale 2 a
    // width of 1.5 gives 3, while 0.4 gives 0.8, which is cut to 0 and raised to 1.
    const int32_t pixels = std::max(static_cast<int32_t>(width * screenMetrics.contentScale), 1);
    if (pixels == lineWidthPixels)
        return;
    lineWidthPixels = pixels;
    gl.lineWidth(static_cast<float>(pixels));
}

bool GL2ESGraphicsDriver::isStencilTestEnabled()
{
    return stencilTest != 0;
}

void GL2ESGraphicsDriver::enableStencilTest()
{
    if (stencilTest != 0)
        return;
    stencilTest = 1;
    gl.enable(GL_STENCIL_TEST);
}

void GL2ESGraphicsDriver::disableStencilTest()
{
    if (stencilTest == 0)
        return;
    stencilTest = 0;
    gl.disable(GL_STENCIL_TEST);
}

void GL2ESGraphicsDriver::setStencilOp(int32_t stencilFail, int32_t depthFail, int32_t depthPass, int32_t face)
{
    auto same = [&](const int32_t* copy) {
        return copy[0] == stencilFail && copy[1] == depthFail && copy[2] == depthPass;
    };
    auto store = [&](int32_t* copy) {
        copy[0] = stencilFail;
        copy[1] = depthFail;
        copy[2] = depthPass;
    };
    // A single face has its own copy and the separate call. Any face value other than the three
    // tested here leaves both copies and GL untouched.
    if (face == GL_FRONT || face == GL_BACK) {
        int32_t* copy = face == GL_FRONT ? stencilOpFront : stencilOpBack;
        if (same(copy))
            return;
        store(copy);
        gl.stencilOpSeparate(face, stencilFail, depthFail, depthPass);
    } else if (face == GL_FRONT_AND_BACK) {
        // Both copies must match to skip this. If only the back differs, after an earlier call for
        // a single face, one stencilOp still sets the two sides together.
        if (same(stencilOpFront) && same(stencilOpBack))
            return;
        store(stencilOpFront);
        store(stencilOpBack);
        gl.stencilOp(stencilFail, depthFail, depthPass);
    }
}

void GL2ESGraphicsDriver::setStencilFunc(int32_t function, int32_t reference, uint32_t mask, int32_t face)
{
    const int32_t maskValue = static_cast<int32_t>(mask);
    auto same = [&](const int32_t* copy) {
        return copy[0] == function && copy[1] == reference && copy[2] == maskValue;
    };
    auto store = [&](int32_t* copy) {
        copy[0] = function;
        copy[1] = reference;
        copy[2] = maskValue;
    };
    if (face == GL_FRONT || face == GL_BACK) {
        int32_t* copy = face == GL_FRONT ? stencilFuncFront : stencilFuncBack;
        if (same(copy))
            return;
        store(copy);
        gl.stencilFuncSeparate(face, function, reference, mask);
    } else if (face == GL_FRONT_AND_BACK) {
        if (same(stencilFuncFront) && same(stencilFuncBack))
            return;
        store(stencilFuncFront);
        store(stencilFuncBack);
        gl.stencilFunc(function, reference, mask);
    }
}

void GL2ESGraphicsDriver::setStencilMask(uint32_t mask)
{
    if (mask == stencilWriteMask)
        return;
    stencilWriteMask = mask;
    gl.stencilMask(mask);
}

bool GL2ESGraphicsDriver::isColorWriteEnabled()
{
    return colorWrites != 0;
}

void GL2ESGraphicsDriver::enableColorWrite()
{
    if (colorWrites != 0)
        return;
    colorWrites = 1;
    gl.colorMask(1, 1, 1, 1);
}

void GL2ESGraphicsDriver::disableColorWrite()
{
    if (colorWrites == 0)
        return;
    colorWrites = 0;
    // This also stops glClear from touching the colour buffer until writes are enabled again.
    gl.colorMask(0, 0, 0, 0);
}

void GL2ESGraphicsDriver::enableDepthTest()
{
    if (depthTest != 0)
        return;
    depthTest = 1;
    gl.enable(GL_DEPTH_TEST);
}

void GL2ESGraphicsDriver::disableDepthTest()
{
    if (depthTest == 0)
        return;
    depthTest = 0;
    // In GL a disabled depth test also stops depth writes, whatever the depth mask says. The mask
    // and the comparison function keep their values and apply again after enableDepthTest.
    gl.disable(GL_DEPTH_TEST);
}

void GL2ESGraphicsDriver::setDepthFunc(int32_t function)
{
    if (function == depthFunc)
        return;
    depthFunc = function;
    gl.depthFunc(static_cast<GLenum>(function));
}

bool GL2ESGraphicsDriver::isDepthWriteEnabled()
{
    return depthWrites != 0;
}

void GL2ESGraphicsDriver::enableDepthWrite()
{
    if (depthWrites != 0)
        return;
    depthWrites = 1;
    gl.depthMask(GL_TRUE);
}

void GL2ESGraphicsDriver::disableDepthWrite()
{
    if (depthWrites == 0)
        return;
    depthWrites = 0;
    // The mask governs clears too: a depth clear does nothing while it is off.
    gl.depthMask(GL_FALSE);
}

void GL2ESGraphicsDriver::enableBlending()
{
    if (blending != 0)
        return;
    blending = 1;
    gl.enable(GL_BLEND);
}

void GL2ESGraphicsDriver::disableBlending()
{
    if (blending == 0)
        return;
    blending = 0;
    gl.disable(GL_BLEND);
}

void GL2ESGraphicsDriver::setBlendMode(int32_t mode)
{
    if (mode == blendMode)
        return;
    // The previous mode decides which calls are needed. Modes 1 and 2 share their blend factors
    // and differ in the equation, so going from 1 to 2 changes just the equation.
    const int32_t from = blendMode;
    blendMode = mode;
    switch (mode) {
    case 2:
        if (from == 0)
            gl.blendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE);
        // Subtracts the source times its alpha from what is there: 0.8 under a source of 0.5 with
        // alpha 0.4 becomes 0.6.
        gl.blendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT);
        break;
    case 1:
        if (from == 0)
            gl.blendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE);
        else if (from == 2)
            gl.blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        break;
    case 0:
        gl.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (from == 2)
            gl.blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        break;
    default:
        break;
    }
}

GL2ESGraphicsDriver::Rect GL2ESGraphicsDriver::getScissor()
{
    return Rect{scissorX, scissorY, scissorWidth, scissorHeight};
}

void GL2ESGraphicsDriver::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x == scissorX && y == scissorY && width == scissorWidth && height == scissorHeight)
        return;
    scissorX = x;
    scissorY = y;
    scissorWidth = width;
    scissorHeight = height;
    gl.scissor(x, y, width, height);
}

void GL2ESGraphicsDriver::enableScissorTest()
{
    if (scissorTest != 0)
        return;
    scissorTest = 1;
    gl.enable(GL_SCISSOR_TEST);
}

void GL2ESGraphicsDriver::disableScissorTest()
{
    if (scissorTest == 0)
        return;
    scissorTest = 0;
    gl.disable(GL_SCISSOR_TEST);
}

void GL2ESGraphicsDriver::setActiveTexture(int32_t unit)
{
    if (unit == activeTexture)
        return;
    activeTexture = unit;
    gl.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GL2ESGraphicsDriver::bindTexture2D(int32_t unit, uint32_t name)
{
    if (unit < 0 || unit >= static_cast<int32_t>(boundTextures2D.size()))
        return;
    // This early return leaves the active unit as it was. Code that goes on to set parameters or
    // upload pixels must call setActiveTexture itself.
    if (boundTextures2D[static_cast<size_t>(unit)] == name)
        return;
    setActiveTexture(unit);
    gl.bindTexture(GL_TEXTURE_2D, name);
    boundTextures2D[static_cast<size_t>(unit)] = name;
}

// GL keeps a 2D and a cube binding side by side in each unit, which is why the cube names have a
// list of their own.
void GL2ESGraphicsDriver::bindTextureCube(int32_t unit, uint32_t name)
{
    if (unit < 0 || unit >= static_cast<int32_t>(boundTexturesCube.size()))
        return;
    if (boundTexturesCube[static_cast<size_t>(unit)] == name)
        return;
    setActiveTexture(unit);
    gl.bindTexture(GL_TEXTURE_CUBE_MAP, name);
    boundTexturesCube[static_cast<size_t>(unit)] = name;
}

// GL can hand out a texture name again after deletion. If the lists kept the old name, binding a
// new texture under it would look redundant and be skipped, so each unit holding the name goes
// back to 0. The active unit may change on the way.
void GL2ESGraphicsDriver::forgetTexture(uint32_t name)
{
    if (name == 0)
        return;
    for (size_t unit = 0; unit < boundTextures2D.size(); ++unit) {
        if (boundTextures2D[unit] == name)
            bindTexture2D(static_cast<int32_t>(unit), 0);
    }
    for (size_t unit = 0; unit < boundTexturesCube.size(); ++unit) {
        if (boundTexturesCube[unit] == name)
            bindTextureCube(static_cast<int32_t>(unit), 0);
    }
}

uint32_t GL2ESGraphicsDriver::getBoundTexture2D(int unit) const
{
    return unit >= 0 && unit < static_cast<int>(boundTextures2D.size()) ? boundTextures2D[static_cast<size_t>(unit)] : 0;
}

uint32_t GL2ESGraphicsDriver::getBoundTextureCube(int unit) const
{
    return unit >= 0 && unit < static_cast<int>(boundTexturesCube.size()) ? boundTexturesCube[static_cast<size_t>(unit)]
                                                                         : 0;
}

void GL2ESGraphicsDriver::enableDepthCompare()
{
    // Works on the texture bound to the active unit, so the caller binds it first. Without shadow
    // sampler support the texture keeps the uncompared, nearest setup of makeDepthTexture.
    if (graphics != nullptr && graphics->supportsShadowSamplers) {
        gl.texParameterf(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, static_cast<float>(GL_COMPARE_REF_TO_TEXTURE));
        // Compared, it may filter the comparisons of neighbouring texels.
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
}

uint32_t GL2ESGraphicsDriver::genVertexArray()
{
    GLuint name = 0;
    gl.genVertexArrays(1, &name);
    return name;
}

void GL2ESGraphicsDriver::bindVertexArray(uint32_t name)
{
    if (name == boundVertexArray)
        return;
    boundVertexArray = name;
    gl.bindVertexArray(name);
}

void GL2ESGraphicsDriver::deleteVertexArrays(int count, const uint32_t* names)
{
    if (count <= 0 || names == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        if (names[i] == boundVertexArray) {
            // GL falls back to the default array by itself.
            setCurrentVertexArrayBinding(nullptr);
            boundVertexArray = 0;
        }
    }
    gl.deleteVertexArrays(count, names);
}

// Tracks the GL_ARRAY_BUFFER target alone. The element buffer binding is part of the vertex array
// state in GL, so VertexArrayBinding keeps track of it.
void GL2ESGraphicsDriver::bindArrayBuffer(uint32_t name)
{
    if (name == boundArrayBuffer)
        return;
    boundArrayBuffer = name;
    gl.bindBuffer(GL_ARRAY_BUFFER, name);
}

void GL2ESGraphicsDriver::deleteBuffers(int count, const uint32_t* names)
{
    if (count <= 0 || names == nullptr)
        return;
    // GL detaches a deleted buffer from the vertex array that is bound at that moment and from no
    // other, so only the current binding is corrected.
    VertexArrayBinding* current = getCurrentVertexArrayBinding();
    for (int i = 0; i < count; ++i) {
        const uint32_t name = names[i];
        if (name == boundArrayBuffer)
            boundArrayBuffer = 0;
        if (current == nullptr)
            continue;
        if (current->getElementBuffer() == name)
            current->forgetElementBuffer();
        VertexArrayBinding::Attribute* attributes = current->getAttributes();
        for (int a = 0; a < current->getAttributeCount(); ++a) {
            if (attributes[a].buffer == name) {
                // The enabled bit stays, so the attribute is still disabled when unused.
                attributes[a].buffer = 0;
                attributes[a].pointer = 0;
                attributes[a].format &= VertexArrayBinding::kEnabledBit;
            }
        }
    }
    gl.deleteBuffers(count, names);
}

void* GL2ESGraphicsDriver::mapBufferRange(uint32_t target, int size)
{
    // The extension maps the whole buffer and takes no length, so the size goes unused. The caller
    // gets null when mapping is unavailable and has to check for it.
    if (gl.mapBufferOES == nullptr)
        return nullptr;
    (void)size;
    return gl.mapBufferOES(target, GL_WRITE_ONLY_OES);
}

void* GL2ESGraphicsDriver::mapIndexBuffer(uint32_t name, int size, uint32_t usage)
{
    if (graphics != nullptr && graphics->getOwnVertexArrayBinding() != nullptr)
        graphics->getOwnVertexArrayBinding()->bindWithIndexBuffer(name);
    // Passing no data gives the buffer new storage of this size, so the driver need not wait for
    // draws still reading the old contents. The old indices are lost, so the caller has to write
    // the whole range.
    gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, size, nullptr, usage);
    return mapBufferRange(GL_ELEMENT_ARRAY_BUFFER, size);
}

void GL2ESGraphicsDriver::unmapIndexBuffer(uint32_t name)
{
    // Unmapping acts on whatever the target has bound, and that may have changed since the
    // mapping, so the buffer is bound again.
    if (graphics != nullptr && graphics->getOwnVertexArrayBinding() != nullptr)
        graphics->getOwnVertexArrayBinding()->bindWithIndexBuffer(name);
    if (gl.unmapBufferOES != nullptr)
        gl.unmapBufferOES(GL_ELEMENT_ARRAY_BUFFER);
}

void* GL2ESGraphicsDriver::mapVertexBuffer(uint32_t name, int size, uint32_t usage)
{
    bindArrayBuffer(name);
    gl.bufferData(GL_ARRAY_BUFFER, size, nullptr, usage);
    return mapBufferRange(GL_ARRAY_BUFFER, size);
}

void GL2ESGraphicsDriver::unmapVertexBuffer(uint32_t name)
{
    bindArrayBuffer(name);
    if (gl.unmapBufferOES != nullptr)
        gl.unmapBufferOES(GL_ARRAY_BUFFER);
}

void GL2ESGraphicsDriver::discardReadFramebuffer(bool depthAndStencil, int colourCount)
{
    // With separate targets the read side can be discarded while the draw side stays in use;
    // otherwise both mean the one bound framebuffer. The last argument caps the colour attachments
    // at one.
    if (discardExtension != 0)
        discardFramebuffer(separateTargets != 0 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, depthAndStencil, colourCount, 1);
}

void GL2ESGraphicsDriver::discardDrawFramebuffer(bool depthAndStencil, int colourCount)
{
    if (discardExtension != 0)
        discardFramebuffer(separateTargets != 0 ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER, depthAndStencil, colourCount, 1);
}

uint32_t GL2ESGraphicsDriver::createColorRenderbuffer(int width, int height, int format, bool multisample,
                                                      bool fromDrawable)
{
    GLuint name = 0;
    gl.genRenderbuffers(1, &name);
    if (graphics != nullptr)
        graphics->bindRenderbuffer(name);
    // The storage comes from the drawable here, so width, height, format and multisample play no
    // part.
    if (fromDrawable) {
        callDrawableStorage(true);
        return name;
    }
    const GLenum storage = format == 9 ? GL_RGBA8_OES : GL_RGB8_OES;
    // Asks for four samples where the function exists and falls back to a plain renderbuffer
    // elsewhere, so the caller cannot take multisampling for granted.
    if (multisample && gl.renderbufferStorageMultisample != nullptr)
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, 4, storage, width, height);
    else
        gl.renderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    return name;
}

void GL2ESGraphicsDriver::allocateColorTexture(TextureIds* ids, uint32_t existingName, int width, int height,
                                               const TextureFormat& format)
{
    if (existingName != 0)
        setSecondTextureId(ids, existingName);
    else
        generateSecondTextureId(ids);
    bindTexture2D(0, ids->textureId);
    // The parameters go to the active unit's texture: make sure that is unit 0
    // even when the name was bound there already.
    setActiveTexture(0);
    setTargetParameters();
    gl.texImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, format.type, nullptr);
}

// The type has to be 1, 3, 4 or 5. OpenGL ES 2 wants the internal format to equal the format,
// hence the repeated values.
void GL2ESGraphicsDriver::createColorTexture(TextureIds* ids, uint32_t existingName, int width, int height, int type)
{
    TextureFormat format{0, 0, 0};
    switch (type) {
    case 1: {
        const GLenum red = graphics != nullptr && graphics->supportsTwoChannelTextures ? GL_RED_EXT : GL_RGB;
        format = {static_cast<int32_t>(red), red, GL_UNSIGNED_BYTE};
        break;
    }
    case 3:
        format = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
        break;
    case 4:
        format = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        break;
    case 5:
        format = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
        break;
    default:
        break;
    }
    allocateColorTexture(ids, existingName, width, height, format);
}

void GL2ESGraphicsDriver::makeDepthTexture(TextureIds* ids, int width, int height, const TextureFormat& format)
{
    generateSecondTextureId(ids);
    bindTexture2D(0, ids->textureId);
    setActiveTexture(0);
    // Needed for the clamping; the linear filters it also sets are replaced just below, so this
    // call has to come first.
    setTargetParameters();
    // Without comparison a depth texture filtered linearly is incomplete on
    // 3.0 drivers that keep to the rules: it would read no depth at all.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Older contexts without shadow samplers do not know this parameter and would raise an error.
    if (glContextVersion >= 30 || (graphics != nullptr && graphics->supportsShadowSamplers))
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    gl.texImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, format.type, nullptr);
}

void GL2ESGraphicsDriver::createDepthStencilTexture(TextureIds* ids, int width, int height)
{
    // Depth takes 24 bits and stencil 8 of one 32-bit texel, so one texture can serve both
    // attachments.
    makeDepthTexture(ids, width, height, {GL_DEPTH_STENCIL_OES, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES});
}

void GL2ESGraphicsDriver::createDepthTexture(TextureIds* ids, int width, int height)
{
    makeDepthTexture(ids, width, height, {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT});
}

uint32_t GL2ESGraphicsDriver::createDepthStencilRenderbuffer(int width, int height, bool multisample)
{
    GLuint name = 0;
    gl.genRenderbuffers(1, &name);
    if (graphics != nullptr)
        graphics->bindRenderbuffer(name);
    // One packed renderbuffer holds depth and stencil. For a complete framebuffer its sample count
    // has to match that of the colour buffer, for which createColorRenderbuffer also asks for 4.
    if (multisample && gl.renderbufferStorageMultisample != nullptr)
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8_OES, width, height);
    else
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    return name;
}

uint32_t GL2ESGraphicsDriver::createDepthRenderbuffer(int width, int height)
{
    GLuint name = 0;
    gl.genRenderbuffers(1, &name);
    if (graphics != nullptr)
        graphics->bindRenderbuffer(name);
    const GLenum storage = hasGLExtension("GL_NV_depth_nonlinear") ? GL_DEPTH_COMPONENT16_NONLINEAR_NV
                                                                   : GL_DEPTH_COMPONENT16;
    gl.renderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    return name;
}

// Creates nothing: 0 is no renderbuffer name in GL, so the caller can tell that there is no
// separate stencil buffer. Stencil bits come with createDepthStencilRenderbuffer.
uint32_t GL2ESGraphicsDriver::createStencilRenderbuffer(int, int)
{
    return 0;
}
