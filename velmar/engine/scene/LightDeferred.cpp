// The deferred-lighting draw of one light: the stencil volume and the
// full-screen grid lit with the light's deferred shader.
#include <cmath>

#include "velmar/engine/drawables/ShadowVolumeRecord.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureIds.h"

std::string Light::defaultDeferredShaderName;

namespace {

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Bits of the deferred-light key.
constexpr int kGlobalAmbientBit = 0;
constexpr int kIncludeReflectionsBit = 4;
constexpr int kReflectionCubeBit = 5;
constexpr int kReflectionsEnabledBit = 13;
constexpr int kReflectionFresnelBit = 14;
constexpr int kFogBit = 16;
// Bits of the stencil volume's material key.
constexpr int kFramebufferFetchBit = 59;
constexpr int kPackedFetchBit = 64 + 4;
// The sampler uniform textureReflectionMap.
constexpr int kReflectionMapUniform = 37;

float dot3(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Binds a texture on the unit of a sampler the program declares.
void bindSampler(Shader* program, int uniformId, uint32_t name, bool cube)
{
    // A program without this sampler, or one that reports unit 255 for it, is skipped, so the
    // caller can offer the full set of textures to whatever shader was picked.
    if (!program->usesUniform(uniformId))
        return;
    const uint8_t unit = program->getUnitOfUniform(uniformId);
    if (unit == 255)
        return;
    if (cube)
        graphicsDriver->bindTextureCube(unit, name);
    else
        graphicsDriver->bindTexture2D(unit, name);
}

uint32_t nameOf(const TextureIds* ids)
{
    // A missing texture becomes name 0, which in GL means no texture. The unit is then cleared
    // instead of still showing what an earlier draw left there.
    return ids != nullptr ? ids->textureId : 0;
}

}  // namespace

void Light::buildSphereVolume()
{
    // 0.9510565 is cos 18°, half of the 36° between neighbouring vertices of a ring. Dividing by
    // it puts the midpoints of the equator's edges exactly on fadeEnd: with 200 the vertices sit
    // at about 210.3. Without it, those straight edges would cut inside the light's range.
    const float radius = fadeEnd / 0.9510565f;
    // Two poles plus 9 rings of 10 vertices give 92. Two caps of 10 triangles plus 8 bands of 20
    // give 180. The loops below must fill exactly these counts, because the draw call takes its
    // sizes from them.
    volumeVertexCount = 92;
    volumeTriangleCount = 180;
    volumeVertices.assign(static_cast<size_t>(volumeVertexCount) * 3, 0.0f);
    volumeIndices.clear();
    volumeIndices.reserve(static_cast<size_t>(volumeTriangleCount) * 3);

    // Vertex 0 is the bottom pole; assign() has already zeroed its x and z.
    volumeVertices[1] = -radius;
    for (int i = 1; i <= 9; ++i) {
        // Rings climb in 18° steps of latitude, from -72° at i = 1 to 72° at i = 9.
        const float phi = static_cast<float>(18 * i - 90) * kDegrees;
        for (int j = 0; j < 10; ++j) {
            const float theta = static_cast<float>(36 * j) * kDegrees;
            // Ring i starts at vertex 1 + 10 * (i - 1), so the last ring vertex is 1 + 80 + 9 = 90
            // and the top pole takes 91.
            float* v = &volumeVertices[static_cast<size_t>(1 + 10 * (i - 1) + j) * 3];
            v[0] = -radius * std::cos(phi) * std::sin(theta);
            v[1] = radius * std::sin(phi);
            v[2] = radius * std::cos(phi) * std::cos(theta);
        }
    }
    volumeVertices[91 * 3 + 1] = radius;

    auto triangle = [this](int a, int b, int c) {
        volumeIndices.push_back(static_cast<uint16_t>(a));
        volumeIndices.push_back(static_cast<uint16_t>(b));
        volumeIndices.push_back(static_cast<uint16_t>(c));
    };
    for (int k = 1; k <= 9; ++k)
        triangle(0, k, k + 1);
    // Closes the bottom fan from the last vertex of the first ring back to its first.
    triangle(0, 10, 1);
    for (int i = 1; i <= 8; ++i) {
        for (int j = 0; j < 10; ++j) {
            const int a = 1 + 10 * (i - 1) + j;
            // The modulo joins a ring's last column to its first. For i = 1, j = 9, a is 10 and b
            // is 1, giving the triangles (10, 20, 1) and (1, 20, 11).
            const int b = 1 + 10 * (i - 1) + (j + 1) % 10;
            triangle(a, a + 10, b);
            triangle(b, a + 10, b + 10);
        }
    }
    // The top cap runs against the top ring's side edges, so it faces out
    // like the rest and the stencil counts its faces the right way round.
    for (int k = 82; k <= 90; ++k)
        triangle(k, k - 1, 91);
    triangle(81, 90, 91);
}

void Light::buildConeVolume()
{
    const float end = fadeEnd;
    // spotOuterAngle is the full opening angle, hence the half. The division widens the rim so
    // that the straight edges between its 20 vertices stay outside the true circle: with the
    // defaults 21° and 200 the circle is about 37.1, the rim 39.0 and its edge midpoints 38.5.
    const float rim = end / 0.95105654f * std::tan(spotOuterAngle * 0.5f * kDegrees);
    volumeVertexCount = 22;
    volumeTriangleCount = 40;
    volumeVertices.assign(static_cast<size_t>(volumeVertexCount) * 3, 0.0f);
    volumeIndices.clear();
    volumeIndices.reserve(static_cast<size_t>(volumeTriangleCount) * 3);

    // Vertex 0 stays at the origin as the apex and vertex 1 is the centre of the base. The cone
    // opens along -z, which drawStencilVolume relies on when it builds the model matrix.
    volumeVertices[1 * 3 + 2] = -end;
    for (int k = 2; k <= 21; ++k) {
        // The angle runs from 72° down to -270° in 18° steps, so 20 vertices close the circle
        // without a duplicate.
        const float alpha = static_cast<float>(72 - 18 * (k - 2)) * kDegrees;
        float* v = &volumeVertices[static_cast<size_t>(k) * 3];
        v[0] = rim * std::cos(alpha);
        v[1] = rim * std::sin(alpha);
        v[2] = -end;
    }
    // The rim runs clockwise seen from the apex; these orders make every
    // face look outwards, as the sphere's do.
    for (int k = 2; k <= 21; ++k) {
        // The last rim vertex, 21, connects back to 2, the first one.
        const int next = k == 21 ? 2 : k + 1;
        // Each rim step adds one side triangle from the apex and one base triangle from vertex 1.
        // The two use the shared edge in opposite directions, as neighbouring faces of a closed
        // mesh must.
        volumeIndices.push_back(0);
        volumeIndices.push_back(static_cast<uint16_t>(next));
        volumeIndices.push_back(static_cast<uint16_t>(k));
        volumeIndices.push_back(1);
        volumeIndices.push_back(static_cast<uint16_t>(k));
        volumeIndices.push_back(static_cast<uint16_t>(next));
    }
}

// Counts volume faces that lie behind the scene: back faces add one, front faces subtract one. The
// result is non-zero where the visible surface lies between the two, and this also holds with the
// camera inside the volume, where only back faces remain to be counted. The early returns leave
// the GL state untouched, and the caller then lights without a stencil test.
bool Light::drawStencilVolume(const ShaderFeatureKey& key)
{
    if (graphics == nullptr || graphicsDriver == nullptr)
        return false;
    if (lightType == kLightPoint) {
        setIdentity(volumeModelMatrix);
    } else if (lightType == kLightSpot) {
        // The cone mesh opens along -z, so the model's z axis has to be the reversed light
        // direction.
        Vec3 axis{-directionX, -directionY, -directionZ};
        const float length = std::sqrt(dot3(axis, axis));
        if (length <= 0.0f)
            return false;
        axis = Vec3{axis.x / length, axis.y / length, axis.z / length};
        // Any unit vector not parallel to the axis seeds the other two.
        const Vec3 seed = std::fabs(axis.y) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
        // seed x axis, then axis x ax, give a right-handed basis. A mirrored one would swap front
        // and back faces and with them the stencil counts. For a light pointing straight down,
        // axis is (0, 1, 0), the seed is (1, 0, 0), ax becomes (0, 0, 1) and ay (1, 0, 0).
        Vec3 ax{seed.y * axis.z - seed.z * axis.y, seed.z * axis.x - seed.x * axis.z,
                seed.x * axis.y - seed.y * axis.x};
        const float axLength = std::sqrt(dot3(ax, ax));
        ax = Vec3{ax.x / axLength, ax.y / axLength, ax.z / axLength};
        const Vec3 ay{axis.y * ax.z - axis.z * ax.y, axis.z * ax.x - axis.x * ax.z, axis.x * ax.y - axis.y * ax.x};
        Matrix4& m = volumeModelMatrix;
        m.m[0] = ax.x, m.m[1] = ax.y, m.m[2] = ax.z, m.m[3] = 0.0f;
        m.m[4] = ay.x, m.m[5] = ay.y, m.m[6] = ay.z, m.m[7] = 0.0f;
        m.m[8] = axis.x, m.m[9] = axis.y, m.m[10] = axis.z, m.m[11] = 0.0f;
    } else {
        return false;
    }
    // The fourth column moves the volume to the light; it is shared by the point and spot
    // branches, which set the axes only.
    volumeModelMatrix.m[12] = x;
    volumeModelMatrix.m[13] = y;
    volumeModelMatrix.m[14] = z;
    volumeModelMatrix.m[15] = 1.0f;
    graphics->useModelMatrix(&volumeModelMatrix);

    GL2ESGraphicsDriver* driver = graphicsDriver;
    // This pass may change nothing but the stencil. Colour and depth writes go off, and culling
    // goes off because one draw has to count both front and back faces.
    driver->disableColorWrite();
    driver->disableBlending();
    driver->disableDepthWrite();
    driver->enableDepthTest();
    driver->setDepthFunc(GL_LESS);
    driver->disableCulling();
    FrameBuffer* target = graphics->getDrawFramebuffer();
    // A GL clear is limited by the scissor rectangle and the stencil write mask, so both are
    // opened up first. Otherwise counts from elsewhere could survive outside them.
    if (target != nullptr)
        target->resetScissor();
    driver->setStencilMask(0xFFu);
    gl.clear(GL_STENCIL_BUFFER_BIT);
    driver->enableStencilTest();
    // The wrapping operations matter because faces arrive in no useful order. A front face drawn
    // first takes 0 to 255 and the back face brings it back to 0, where a clamped decrement would
    // leave a false 1.
    driver->setStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP, GL_BACK);
    driver->setStencilOp(GL_KEEP, GL_DECR_WRAP, GL_KEEP, GL_FRONT);
    // The stencil comparison lets everything through, so the depth test alone decides what is
    // counted.
    driver->setStencilFunc(GL_ALWAYS, 1, 0xFFu, GL_FRONT_AND_BACK);

