#include "velmar/engine/graphics/Graphics20.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL30ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderCamera.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/graphics/ShaderUniformBinding.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kScreenResizedEvent = 21;

std::string glString(GLenum name)
{
    const char* text = reinterpret_cast<const char*>(gl.getString(name));
    return text != nullptr ? text : "";
}

const ShaderCamera& currentCameraOrDefault(const ShaderCamera* camera)
{
    static const ShaderCamera fallback;
    return camera != nullptr ? *camera : fallback;
}

Vec3 normalized(Vec3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return v;
}

// Uploads helpers: only when the program uses the uniform and its value changed.
void uploadMatrix4(Shader* program, int id, const Matrix4& value)
{
    if (program->usesUniform(id) && program->updateUniformCache(id, sizeof value.m, value.m) != 0)
        gl.uniformMatrix4fv(program->getUniformLocation(id), 1, GL_FALSE, value.m);
}

void uploadMatrix3(Shader* program, int id, const Matrix3& value)
{
    if (program->usesUniform(id) && program->updateUniformCache(id, sizeof value.m, value.m) != 0)
        gl.uniformMatrix3fv(program->getUniformLocation(id), 1, GL_FALSE, value.m);
}

void uploadVec3(Shader* program, int id, const Vec3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    if (program->usesUniform(id) && program->updateUniformCache(id, sizeof v, v) != 0)
        gl.uniform3fv(program->getUniformLocation(id), 1, v);
}

// The reflection normal matrix: the world-to-local block transposed, each
// column normalised, the first two halved.
Matrix3 reflectionNormalMatrix(const Matrix4& worldToLocal)
{
    Matrix3 m = upperMatrix3(worldToLocal);
    Matrix3 t;
    matrix3Transpose(t, m);
    for (int c = 0; c < 3; ++c) {
        Vec3 column = normalized(Vec3{t.m[c * 3], t.m[c * 3 + 1], t.m[c * 3 + 2]});
        const float scale = c < 2 ? 0.5f : 1.0f;
        t.m[c * 3] = column.x * scale;
        t.m[c * 3 + 1] = column.y * scale;
        t.m[c * 3 + 2] = column.z * scale;
    }
    return t;
}

Matrix3 negateSecondRow(Matrix3 m)
{
    for (int c = 0; c < 3; ++c)
        m.m[c * 3 + 1] = -m.m[c * 3 + 1];
    return m;
}

}  // namespace

Graphics20::Graphics20(int version) : contextVersion(version)
{
    className = "Graphics20";
    if (version != 30 && version != 20) {
        logError(__FILE__, __func__, __LINE__, "no renderer for GL context version %d", version);
        std::abort();
    }
    glVersion = glString(GL_VERSION);
    glVendor = glString(GL_VENDOR);
    glRenderer = glString(GL_RENDERER);
    setGLExtensionsString(glString(GL_EXTENSIONS));
    loadGLFunctions(version);
    GL2ESGraphicsDriver* driver = version == 30 ? new GL30ESGraphicsDriver() : new GL2ESGraphicsDriver();
    graphicsDriver = driver;
    shadowTargetScale = devicePerformanceTier >= 3 ? 0.5f : 0.2f;
}

Graphics20::~Graphics20()
{
    IGraphics::releaseGLResources();
    if (directDrawData != nullptr)
        directDrawData->releaseBuffers();
    if (ownVertexArrayBinding != nullptr)
        ownVertexArrayBinding->clear();
    // Passes and queues give their GL objects back while the driver exists.
    destroyPasses();
    deleteShadowMapQueues();
    destroyViewFramebuffer();
    flushDeletions();
    delete graphicsDriver;
    graphicsDriver = nullptr;
}

void Graphics20::init()
{
    IGraphics::init();
    graphicsDriver->reset();
    detectTextureFormats();

    const bool es3 = contextVersion >= 30;
    supportsTwoChannelTextures = es3 || hasGLExtension("EXT_texture_rg") ? 1 : 0;
    supportsShadowSamplers = es3 || hasGLExtension("GL_EXT_shadow_samplers") ? 1 : 0;
    supportsShaderTextureLod = es3 || hasGLExtension("GL_EXT_shader_texture_lod") ? 1 : 0;
    GLint stencilBits = 0;
    gl.getIntegerv(GL_STENCIL_BITS, &stencilBits);
    hasStencilBits = stencilBits > 0 ? 1 : 0;
    supportsDepthTextures = es3 || hasGLExtension("GL_OES_depth_texture") ? 1 : 0;
    supportsPackedDepthStencil = es3 || hasGLExtension("GL_OES_packed_depth_stencil") ? 1 : 0;
    GLint units = 0;
    gl.getIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    textureUnitCount = units;
    hasMoreThanEightTextureUnits = units > 8 ? 1 : 0;
    separateReadDrawTargets = es3 || hasGLExtension("GL_APPLE_framebuffer_multisample") ||
                              hasGLExtension("GL_EXT_framebuffer_blit") || hasGLExtension("GL_NV_framebuffer_blit") ||
                              hasGLExtension("GL_ANGLE_framebuffer_blit");

    // No device table here: the tier follows what this GPU offers.
    const bool compressed =
        textureFormatSupport.s3tc || textureFormatSupport.atc || textureFormatSupport.astc || textureFormatSupport.pvrtc;
    devicePerformanceTier = es3 ? 3 : 2;
    if (!compressed || hasStencilBits == 0 || supportsDepthTextures == 0)
        devicePerformanceTier = 1;

    aspectLimitsOn = 0;
    minimumAspect = maximumAspect = 1.0f;
    pendingWidth = pendingHeight = 0;
    drawSpecularIntensity = globalSpecularIntensity;
    drawGlossiness = 1.0f;
    boundRenderbuffer = 0;
    currentLayer3D = nullptr;
    currentLayer2D = nullptr;
    lightCount = 0;
}

void Graphics20::releaseGLResources(Event* event)
{
    IGraphics::releaseGLResources(event);
    if (directDrawData != nullptr)
        directDrawData->releaseBuffers();
    if (ownVertexArrayBinding != nullptr)
        ownVertexArrayBinding->clear();
}

// ---------------------------------------------------------------------------
// Screen metrics

void Graphics20::setAspectLimits(float minimum, float maximum)
{
    aspectLimitsOn = 1;
    minimumAspect = minimum;
    maximumAspect = maximum;
    updateViewport();
    dispatchGlobalEvent(kScreenResizedEvent);
}

void Graphics20::clearAspectLimits()
{
    aspectLimitsOn = 0;
    minimumAspect = maximumAspect = 1.0f;
    updateViewport();
    dispatchGlobalEvent(kScreenResizedEvent);
}

bool Graphics20::hasPendingResize()
{
    return pendingWidth > 0;
}

void Graphics20::setPendingSize(int width, int height)
{
    pendingWidth = width;
    pendingHeight = height;
}

void Graphics20::applyPendingResize()
{
    if (pendingWidth <= 0)
        return;
    screenMetrics.surfaceWidth = pendingWidth;
    screenMetrics.surfaceHeight = pendingHeight;
    screenMetrics.surfacePixelCount = pendingWidth * pendingHeight;
    screenMetrics.targetBasisWidth = pendingWidth;
    screenMetrics.targetBasisHeight = pendingHeight;
    pendingWidth = pendingHeight = 0;
    updateViewport();
}

void Graphics20::updateViewport()
{
    ScreenMetrics& m = screenMetrics;
    const bool turned = std::fabs(std::fabs(interfaceRotation) - 90.0f) < 0.01f;
    if (pendingWidth > 0) {
        m.surfaceWidth = m.targetBasisWidth = pendingWidth;
        m.surfaceHeight = m.targetBasisHeight = pendingHeight;
        pendingWidth = pendingHeight = 0;
    }
    const float sw = static_cast<float>(m.surfaceWidth);
    const float sh = static_cast<float>(m.surfaceHeight);
    float aspect = sh > 0.0f ? sw / sh : 0.0f;
    if (turned && aspect > 0.0f)
        aspect = 1.0f / aspect;
    if (aspectLimitsOn != 0 && aspect < minimumAspect) {
        m.viewportX = 0;
        m.viewportWidth = m.surfaceWidth;
        m.viewportHeight = static_cast<int32_t>(sw / minimumAspect);
        m.viewportY = static_cast<int32_t>((sh - sw / minimumAspect) * 0.5f);
    } else if (aspectLimitsOn != 0 && aspect > maximumAspect) {
        m.viewportY = 0;
        m.viewportHeight = m.surfaceHeight;
        m.viewportWidth = static_cast<int32_t>(maximumAspect * sh);
        m.viewportX = static_cast<int32_t>((sw - maximumAspect * sh) * 0.5f);
    } else {
        m.viewportX = m.viewportY = 0;
        m.viewportWidth = m.surfaceWidth;
        m.viewportHeight = m.surfaceHeight;
    }
    if (viewFramebuffer != nullptr) {
        if (viewFramebuffer->getName() == 0 && viewFramebuffer->isDisplayBacked())
            viewFramebuffer->setSize(m.surfaceWidth, m.surfaceHeight, false);
        viewFramebuffer->setViewport(m.viewportX, m.viewportY, m.viewportWidth, m.viewportHeight);
    }
    graphicsDriver->setViewport(m.viewportX, m.viewportY, m.viewportWidth, m.viewportHeight);
    graphicsDriver->setScissor(static_cast<int16_t>(m.viewportX), static_cast<int16_t>(m.viewportY),
                               static_cast<uint16_t>(m.viewportWidth), static_cast<uint16_t>(m.viewportHeight));

    // Before the first resize there is no surface to measure.
    if (m.viewportWidth <= 0 || m.viewportHeight <= 0)
        return;
    float a = static_cast<float>(m.viewportWidth) / static_cast<float>(m.viewportHeight);
    if (turned)
        a = 1.0f / a;
    if ((orientationFlags & 6) != 0) {
        if (a >= 1.5f) {
            m.screenHeight = 320.0f;
            m.screenWidth = 320.0f * a;
        } else {
            m.screenWidth = 480.0f;
            m.screenHeight = 480.0f / a;
        }
    } else if (a >= 0.6666667f) {
        m.screenHeight = 480.0f;
        m.screenWidth = 480.0f * a;
    } else {
        m.screenWidth = 320.0f;
        m.screenHeight = 320.0f / a;
    }
    const float vw = static_cast<float>(m.viewportWidth);
    const float vh = static_cast<float>(m.viewportHeight);
    if (!turned) {
        m.frameScreenWidth = m.screenWidth;
        m.frameScreenHeight = m.screenHeight;
        m.pixelsPerUnitX = vw / m.screenWidth;
        m.pixelsPerUnitY = vh / m.screenHeight;
        m.contentScale = vw / m.screenWidth;
    } else {
        m.frameScreenWidth = m.screenHeight;
        m.frameScreenHeight = m.screenWidth;
        m.pixelsPerUnitX = vh / m.screenWidth;
        m.pixelsPerUnitY = vw / m.screenHeight;
        m.contentScale = vw / m.screenHeight;
    }
}

// ---------------------------------------------------------------------------
// GL objects

uint32_t Graphics20::genTexture()
{
    GLuint name = 0;
    gl.genTextures(1, &name);
    return name;
}

uint32_t Graphics20::genBuffer()
{
    GLuint name = 0;
    gl.genBuffers(1, &name);
    return name;
}

void Graphics20::flushList(DeletionList& list, int which)
{
    {
        std::lock_guard<std::mutex> guard(list.mutex);
        if (list.names.empty())
            return;
        list.busy = true;
    }
    // Appenders wait while busy, so the names are stable here.
    const int count = static_cast<int>(list.names.size());
    const uint32_t* names = list.names.data();
    if (which == 0) {
        for (int i = 0; i < count; ++i)
            graphicsDriver->forgetTexture(names[i]);
        gl.deleteTextures(count, names);
    } else if (which == 1) {
        graphicsDriver->deleteBuffers(count, names);
    } else {
        graphicsDriver->deleteVertexArrays(count, names);
    }
    std::lock_guard<std::mutex> guard(list.mutex);
    list.names.clear();
    list.busy = false;
}

void Graphics20::flushDeletions()
{
    if (graphicsDriver == nullptr)
        return;
    flushList(textureDeletions, 0);
    flushList(bufferDeletions, 1);
    flushList(vertexArrayDeletions, 2);
    bool anyOps = false;
    {
        std::lock_guard<std::mutex> guard(renderPassOpDeletions.mutex);
        anyOps = renderPassOpDeletions.head != nullptr;
    }
    if (anyOps)
        deleteQueuedRenderPassOps();
}

void Graphics20::bindRenderbuffer(uint32_t name)
{
    if (name == boundRenderbuffer)
        return;
    boundRenderbuffer = name;
    gl.bindRenderbuffer(GL_RENDERBUFFER, name);
}

void Graphics20::createViewFramebuffer(uint32_t glName)
{
    delete viewFramebuffer;
    viewFramebuffer = new FrameBuffer(glName);
    viewFramebuffer->setSize(screenMetrics.surfaceWidth, screenMetrics.surfaceHeight, false);
    drawFramebuffer = viewFramebuffer;
    readFramebuffer = viewFramebuffer;
    gl.bindFramebuffer(GL_FRAMEBUFFER, glName);
}