    // The mesh is rebuilt on each call, so changes to fadeEnd or spotOuterAngle need no dirty
    // flag.
    if (lightType == kLightPoint)
        buildSphereVolume();
    else
        buildConeVolume();

    // If no program or draw data is available, the stencil stays at 0 and the function still
    // returns true. The grid's not-equal-to-0 test then rejects every pixel and the light adds
    // nothing.
    Shader* program = getShaderVariant(0, key);
    RenderData* data = graphics->getDirectDrawData();
    if (program != nullptr && data != nullptr) {
        graphics->useProgram(program);
        data->beginDirectDraw(program, 1);
        data->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12,
                                        volumeVertices.data());
        if (target != nullptr)
            target->resetScissor();
        graphics->drawElements(data, GL_TRIANGLES, volumeTriangleCount * 3, GL_UNSIGNED_SHORT, 0,
                               volumeIndices.data(), volumeVertexCount);
        data->endDirectDraw();
    }
    // Only colour writes are restored here. The stencil test stays on and culling and depth writes
    // stay off, so the caller sets the rest of the state it needs.
    driver->enableColorWrite();
    return true;
}

void Light::renderDeferredLight(const TextureIds* gbuffer0, const TextureIds* gbuffer1, const TextureIds* gbuffer2,
                                const TextureIds* extraTexture, const ShaderFeatureKey& passKey, bool includeAmbient,
                                bool framebufferFetch, bool packedFramebufferFetch)
{
    // Lights dimmer than 0.01 are dropped before any GL work.
    if (!enabled || intensity < 0.01f || graphics == nullptr || graphicsDriver == nullptr)
        return;
    Camera* camera = layer != nullptr ? layer->getCamera() : nullptr;
    if (camera == nullptr)
        return;
    camera->updateMatrices();
    Vec3 forward, up, right;
    camera->getAxes(forward, up, right);

    const bool positional = lightType == kLightPoint || lightType == kLightSpot;
    // Point and spot lights are tested against the view frustum as a sphere of radius fadeEnd; a
    // spot's direction is ignored. Directional types have no bounds and skip this.
    if (positional) {
        const Vec3 offset{x - camera->position.x, y - camera->position.y, z - camera->position.z};
        const float d = dot3(offset, forward);
        const float r = fadeEnd;
        if (d > camera->getFarDistance() + r || d < camera->getNearDistance() - r)
            return;
        // At depth d the frustum reaches d * tanY from its centre line. Its side is slanted, so
        // the sphere's radius counts for r * secY along the up axis. For a 45° half angle, d = 100
        // and r = 10, the limit is 100 + 14.1.
        if (std::fabs(dot3(offset, up)) > d * camera->tanY + r * camera->secY)
            return;
        if (std::fabs(dot3(offset, right)) > d * camera->tanX + r * camera->secX)
            return;
    }

    // Runs before parameterMatrix is read through g below.
    computeShaderParameters();
    graphics->setCamera(camera);

    IGraphics& front = *graphics;
    const float* g = parameterMatrix;
    front.lightColor = Vec3{colorR / 255.0f, colorG / 255.0f, colorB / 255.0f};
    front.dirToLight = Vec3{g[0], g[1], g[2]};
    front.lightFalloffExponent = falloffExponent;
    front.shadowMapBias = shadowBias;
    // The diffuse strength is split into an ambient share and the remainder, while the specular
    // strength skips diffuseFactor. With the default factors and an intensity of 0.5 the vector is
    // (0.1, 0.4, 0.5).
    const float f = diffuseFactor * intensity;
    front.lightStrength = Vec3{ambientFraction * f, (1.0f - ambientFraction) * f, specularFactor * intensity};
    // Other light types leave the previous spot parameters in place, so a shader for them must not
    // depend on these.
    if (lightType == kLightSpot)
        front.lightSpotParams = Vec4{g[8], g[9], g[10], g[11]};
    front.lightFadeParams = Vec2{g[4], g[5]};

    ShaderFeatureKey volumeKey;
    volumeKey.setBit(kFramebufferFetchBit, framebufferFetch);
    volumeKey.setBit(kPackedFetchBit, packedFramebufferFetch);
    // Has to come before the grid's setup: it fills the stencil the grid tests against, and it
    // changes the program, blending and depth state that are set again below.
    const bool volumeDrawn = drawStencilVolume(volumeKey);

    // From the pass key's first word only the kFeatureMask0 bits are merged in, whereas its second
    // word is taken whole.
    ShaderFeatureKey key = deferredKey | ShaderFeatureKey(passKey.word0 & ShaderFeatureKey::kFeatureMask0,
                                                          passKey.word1);
    const RenderFlags* flags = front.getRenderFlags();
    key.setBit(kFogBit, flags != nullptr && flags->fogOn != 0);
    TextureData* reflection = front.getReflectionTexture();
    // A reflection counts only if it exists, is not the shared empty texture and already has a GL
    // name. Otherwise the pointer stays null and both the key bits and the binding are skipped.
    const TextureIds* reflectionIds = reflection != nullptr && reflection != emptyTexture() &&
                                              reflection->glIds.textureId != 0
                                          ? &reflection->glIds
                                          : nullptr;
    // Only a plain directional light takes on the global ambient term, and only when the caller
    // asks for it. Reflections join it from level 1 and the Fresnel bit from level 2.
    if (includeAmbient && lightType == kLightDirectional) {
        const int32_t level = flags != nullptr ? flags->reflectionsLevel : 0;
        if (level >= 1 && reflectionIds != nullptr) {
            key.setBit(kGlobalAmbientBit, true);
            key.setBit(kIncludeReflectionsBit, true);
            key.setBit(kReflectionsEnabledBit, true);
            key.setBit(kReflectionCubeBit, reflectionIds->isCubeMap || reflection->isCubeMap);
            key.setBit(kReflectionFresnelBit, level > 1);
        } else {
            key.setBit(kGlobalAmbientBit, true);
        }
    }

    // The light's own shader name wins, then the shared default, then this one. Changing the
    // shared default therefore affects every light without a name of its own.
    std::string name = "DL_DefaultLight";
    if (!shaderName.empty())
        name = shaderName;
    else if (!defaultDeferredShaderName.empty())
        name = defaultDeferredShaderName;
    Shader* program = getShaderVariantByName(name, key);
    RenderData* data = front.getDirectDrawData();
    GL2ESGraphicsDriver* driver = graphicsDriver;
    if (program != nullptr && data != nullptr) {
        front.useProgram(program);
        front.useCameraMatrices();

        bindSampler(program, Shader::kUniformTextureNormalMap, nameOf(gbuffer0), false);
        bindSampler(program, Shader::kUniformTextureSpecularMap, nameOf(gbuffer1), false);
        bindSampler(program, Shader::kUniformTextureDiffuse, nameOf(gbuffer2), false);
        VolumetricShadowInput* shadowInput = getVolumetricShadowInput();
        bindSampler(program, Shader::kUniformTextureShadow,
                    nameOf(shadowInput != nullptr ? shadowInput->getMaskTexture() : nullptr), false);
        bindSampler(program, Shader::kUniformTextureShadowMap, nameOf(front.getShadowMapTexture()), false);
        bindSampler(program, Shader::kUniformTextureDepthMap, nameOf(extraTexture), false);
        if (reflectionIds != nullptr)
            bindSampler(program, kReflectionMapUniform, reflectionIds->textureId,
                        reflectionIds->isCubeMap || reflection->isCubeMap);

        // With framebuffer fetch the shader can read the target's pixel itself, so fixed-function
        // blending is switched off.
        if (framebufferFetch) {
            driver->disableBlending();
        } else {
            driver->enableBlending();
            driver->setBlendMode(1);
        }
        driver->disableDepthWrite();
        driver->enableDepthTest();
        // The grid lies at depth 1, so "greater" passes only where something nearer was drawn.
        // Background pixels still at depth 1 fail and are not lit.
        driver->setDepthFunc(GL_GREATER);
        if (volumeDrawn) {
            driver->enableStencilTest();
            // The grid only reads the marks; keeping the stencil unchanged lets all of its
            // triangles test the same values.
            driver->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_FRONT_AND_BACK);
            driver->setStencilFunc(GL_NOTEQUAL, 0, 0xFFu, GL_FRONT_AND_BACK);
        } else {
            driver->disableStencilTest();
        }

        data->beginDirectDraw(program, 1);
        data->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, kGridPositions);
        data->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, 0, GL_FLOAT, 2, false, 8,
                                        kGridTexCoords);
        // Declared outside the if so that the pointer handed over still refers to live storage at
        // the draw call.
        float rays[27];
        if (program->usesAttribute(Shader::kAttributePositionWorld)) {
            const Vec3& eye = camera->eye;
            for (int v = 0; v < 9; ++v) {
                // Each grid vertex gets the world point one unit ahead of the eye along its view
                // ray. The top left vertex (-1, 1) becomes eye + forward - tanX * right + tanY *
                // up.
                const float gx = kGridPositions[v * 3] * camera->tanX;
                const float gy = kGridPositions[v * 3 + 1] * camera->tanY;
                rays[v * 3] = eye.x + forward.x + gx * right.x + gy * up.x;
                rays[v * 3 + 1] = eye.y + forward.y + gx * right.y + gy * up.y;
                rays[v * 3 + 2] = eye.z + forward.z + gx * right.z + gy * up.z;
            }
            data->setShaderAttributePointer(Shader::kAttributePositionWorld, 0, GL_FLOAT, 3, false, 12, rays);
        }
        FrameBuffer* target = front.getDrawFramebuffer();
        if (target != nullptr)
            target->resetScissor();
        // Set for this one draw and put back to 0 right after, so later draws do not inherit it.
        front.forcedShadowCascade = 1;
        front.drawElements(data, GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, 0, kGridIndices, 9);
        front.forcedShadowCascade = 0;
        data->endDirectDraw();
    }

    // Runs even when the grid could not be drawn, because the volume's marks would otherwise
    // remain for the next user of the stencil.
    if (volumeDrawn) {
        FrameBuffer* target = front.getDrawFramebuffer();
        if (target != nullptr)
            target->resetScissor();
        driver->setStencilMask(0xFFu);
        gl.clear(GL_STENCIL_BUFFER_BIT);
        // Later full-screen draws of the pass (fog, the next light) must not
        // meet a stencil test against the cleared buffer.
        driver->disableStencilTest();
    }
}