void Graphics20::destroyViewFramebuffer()
{
    FrameBuffer* view = viewFramebuffer;
    if (view == nullptr)
        return;
    const uint32_t name = view->getName();
    const bool ownedName = !view->isDisplayBacked() && name != 0;
    viewFramebuffer = nullptr;
    if (drawFramebuffer == view)
        drawFramebuffer = nullptr;
    if (readFramebuffer == view)
        readFramebuffer = nullptr;
    delete view;
    if (ownedName) {
        GLuint n = name;
        gl.deleteFramebuffers(1, &n);
    }
}

bool Graphics20::bindDrawFramebuffer(FrameBuffer* framebuffer)
{
    if (framebuffer == drawFramebuffer)
        return false;
    drawFramebuffer = framebuffer;
    const GLuint name = framebuffer != nullptr ? framebuffer->getName() : 0;
    if (separateReadDrawTargets) {
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
    } else {
        gl.bindFramebuffer(GL_FRAMEBUFFER, name);
        readFramebuffer = framebuffer;
    }
    return true;
}

bool Graphics20::bindReadFramebuffer(FrameBuffer* framebuffer)
{
    if (framebuffer == readFramebuffer)
        return false;
    readFramebuffer = framebuffer;
    const GLuint name = framebuffer != nullptr ? framebuffer->getName() : 0;
    if (separateReadDrawTargets) {
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, name);
    } else {
        gl.bindFramebuffer(GL_FRAMEBUFFER, name);
        drawFramebuffer = framebuffer;
    }
    return true;
}

bool Graphics20::bindFramebuffer(FrameBuffer* framebuffer)
{
    if (framebuffer == drawFramebuffer && framebuffer == readFramebuffer)
        return false;
    drawFramebuffer = framebuffer;
    readFramebuffer = framebuffer;
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer != nullptr ? framebuffer->getName() : 0);
    return true;
}

// ---------------------------------------------------------------------------
// Programs and lights

void Graphics20::useProgram(Shader* program)
{
    if (program == currentProgram)
        return;
    currentProgram = program;
    gl.useProgram(program != nullptr ? program->getProgram() : 0);
}

void Graphics20::warmUpShader(const std::string& shaderName, ShaderFeatureKey key)
{
    int typeIndex = -1;
    for (int i = 0; i < Shader::kTypeCount; ++i) {
        if (shaderName == getShaderTypeName(i) && !shaderName.empty())
            typeIndex = i;
    }
    Shader* variant = typeIndex >= 0 ? getShaderVariant(typeIndex, key) : getShaderVariantByName(shaderName, key);
    if (variant == nullptr || variant->isWarmed())
        return;
    ShaderCamera* previous = camera;
    ShaderCamera temporary;
    camera = &temporary;
    useProgram(variant);
    variant->warmUp();
    camera = previous;
}

void Graphics20::addLight(ShaderLight* light, bool perPixel)
{
    if (light == nullptr)
        return;
    if (perPixel) {
        std::memcpy(pixelLightColors.m, light->shaderParameters, sizeof pixelLightColors.m);
        std::memcpy(pixelLightParams.m, light->parameterMatrix, sizeof pixelLightParams.m);
        return;
    }
    if (lightCount >= kMaxLights)
        return;
    std::memcpy(lightColors[lightCount].m, light->shaderParameters, sizeof lightColors[lightCount].m);
    std::memcpy(lightParams[lightCount].m, light->parameterMatrix, sizeof lightParams[lightCount].m);
    ++lightCount;
}

void Graphics20::printInfo()
{
    std::printf("\n");
    std::printf("---------------------------------------------------------\n");
    std::printf("Graphics\n");
    std::printf("---------------------------------------------------------\n");
    std::printf("\tOpenGL version: 2\n");
    std::printf("\n");
    std::printf("\tshaders to warmup (copy/paste the following during load):\n");
}

ShaderUniformBinding* Graphics20::createUniformBinding(int id)
{
    auto f = [](const void* s, uint32_t n = 1) -> ShaderUniformBinding* { return new ShaderUniformBinding_Float(s, n); };
    auto v2 = [](const void* s, uint32_t n = 1) -> ShaderUniformBinding* { return new ShaderUniformBinding_Vec2(s, n); };
    auto v3 = [](const void* s, uint32_t n = 1) -> ShaderUniformBinding* { return new ShaderUniformBinding_Vec3(s, n); };
    auto v4 = [](const void* s, uint32_t n = 1) -> ShaderUniformBinding* { return new ShaderUniformBinding_Vec4(s, n); };
    if (id >= 86 && id <= 105) {
        CustomUniformSet& set = customUniforms[(id - 86) / 4];
        switch ((id - 86) % 4) {
        case 0:
            return f(&set.value1);
        case 1:
            return v2(&set.value2);
        case 2:
            return v3(&set.value3);
        default:
            return v4(&set.value4);
        }
    }
    if (id >= 49 && id <= 53)
        return v2(&tiling[id - 49]);
    if (id >= 68 && id <= 70)
        return v4(&blurWeights[id - 68]);
    if (id >= 71 && id <= 73)
        return v4(&blurOffsets[id - 71]);
    switch (id) {
    case 3:
        return v4(&globalColor);
    case 7:
        return v3(&fogColor);
    case 8:
        return v3(&fogParams);
    case 18:
        return v3(&ambientColor);
    case 19:
        return v2(&lightMapModifier);
    case 23:
        return v2(&cameraDepthProjParams);
    case 24:
        return v2(&depthNonPerspectiveClipSpaceToNormalizedLinearParams);
    case 25:
        return v2(&depthNormalizedLinearToActualParams);
    case 30:
        return f(&drawSpecularIntensity);
    case 31:
        return f(&drawGlossiness);
    case 32:
        return f(&glossAddend);
    case 33:
        return f(&glossMultiplier);
    case 57:
        return f(&accumulatedTime);
    case 59:
        return v3(cascadeProjection1, 4);
    case 60:
        return v3(cascadeProjection2, 4);
    case 62:
        return new ShaderUniformBinding_Matrix3(&pixelLightColors);
    case 63:
        return new ShaderUniformBinding_Matrix4(&pixelLightParams);
    case 65:
        return f(&cubeMapOffsetY);
    case 66:
        return v2(&pixelDims);
    case 67:
        return v2(&halfPixelDims);
    case 74:
        return f(&bloomStrength);
    case 75:
        return v2(&dofFocus);
    case 76:
        return v4(&colorOverlay);
    case 77:
        return v3(&uniformLocalNormal);
    case 78:
        return v3(&uniformWorldNormal);
    case 79:
        return v3(&dirToLight);
    case 80:
        return v3(&lightColor);
    case 81:
        return v3(&lightStrength);
    case 82:
        return v2(&lightFadeParams);
    case 83:
        return v4(&lightSpotParams);
    case 84:
        return f(&lightFalloffExponent);
    case 85:
        return f(&shadowMapBias);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void Graphics20::markFramebufferWrites()
{
    if (drawFramebuffer == nullptr)
        return;
    if (graphicsDriver->isColorWriteEnabled())
        drawFramebuffer->colorCleared = false;
    if (graphicsDriver->isDepthWriteEnabled())
        drawFramebuffer->depthCleared = false;
    if (graphicsDriver->isStencilTestEnabled())
        drawFramebuffer->stencilCleared = false;
}

void Graphics20::drawElements(RenderData* data, uint32_t mode, int count, uint32_t indexType, int useIndexBuffer,
                              const void* indices, int)
{
    updateUniforms();
    if (data != nullptr) {
        data->disableUnusedAttributes();
        data->setVertexArrayState(static_cast<uint32_t>(useIndexBuffer));
    }
    graphicsDriver->enableScissorTest();
    if (useIndexBuffer != 0 || indices != nullptr)
        gl.drawElements(mode, count, indexType, indices);
    else
        gl.drawArrays(mode, 0, count);
    markFramebufferWrites();
}

void Graphics20::drawVertexArray(RenderData* data)
{
    if (data == nullptr)
        return;
    updateUniforms();
    graphicsDriver->enableScissorTest();
    data->bindForDraw(currentProgram);
    markFramebufferWrites();
}

bool Graphics20::applyClipping(RenderState* state, bool scissorBeforeMask)
{
    GL2ESGraphicsDriver* driver = graphicsDriver;
    // A clip box with width or height 0 but not both has no area: nothing
    // shows. Both 0 is no clipping.
    if ((state->clipWidth == 0) != (state->clipHeight == 0))
        return false;
    const bool clipUsable = state->clipWidth != 0 && state->clipHeight != 0;
    bool maskScissor = false;
    if (state->occluderTag != 0) {
        if (scissorBeforeMask) {
            if (clipUsable)
                driver->setScissor(state->clipX, state->clipY, state->clipWidth, state->clipHeight);
            else if (drawFramebuffer != nullptr)
                drawFramebuffer->resetScissor();
        }
        DisplayObject* mask = DisplayObject::getOccluder(static_cast<int32_t>(state->occluderTag) - 1);
        if (mask != nullptr) {
            if (applyClipMask(mask)) {
                driver->enableStencilTest();
                driver->setStencilMask(0xFFFFFFFFu);
                driver->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_FRONT_AND_BACK);
                driver->setStencilFunc(mask->drawsOutsideMask() ? GL_EQUAL : GL_NOTEQUAL, 0, 255, GL_FRONT_AND_BACK);
            } else {
                maskScissor = true;
            }
        }
    }
    if (!maskScissor) {
        if (clipUsable)
            driver->setScissor(state->clipX, state->clipY, state->clipWidth, state->clipHeight);
        else if (drawFramebuffer != nullptr)
            drawFramebuffer->resetScissor();
        return true;
    }
    if (!clipUsable)
        return true;
    const GL2ESGraphicsDriver::Rect box = driver->getScissor();
    const int32_t left = std::max<int32_t>(box.x, state->clipX);
    const int32_t bottom = std::max<int32_t>(box.y, state->clipY);
    const int32_t right = std::min<int32_t>(box.x + box.width, state->clipX + static_cast<int32_t>(state->clipWidth));
    const int32_t top = std::min<int32_t>(box.y + box.height, state->clipY + static_cast<int32_t>(state->clipHeight));
    if (right <= left || top <= bottom)
        return false;
    driver->setScissor(left, bottom, right - left, top - bottom);
    return true;
}

void Graphics20::bindStateTextures(RenderState* state, Shader* custom)
{
    GL2ESGraphicsDriver* driver = graphicsDriver;
    const Shader* stateProgram = state->getProgram();
    for (int unit = 0; unit < RenderState::kUnitCount; ++unit) {
        uint32_t name = state->textureNames[unit];
        if (name == 0)
            continue;
        int target = unit;
        if (custom != nullptr && stateProgram != nullptr) {
            const int slot = stateProgram->getTextureSlotOfUnit(unit);
            target = slot >= 0 ? custom->getUnitOfTextureSlot(slot) : -1;
            if (target < 0)
                continue;
        }
        if ((name & RenderState::kCubeMapNameBit) != 0)
            driver->bindTextureCube(target, name & ~RenderState::kCubeMapNameBit);
        else
            driver->bindTexture2D(target, name);
    }
}

void Graphics20::applyCulling(RenderState* state, bool withData)
{
    const uint16_t flags = state->drawFlags;
    const bool cullBack = (flags & RenderState::kDrawCullBack) != 0;
    const bool cullFront = (flags & RenderState::kDrawCullFront) != 0;
    if (!cullBack && !cullFront) {
        graphicsDriver->disableCulling();
        return;
    }
    // A mirrored transform swaps the faces.
    if (withData) {
        const bool mirrored = determinant3(*modelMatrix) <= 0.0f;
        graphicsDriver->enableCulling(cullBack ? !mirrored : mirrored);
    } else {
        graphicsDriver->enableCulling(cullBack);
    }
}

bool Graphics20::applyRenderState(RenderState* state, RenderData* data)
{
    if (state == nullptr)
        return false;
    GL2ESGraphicsDriver* driver = graphicsDriver;

    if (!applyClipping(state, true))
        return false;

    // Program.
    state->getShaderProgram();
    Shader* program = state->getProgram();
    Shader* custom = nullptr;
    if (data != nullptr && &data->renderState != state) {
        custom = data->renderState.getCustomShaderProgram();
        if (custom == program)
            custom = nullptr;
    }
    if (custom != nullptr)
        program = custom;
    useProgram(program);

    // Blending.
    const uint16_t flags = state->drawFlags;
    if ((flags & RenderState::kDrawTranslucent) != 0) {
        driver->enableBlending();
        driver->setBlendMode((flags & RenderState::kDrawAdditive) != 0          ? 1
                             : (flags & RenderState::kDrawReverseSubtract) != 0 ? 2
                                                                                 : 0);
    } else {
        driver->disableBlending();
    }

    // Depth.
    const bool depthUsable = drawFramebuffer == nullptr || drawFramebuffer->hasDepth();
    if ((flags & RenderState::kDrawNoDepthTest) != 0 || !depthUsable) {
        driver->disableDepthTest();
    } else {
        driver->enableDepthTest();
        driver->setDepthFunc((flags & RenderState::kDrawDepthGreater) != 0     ? GL_GREATER
                             : (flags & RenderState::kDrawDepthLessEqual) != 0 ? GL_LEQUAL
                                                                                : GL_LESS);
    }
    if ((flags & (RenderState::kDrawTranslucent | RenderState::kDrawNoDepthWrite)) != 0 || !depthUsable)
        driver->disableDepthWrite();
    else
        driver->enableDepthWrite();

    if ((flags & RenderState::kDrawLines) != 0)
        driver->setLineWidth(static_cast<float>(state->lineWidth10) * 0.1f);

    // Material factors.
    drawGlossiness =
        std::min(static_cast<float>(state->effectPercentage) * 0.01f * glossMultiplier + glossAddend, 1.0f);
    drawSpecularIntensity = static_cast<float>(state->specularIntensity10) * 0.1f;

    // Textures: each resolved name to its unit (or the custom program's unit for the same slot).
    bindStateTextures(state, custom);

    // Matrices.
    const Matrix4* world = data != nullptr && data->node != nullptr ? &data->node->world : nullptr;
    const bool cameraSpace = (flags & RenderState::kDrawCameraSpace) != 0;
    if (data != nullptr) {
        if (matrixMode == kLightMatrices)
            setModelMatrixKeepingMode(world);
        else if (cameraSpace)
            useScreenSpaceMatrices();
        else
            useModelMatrix(world);
    } else if (matrixMode == kLightMatrices) {
        setModelMatrixKeepingMode(nullptr);
    } else if (cameraSpace) {
        useScreenSpaceMatrices();
    } else {
        useCameraMatrices();
    }

    if (program != nullptr && data != nullptr) {
        if (program->usesUniform(Shader::kUniformLocalNormal) || program->usesUniform(Shader::kUniformWorldNormal)) {
            uniformLocalNormal = Vec3{0.0f, 1.0f, 0.0f};
            const Matrix4& basis = matrixMode == kScreenSpaceMatrices ? *getModelViewMatrix() : *modelMatrix;
            const Matrix3 normalMatrix = normalMatrixOf(basis);
            Vec3 up;
            matrix3TransformVec3(up, Vec3{0.0f, 1.0f, 0.0f}, normalMatrix);
            uniformWorldNormal = normalized(up);
        }
        if (program->usesUniform(Shader::kUniformGlobalColor))
            setGlobalColorPacked(static_cast<uint32_t>(data->renderState.color));
    } else if (program != nullptr && program->usesUniform(Shader::kUniformGlobalColor)) {
        // A copied batch carries each item's colour in its vertices; the
        // previous draw's colour must not tint it again.
        setGlobalColorPacked(0xFFFFFFFFu);
    }
    if (program != nullptr && program->usesUniform(Shader::kUniformColorOverlay))
        setOverlayColor(static_cast<uint32_t>(state->colorOverlayValue));

    // Lights.
    clearLights();
    if (program != nullptr) {
        const ShaderFeatureKey& key = program->getKey();
        const int wanted = static_cast<int>(ShaderFeatureKey::field(key.word0, 0, 4));
        const float worldScale = data != nullptr && data->node != nullptr ? data->node->worldScale : 1.0f;
        // The shaders light in view space: a draw without data has its
        // vertices in world space, and the matrices take them to view space
        // like any other.
        auto prepare = [&](ShaderLight* light) {
            if (cameraSpace)
                light->computeCameraSpaceParameters(camera);
            else
                light->computeViewSpaceParameters(camera, worldScale);
        };
        for (int i = 0; i < wanted && i < RenderState::kLightSlotCount; ++i) {
            const uint8_t id = state->lightSlots[i];
            if (id == 0 || id > 253)
                continue;
            if (ShaderLight* light = findShaderLight(id)) {
                prepare(light);
                addLight(light, false);
            }
        }
        if (key.bit(43) && state->perPixelLight != 0 && state->perPixelLight <= 253) {
            if (ShaderLight* light = findShaderLight(state->perPixelLight)) {
                prepare(light);
                addLight(light, true);
            }
        }
        // Tiling of the diffuse texture and its mixes.
        if (data != nullptr && key.bit(28)) {
            const int pairs = std::min<int>(data->renderState.diffuseMixCount + 1, 5);
            for (int i = 0; i < pairs; ++i)
                tiling[i] = data->renderState.tiling[i];
        }
    }

    applyCulling(state, data != nullptr);
    return true;
}

void Graphics20::updateUniforms()
{
    Shader* program = currentProgram;
    if (program == nullptr || program->getProgramName() == 0)
        return;
    if (!program->areSamplersUploaded())
        program->uploadSamplerUnits();
    const auto& bindings = program->getBindings();
    for (ShaderUniformBinding* binding : bindings) {
        if (binding == nullptr)
            continue;
        binding->prepare();
        binding->uploadIfChanged(binding->source);
    }

    ShaderCamera* cam = camera;
    if (cam != nullptr)
        cam->updateMatrices();
    const ShaderCamera& c = currentCameraOrDefault(cam);
    const Matrix4& P = c.projection;
    const Matrix4& V = c.view;
    const Matrix4& VP = c.viewProjection;
    const Matrix4& M = *modelMatrix;
    Matrix4 product;
    Matrix3 identity3;
    setIdentity(identity3);

    switch (matrixMode) {
    case kScreenSpaceMatrices:
        uploadMatrix4(program, Shader::kUniformTransformMatrix, P);
        // No model matrix in this mode: lit positions are the given ones.
        uploadMatrix4(program, Shader::kUniformLocalToWorldMatrix, identity);
        uploadMatrix4(program, Shader::kUniformWorldToViewMatrix, identity);
        uploadMatrix4(program, Shader::kUniformWorldToScreenMatrix, P);
        uploadMatrix3(program, Shader::kUniformWorldToViewNormalMatrix, identity3);
        uploadMatrix3(program, Shader::kUniformLocalToViewNormalMatrix, identity3);
        uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionCubeNormalMatrix, diagonalMatrix3(1.0f, -1.0f, 1.0f));
        uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionNormalMatrix, identity3);
        uploadVec3(program, Shader::kUniformCameraLocalPosition, Vec3{});
        uploadMatrix3(program, Shader::kUniformCameraDirectionAspectVectors, diagonalMatrix3(c.aspectX, c.aspectY, 1.0f));
        break;
    case kLightMatrices:
        matrixMultiply(product, M, lightViewProjection);
        uploadMatrix4(program, Shader::kUniformTransformMatrix, product);
        break;
    case kCameraMatrices: {
        uploadMatrix4(program, Shader::kUniformTransformMatrix, VP);
        // World coordinates: no model matrix.
        uploadMatrix4(program, Shader::kUniformLocalToWorldMatrix, identity);
        uploadMatrix3(program, Shader::kUniformLocalToViewNormalMatrix, normalMatrixOf(V));
        const Matrix3 half = diagonalMatrix3(0.5f, 0.5f, 0.5f);
        uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionNormalMatrix, half);
        uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionCubeNormalMatrix, negateSecondRow(half));
        uploadVec3(program, Shader::kUniformCameraLocalPosition, c.position);
        break;
    }
    default: {
        matrixMultiply(product, M, VP);
        uploadMatrix4(program, Shader::kUniformTransformMatrix, product);
        uploadMatrix4(program, Shader::kUniformLocalToWorldMatrix, M);
        if (program->usesUniform(Shader::kUniformLocalToWorldNormalMatrix))
            uploadMatrix3(program, Shader::kUniformLocalToWorldNormalMatrix, normalMatrixOf(M));
        const bool needsWorldToLocal = program->usesUniform(Shader::kUniformWorldToLocalMatrix) ||
                                       program->usesUniform(Shader::kUniformLocalToWorldReflectionNormalMatrix) ||
                                       program->usesUniform(Shader::kUniformLocalToWorldReflectionCubeNormalMatrix) ||
                                       program->usesUniform(Shader::kUniformCameraLocalPosition);
        if (needsWorldToLocal) {
            const Matrix4& worldToLocal = *getWorldToLocalMatrix();
            uploadMatrix4(program, Shader::kUniformWorldToLocalMatrix, worldToLocal);
            const Matrix3 reflection = reflectionNormalMatrix(worldToLocal);
            uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionNormalMatrix, reflection);
            uploadMatrix3(program, Shader::kUniformLocalToWorldReflectionCubeNormalMatrix, negateSecondRow(reflection));
            Vec3 local;
            matrixTransformPoint(local, c.position, worldToLocal);
            uploadVec3(program, Shader::kUniformCameraLocalPosition, local);
        }
        if (program->usesUniform(Shader::kUniformLocalToViewNormalMatrix))
            uploadMatrix3(program, Shader::kUniformLocalToViewNormalMatrix, normalMatrixOf(*getModelViewMatrix()));
        break;
    }
    }
    if (matrixMode == kCameraMatrices || matrixMode == kModelMatrices) {
        uploadMatrix4(program, Shader::kUniformWorldToViewMatrix, V);
        uploadMatrix4(program, Shader::kUniformWorldToScreenMatrix, VP);
        if (program->usesUniform(Shader::kUniformWorldToViewNormalMatrix))
            uploadMatrix3(program, Shader::kUniformWorldToViewNormalMatrix, normalMatrixOf(V));
        Matrix3 directions;
        const Vec3 axes[3] = {c.right, c.up, c.back};
        const float scales[3] = {c.aspectX, c.aspectY, 1.0f};
        for (int col = 0; col < 3; ++col) {
            directions.m[col * 3] = axes[col].x * scales[col];
            directions.m[col * 3 + 1] = axes[col].y * scales[col];
            directions.m[col * 3 + 2] = axes[col].z * scales[col];
        }
        uploadMatrix3(program, Shader::kUniformCameraDirectionAspectVectors, directions);
    }

    // Every mode.
    if (program->usesUniform(Shader::kUniformShadowMapCascadeDepths)) {
        float depths[4];
        for (int i = 0; i < 4; ++i) {
            const float d = c.cascadeSplits[i];
            depths[i] = d != 0.0f ? (P.m[14] - d * P.m[10]) / d * 0.5f + 0.5f : 0.0f;
        }
        if (program->updateUniformCache(Shader::kUniformShadowMapCascadeDepths, sizeof depths, depths) != 0)
            gl.uniform4fv(program->getUniformLocation(Shader::kUniformShadowMapCascadeDepths), 1, depths);
    }
    if (program->usesUniform(Shader::kUniformShadowMapSingleMatrix)) {
        Matrix4 single;
        if (program->usesUniform(Shader::kUniformShadowMapProjection1Vectors)) {
            Matrix4 bias;
            setIdentity(bias);
            bias.m[0] = 0.25f;
            bias.m[5] = 0.25f;
            bias.m[10] = 0.5f;
            bias.m[12] = 0.25f;
            bias.m[13] = 0.25f;
            bias.m[14] = 0.5f;
            Matrix4 toCascade;
            matrixMultiply(toCascade, M, cascadeMatrices[0]);
            matrixMultiply(single, toCascade, bias);
        } else {
            int cascade = forcedShadowCascade != 0 ? forcedShadowCascade
                                                   : static_cast<int>(ShaderFeatureKey::field(program->getKey().word0, 36, 3));
            cascade = std::clamp(cascade, 1, 4);
            matrixMultiply(single, M, cascadeMatrices[cascade - 1]);
        }
        uploadMatrix4(program, Shader::kUniformShadowMapSingleMatrix, single);
    }
    uploadVec3(program, Shader::kUniformCameraWorldPosition, matrixMode == kScreenSpaceMatrices ? Vec3{} : c.eye);

    const int keyLights = static_cast<int>(ShaderFeatureKey::field(program->getKey().word0, 0, 4));
    const int lights = std::min(keyLights, kMaxLights);
    if (lights > 0) {
        const float shadowColour[3] = {lightColors[0].m[0], lightColors[0].m[1], lightColors[0].m[2]};
        if (program->updateUniformCache(Shader::kUniformLightShadowColor, sizeof shadowColour, shadowColour) != 0)
            gl.uniform3fv(program->getUniformLocation(Shader::kUniformLightShadowColor), 1, shadowColour);
        if (program->updateUniformCache(Shader::kUniformLightColors, lights * 36, lightColors) != 0)
            gl.uniformMatrix3fv(program->getUniformLocation(Shader::kUniformLightColors), lights, GL_FALSE,
                                lightColors[0].m);
        if (program->updateUniformCache(Shader::kUniformLightParams, lights * 64, lightParams) != 0)
            gl.uniformMatrix4fv(program->getUniformLocation(Shader::kUniformLightParams), lights, GL_FALSE,
                                lightParams[0].m);
    }
    if (program->usesUniform(Shader::kUniformPointSize))
        gl.uniform1f(program->getUniformLocation(Shader::kUniformPointSize),
                     static_cast<float>(static_cast<int>(screenMetrics.contentScale * pointSize)));
    if (program->usesUniform(Shader::kUniformWindowToNormalized) && screenMetrics.surfaceWidth > 0 &&
        screenMetrics.surfaceHeight > 0) {
        windowToNormalized = Vec2{1.0f / static_cast<float>(screenMetrics.surfaceWidth),
                                  1.0f / static_cast<float>(screenMetrics.surfaceHeight)};
        const float v[2] = {windowToNormalized.x, windowToNormalized.y};
        if (program->updateUniformCache(Shader::kUniformWindowToNormalized, sizeof v, v) != 0)
            gl.uniform2fv(program->getUniformLocation(Shader::kUniformWindowToNormalized), 1, v);
    }
}

// ---------------------------------------------------------------------------
// Clip masks

namespace {

// Projects a local point of a node to window pixels.
Vec2 projectToWindow(const Matrix4& model, const Matrix4& viewProjection, Vec3 local, const GL2ESGraphicsDriver::Rect& viewport)
{
    Vec3 world;
    matrixTransformPoint(world, local, model);
    const float* m = viewProjection.m;
    const float cx = m[0] * world.x + m[4] * world.y + m[8] * world.z + m[12];
    const float cy = m[1] * world.x + m[5] * world.y + m[9] * world.z + m[13];
    const float cw = m[3] * world.x + m[7] * world.y + m[11] * world.z + m[15];
    const float w = cw != 0.0f ? cw : 1.0f;
    return Vec2{(cx / w * 0.5f + 0.5f) * static_cast<float>(viewport.x + viewport.width),
                (cy / w * 0.5f + 0.5f) * static_cast<float>(viewport.y + viewport.height)};
}

// x0 equals one of the others and the remaining two equal each other.
bool axisAligned(const float v[4])
{
    auto near = [](float a, float b) { return std::fabs(a - b) <= 0.01f; };
    for (int partner = 1; partner < 4; ++partner) {
        if (!near(v[0], v[partner]))
            continue;
        int rest[2];
        int n = 0;
        for (int i = 1; i < 4; ++i)
            if (i != partner)
                rest[n++] = i;
        return near(v[rest[0]], v[rest[1]]);
    }
    return false;
}

bool isAncestorOf(const DisplayObject* candidate, const DisplayObject* node)
{
    for (const DisplayObject* p = node != nullptr ? node->getParent() : nullptr; p != nullptr; p = p->getParent())
        if (p == candidate)
            return true;
    return false;
}

}  // namespace

bool Graphics20::applyClipMask(DisplayObject* mask)
{
    if (mask == nullptr)
        return false;
    // The chain above the mask, recomputed top down.
    std::vector<DisplayObject*> chain;
    for (DisplayObject* n = mask; n != nullptr && n->getParent() != nullptr; n = n->getParent())
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->updateWorldTransform();
    mask->updateGeometry();

    GL2ESGraphicsDriver* driver = graphicsDriver;
    if (auto* sprite = dynamic_cast<Sprite*>(mask)) {
        const VertexAttributeArray* positions = sprite->getPositionArray();
        const int needed = sprite->isSliceMode() ? 16 : 4;
        if (positions != nullptr && positions->getData() != nullptr && positions->glType == GL_FLOAT &&
            positions->components >= 3 && static_cast<int>(positions->vertexCount) >= needed) {
            static const int kQuadCorners[4] = {0, 1, 2, 3};
            static const int kGridCorners[4] = {0, 3, 12, 15};
            const int* corners = sprite->isSliceMode() ? kGridCorners : kQuadCorners;
            const ShaderCamera& cam = currentCameraOrDefault(camera);
            if (camera != nullptr)
                camera->updateMatrices();
            const GL2ESGraphicsDriver::Rect viewport = driver->getViewport();
            float xs[4];
            float ys[4];
            const auto* data = reinterpret_cast<const float*>(positions->getData());
            const size_t step = positions->packedSize / sizeof(float);
            for (int i = 0; i < 4; ++i) {
                const float* p = data + static_cast<size_t>(corners[i]) * step;
                const Vec2 w = projectToWindow(sprite->world, cam.viewProjection, Vec3{p[0], p[1], p[2]}, viewport);
                xs[i] = w.x;
                ys[i] = w.y;
            }
            if (axisAligned(xs) && axisAligned(ys)) {
                const float minX = *std::min_element(xs, xs + 4);
                const float maxX = *std::max_element(xs, xs + 4);
                const float minY = *std::min_element(ys, ys + 4);
                const float maxY = *std::max_element(ys, ys + 4);
                driver->setScissor(static_cast<int32_t>(std::lround(minX)), static_cast<int32_t>(std::lround(minY)),
                                   static_cast<int32_t>(std::lround(maxX - minX)),
                                   static_cast<int32_t>(std::lround(maxY - minY)));
                if (drawFramebuffer != nullptr)
                    drawFramebuffer->stencilMask = nullptr;
                return false;
            }
        }
    }

    if (drawFramebuffer != nullptr && drawFramebuffer->stencilMask == mask)
        return true;
    if (drawFramebuffer == nullptr || !isAncestorOf(drawFramebuffer->stencilMask, mask)) {
        driver->setStencilMask(0xFFFFFFFFu);
        gl.clear(GL_STENCIL_BUFFER_BIT);
    }
    driver->disableBlending();
    driver->disableCulling();
    driver->disableDepthTest();
    driver->disableDepthWrite();
    driver->disableColorWrite();
    driver->enableStencilTest();
    driver->setStencilMask(0xFFFFFFFFu);
    driver->setStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE, GL_FRONT_AND_BACK);
    driver->setStencilFunc(GL_ALWAYS, 1, 255, GL_FRONT_AND_BACK);
    useModelMatrix(&mask->world);
    mask->updateGeometry();
    mask->drawNow();
    if (mask->maskIncludesSubtree()) {
        DisplayObject* end = mask->getDisplayListLast();
        for (DisplayObject* n = mask->getDisplayListNext(); n != nullptr;) {
            const bool inside = isAncestorOf(mask, n);
            if (!inside)
                break;
            const bool prepared = n->getLastRenderedFrame() == frameCounter;
            // What the draw walk did not show stays out of the mask too.
            if (n->getVisibleCount() < 1 || n->hidesChildren()) {
                n = n->getDisplayListLast()->getDisplayListNext();
                continue;
            }
            if (!prepared)
                n->updateWorldTransform();
            if ((n->flags & DisplayObject::kDrawable) != 0 && n->getMainRenderData() != nullptr) {
                useModelMatrix(&n->world);
                n->updateGeometry();
                n->drawNow();
            }
            if (n == end)
                break;
            n = n->getDisplayListNext();
        }
    }
    driver->enableColorWrite();
    if (drawFramebuffer != nullptr)
        drawFramebuffer->stencilMask = mask;
    return true;
}

// ---------------------------------------------------------------------------
// Batched geometry

namespace {

float readComponent(const uint8_t* p, uint32_t glType, bool normalized)
{
    switch (glType) {
    case GL_FLOAT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case GL_SHORT: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
    }
    case GL_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
    }
    case GL_BYTE: {
        const auto v = static_cast<int8_t>(*p);
        return normalized ? std::max(static_cast<float>(v) / 127.0f, -1.0f) : static_cast<float>(v);
    }
    case GL_UNSIGNED_BYTE:
        return normalized ? static_cast<float>(*p) / 255.0f : static_cast<float>(*p);
    default:
        return 0.0f;
    }
}

int8_t packNormalComponent(float c)
{
    const int v = static_cast<int>((c * 255.0f - 1.0f) * 0.5f);
    return static_cast<int8_t>(std::clamp(v, -128, 127));
}

}  // namespace

void Graphics20::batchGeometry(const uint16_t* indices, int triangleCount, VertexAttributeArray* const* streams,
                               int streamCount, RenderQueue* queue, RenderData* data, bool mirrored, float blend)
{
    BatchCursors* cursors = queue != nullptr ? queue->getBatchCursors() : nullptr;
    Shader* program = currentProgram;
    if (cursors == nullptr || program == nullptr || streams == nullptr || streamCount < 1 || streams[0] == nullptr ||
        triangleCount < 0 || (triangleCount > 0 && indices == nullptr))
        return;
    const int n = static_cast<int>(streams[0]->vertexCount);
    const size_t indexBytes = static_cast<size_t>(triangleCount) * 6;
    // Never past the room the queue laid out.
    if (cursors->vertexBase + n > cursors->vertexCapacity || cursors->indices == nullptr ||
        (cursors->indexEnd != nullptr && cursors->indices + indexBytes > cursors->indexEnd))
        return;

    const DisplayObject* owner = data != nullptr ? data->node : nullptr;
    Matrix4 worldMatrix;
    setIdentity(worldMatrix);
    if (owner != nullptr)
        worldMatrix = owner->world;
    const Matrix3 normalMatrix = normalMatrixOf(worldMatrix);

    // Indices, offset by the vertices already in the sub-batch.
    const auto base = static_cast<uint16_t>(cursors->vertexBase);
    uint8_t* out = cursors->indices;
    for (int t = 0; t < triangleCount; ++t) {
        uint16_t tri[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        if (mirrored)
            std::swap(tri[1], tri[2]);
        for (uint16_t& i : tri)
            i = static_cast<uint16_t>(i + base);
        std::memcpy(out, tri, sizeof tri);
        out += sizeof tri;
    }
    cursors->indices = out;

    const uint32_t ownerRGBA = data != nullptr ? static_cast<uint32_t>(data->renderState.color) : 0xFFFFFFFFu;
    const uint8_t ownerBytes[4] = {static_cast<uint8_t>(ownerRGBA >> 24), static_cast<uint8_t>(ownerRGBA >> 16),
                                   static_cast<uint8_t>(ownerRGBA >> 8), static_cast<uint8_t>(ownerRGBA)};
    const bool tint = data != nullptr && data->renderState.hasFeature(RenderState::kFeatureColor);

    for (const Shader::AttributeSlot* slot : program->getAttributesByLocation()) {
        if (slot == nullptr || slot->attributeId < 0 || slot->attributeId >= BatchCursors::kAttributeIds)
            continue;
        const int id = slot->attributeId;
        uint8_t* dest = cursors->vertices[id];
        const int destBytes = Shader::attributeBytesPerVertex(id);
        if (dest == nullptr || destBytes == 0)
            continue;
        const VertexAttributeArray* stream = nullptr;
        for (int i = 0; i < streamCount; ++i)
            if (streams[i] != nullptr && streams[i]->attributeSlot == slot->dataKind)
                stream = streams[i];
        const uint8_t* source = nullptr;
        if (stream != nullptr && stream->vertexCount >= static_cast<uint32_t>(n)) {
            if (stream->isKeyFramed()) {
                std::vector<uint8_t>& scratch = nextScratchBuffer();
                scratch.resize(stream->frameBytes());
                source = stream->getFrameData(true, scratch.data(), blend);
            } else {
                source = stream->getData();
            }
        }
        if (source == nullptr) {
            if (id == Shader::kAttributeNormal) {
                Vec3 up;
                matrix3TransformVec3(up, Vec3{1.0f / 255.0f, 1.0f, 1.0f / 255.0f}, normalMatrix);
                up = normalized(up);
                const int8_t packed[4] = {packNormalComponent(up.x), packNormalComponent(up.y),
                                          packNormalComponent(up.z), 0};
                for (int v = 0; v < n; ++v)
                    std::memcpy(dest + static_cast<size_t>(v) * 4, packed, 4);
            } else if (id == Shader::kAttributeColor) {
                for (int v = 0; v < n; ++v)
                    std::memcpy(dest + static_cast<size_t>(v) * 4, ownerBytes, 4);
            } else {
                std::memset(dest, 0, static_cast<size_t>(n) * static_cast<size_t>(destBytes));
            }
            cursors->vertices[id] = dest + static_cast<size_t>(n) * static_cast<size_t>(destBytes);
            continue;
        }
        const size_t stride = stream->packedSize;
        const size_t element = stream->elementSize != 0 ? stream->elementSize : 1;
        const int components = stream->components;
        auto component = [&](int v, int c) {
            return c < components ? readComponent(source + static_cast<size_t>(v) * stride + static_cast<size_t>(c) * element,
                                                  stream->glType, stream->normalized)
                                  : 0.0f;
        };
        for (int v = 0; v < n; ++v) {
            uint8_t* o = dest + static_cast<size_t>(v) * static_cast<size_t>(destBytes);
            if (id == Shader::kAttributePosition) {
                Vec3 p{component(v, 0), component(v, 1), component(v, 2)};
                Vec3 w;
                matrixTransformPoint(w, p, worldMatrix);
                const float f[3] = {w.x, w.y, w.z};
                std::memcpy(o, f, sizeof f);
            } else if (id == Shader::kAttributeNormal || id == Shader::kAttributeBinormal ||
                       id == Shader::kAttributeTangent) {
                Vec3 t;
                matrix3TransformVec3(t, Vec3{component(v, 0), component(v, 1), component(v, 2)}, normalMatrix);
                t = normalized(t);
                const int8_t packed[4] = {packNormalComponent(t.x), packNormalComponent(t.y), packNormalComponent(t.z),
                                          0};
                std::memcpy(o, packed, 4);
            } else if (id == Shader::kAttributeColor) {
                uint8_t rgba[4] = {255, 255, 255, 255};
                if (stream->glType == GL_UNSIGNED_BYTE) {
                    for (int c = 0; c < 4 && c < components; ++c)
                        rgba[c] = source[static_cast<size_t>(v) * stride + static_cast<size_t>(c)];
                } else {
                    for (int c = 0; c < 4 && c < components; ++c)
                        rgba[c] = static_cast<uint8_t>(std::clamp(component(v, c), 0.0f, 1.0f) * 255.0f + 0.5f);
                }
                if (tint)
                    for (int c = 0; c < 4; ++c)
                        rgba[c] = static_cast<uint8_t>((rgba[c] * ownerBytes[c]) >> 8);
                std::memcpy(o, rgba, 4);
            } else if (stream->glType == GL_FLOAT && static_cast<int>(stride) == destBytes) {
                std::memcpy(o, source + static_cast<size_t>(v) * stride, static_cast<size_t>(destBytes));
            } else {
                // Float destinations; other formats are converted component by component.
                const int count = destBytes / 4;
                for (int c = 0; c < count; ++c) {
                    const float f = component(v, c);
                    std::memcpy(o + static_cast<size_t>(c) * 4, &f, 4);
                }
            }
        }
        cursors->vertices[id] = dest + static_cast<size_t>(n) * static_cast<size_t>(destBytes);
    }
}

