#include "velmar/engine/graphics/Shader.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ShaderTypeDeferredLighting.h"
#include "velmar/engine/graphics/ShaderTypeFlat.h"
#include "velmar/engine/graphics/ShaderTypeMega.h"
#include "velmar/engine/graphics/ShaderUniformBinding.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFile.h"

namespace {

constexpr int32_t kEngineStartedEvent = 0;
constexpr int32_t kShutDownEvent = 5;
constexpr int32_t kReleaseGLEvent = 23;
constexpr int kNoUnit = 255;

const char* const kUniformNames[Shader::kUniformCount] = {
    "transformMatrix",
    "modelViewMatrix",
    "localToViewNormalMatrix",
    "globalColor",
    "pointSize",
    "textureDiffuse",
    "textureLightMap",
    "fogColor",
    "fogParams",
    "lightColors[0]",
    "vLightShadowColor",
    "lightParams[0]",
    "animationBlend",
    "textureNormalMap",
    "worldToViewNormalMatrix",
    "textureSpecularMap",
    "textureGlossMap",
    "worldToViewMatrix",
    "globalAmbient",
    "lightMapModifier",
    "cameraDirectionWorldSpaceAspectVectors",
    "cameraLocalPosition",
    "cameraWorldPosition",
    "cameraDepthProjParams",
    "depthNonPerspectiveClipSpaceToNormalizedLinearParams",
    "depthNormalizedLinearToActualParams",
    "diffuseModifier",
    "localToWorldMatrix",
    "localToWorldNormalMatrix",
    "worldToLocalMatrix",
    "specularIntensity",
    "glossiness",
    "glossAdd",
    "glossMultiply",
    "positionInterpolation",
    "textureShadowMap",
    "textureDepthMap",
    "textureReflectionMap",
    "textureMix2",
    "textureMix3",
    "textureMix4",
    "textureMix5",
    "textureMixMask",
    "textureNormalMapMix2",
    "textureNormalMapMix3",
    "textureNormalMapMix4",
    "textureNormalMapMix5",
    "textureDiffuseEtcAlpha",
    "textureShadow",
    "mix1Tiling",
    "mix2Tiling",
    "mix3Tiling",
    "mix4Tiling",
    "mix5Tiling",
    "localToWorldReflectionNormalMatrix",
    "localToWorldReflectionCubeNormalMatrix",
    "worldToScreenMatrix",
    "time",
    "shadowMapSingleMatrix",
    "shadowMapProjection1Vectors[0]",
    "shadowMapProjection2Vectors[0]",
    "shadowMapCascadeDepths",
    "pixelLightColors",
    "pixelLightParams",
    "windowToNormalized",
    "textureCubeMapOffsetY",
    "pixelDims",
    "halfPixelDims",
    "blurWeights1",
    "blurWeights2",
    "blurWeights3",
    "blurOffsets1",
    "blurOffsets2",
    "blurOffsets3",
    "bloomStrength",
    "dofFocus",
    "colorOverlay",
    "uniformLocalNormal",
    "uniformWorldNormal",
    "dirToLight",
    "lightColor",
    "lightStrength",
    "lightFadeParams",
    "lightSpotParams",
    "lightFalloffExponent",
    "shadowMapBias",
    "custom_uni_1_1f",
    "custom_uni_1_2f",
    "custom_uni_1_3f",
    "custom_uni_1_4f",
    "custom_uni_2_1f",
    "custom_uni_2_2f",
    "custom_uni_2_3f",
    "custom_uni_2_4f",
    "custom_uni_3_1f",
    "custom_uni_3_2f",
    "custom_uni_3_3f",
    "custom_uni_3_4f",
    "custom_uni_4_1f",
    "custom_uni_4_2f",
    "custom_uni_4_3f",
    "custom_uni_4_4f",
    "custom_uni_5_1f",
    "custom_uni_5_2f",
    "custom_uni_5_3f",
    "custom_uni_5_4f",
};

struct AttributeInfo {
    const char* name;
    int dataKind;
    int bytes;
};

constexpr AttributeInfo kAttributes[Shader::kAttributeCount] = {
    {"position", 0, 12},
    {"positionNext", 0, 0},
    {"normal", 1, 4},
    {"color", 4, 4},
    {"textureCoordDiffuse", 5, 8},
    {"textureCoordLightMap", 6, 8},
    {"binormal", 3, 4},
    {"tangent", 2, 4},
    {"custom_att_1", 7, 0},
    {"custom_att_2", 8, 0},
    {"custom_att_3", 9, 0},
    {"custom_att_4", 10, 0},
    {"textureCoordMixMask", 11, 8},
    {"textureCoordCubeMap", 12, 12},
    {"positionWorld", 13, 12},
};

struct UniformType {
    GLenum glType;
    uint8_t code;
    uint8_t bytes;
    const char* name;
};

constexpr UniformType kUniformTypes[] = {
    {GL_FLOAT, 0, 4, "float"},
    {GL_INT, 1, 4, "int"},
    {GL_FLOAT_VEC2, 2, 8, "vec2"},
    {GL_FLOAT_VEC3, 3, 12, "vec3"},
    {GL_FLOAT_VEC4, 4, 16, "vec4"},
    {GL_SAMPLER_2D, 5, 4, "sampler2D"},
    {GL_FLOAT_MAT3, 6, 36, "mat3"},
    {GL_FLOAT_MAT4, 7, 64, "mat4"},
    {GL_SAMPLER_CUBE, 8, 4, "samplerCube"},
    {GL_SAMPLER_2D_SHADOW, 9, 4, "sampler2DShadow"},
};

constexpr UniformType kAttributeTypes[] = {
    {GL_FLOAT, 0, 4, "float"},
    {GL_FLOAT_VEC2, 2, 8, "vec2"},
    {GL_FLOAT_VEC3, 3, 12, "vec3"},
    {GL_FLOAT_VEC4, 4, 16, "vec4"},
};

bool isSamplerCode(uint8_t code)
{
    return code == 5 || code == 8 || code == 9;
}

// The registries.
std::vector<Shader*> registry;
Shader* typeTable[Shader::kTypeCount] = {};
std::map<std::string, Shader*> shadersByName;
std::map<std::string, std::shared_ptr<std::vector<std::string>>> includeLists;
// Shader names whose sources ask for more include files than the compiler
// gets source slots for; such a shader never builds.
std::set<std::string> overfullIncludeLists;
// The preamble, the includes and the file fill ten source slots.
constexpr size_t kMaxIncludeFiles = 8;
// When the driver does not say how many attribute locations it has.
constexpr GLint kDefaultAttributeLocations = 16;
int nextCreationId = 0;

ShaderStateController* controllerTable[6] = {};
ShaderTypeMega* generalController = nullptr;
ShaderTypeDeferredLighting* deferredController = nullptr;
ShaderTypeFlat* flatController = nullptr;

void unregisterShader(Shader* shader)
{
    const int index = shader->getRegistryIndex();
    if (index > 0 && index < static_cast<int>(registry.size()) && registry[static_cast<size_t>(index)] == shader)
        registry[static_cast<size_t>(index)] = nullptr;
}

// Installs the start-up and shut-down listeners once per process.
struct ShaderRegistryInstaller {
    static int& users()
    {
        static int count = 0;
        return count;
    }
    ShaderRegistryInstaller()
    {
        if (users()++ == 0) {
            addGlobalEventListener(kEngineStartedEvent, FunctorWrapper(&createShaderControllers));
            addGlobalEventListener(kShutDownEvent, FunctorWrapper(&destroyShaders));
        }
    }
    ~ShaderRegistryInstaller()
    {
        if (--users() == 0) {
            removeGlobalEventListener(kEngineStartedEvent, FunctorWrapper(&createShaderControllers));
            removeGlobalEventListener(kShutDownEvent, FunctorWrapper(&destroyShaders));
        }
    }
};

ShaderRegistryInstaller installer;

bool nameContains(const std::string& name, const char* part)
{
    return name.find(part) != std::string::npos;
}

}  // namespace

int chooseShaderGlslVersion(const std::string& name, const ShaderFeatureKey& key)
{
    if (glContextVersion >= 30)
        return 300;
    const bool bit59 = key.bit(59);
    if (bit59 && (nameContains(name, "PerPixelMultipleLights") || nameContains(name, "FL_PBR")))
        return 300;
    if (nameContains(name, "Deferred") || nameContains(name, "DL_"))
        return 300;
    if (name == "ShadowVolume" && key.bit(14))
        return 300;
    return 200;
}

namespace {

std::string fileExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

}  // namespace

std::string shaderSourceDirectory = "shaders/";

// ---------------------------------------------------------------------------
// Name tables

const char* Shader::uniformName(int id)
{
    return id >= 0 && id < kUniformCount ? kUniformNames[id] : "";
}

int Shader::uniformIdOf(const std::string& uniform)
{
    for (int id = 0; id < kUniformCount; ++id) {
        if (uniform == kUniformNames[id])
            return id;
    }
    return -1;
}

const char* Shader::attributeName(int id)
{
    return id >= 0 && id < kAttributeCount ? kAttributes[id].name : "";
}

int Shader::attributeIdOf(const std::string& attribute)
{
    for (int id = 0; id < kAttributeCount; ++id) {
        if (attribute == kAttributes[id].name)
            return id;
    }
    return -1;
}

int Shader::attributeDataKind(int id)
{
    return id >= 0 && id < kAttributeCount ? kAttributes[id].dataKind : -1;
}

int Shader::attributeBytesPerVertex(int id)
{
    return id >= 0 && id < kAttributeCount ? kAttributes[id].bytes : 0;
}

int Shader::samplerTextureSlot(int uniformId)
{
    switch (uniformId) {
    case 5:
        return 0;
    case 6:
        return 1;
    case 13:
        return 2;
    case 15:
        return 3;
    case 16:
        return 14;
    case 35:
        return 4;
    case 36:
        return 5;
    case 37:
        return 6;
    case 38:
    case 39:
    case 40:
    case 41:
        return 7 + (uniformId - 38);
    case 42:
        return 11;
    case 43:
    case 44:
    case 45:
    case 46:
        return 15 + (uniformId - 43);
    case 47:
        return 12;
    case 48:
        return 13;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------
// Life cycle

Shader::Shader(const std::string& shaderName, ShaderFeatureKey shaderKey)
{
    std::memset(unitOfUniform, kNoUnit, sizeof unitOfUniform);
    std::fill(std::begin(uniformOfUnit), std::end(uniformOfUnit), -1);
    std::fill(std::begin(textureSlotOfUnit), std::end(textureSlotOfUnit), int8_t(-1));
    std::fill(std::begin(unitOfTextureSlot), std::end(unitOfTextureSlot), -1);
    addGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &Shader::releaseGL));

    if (!shaderKey.hasFeatures() && getShaderTypeIndex(shaderName) != -1 && shaderKey.kind() < kTypeCount)
        typeTable[shaderKey.kind()] = this;

    if (registry.empty())
        registry.push_back(nullptr);
    registryIndex = static_cast<int32_t>(registry.size());
    registry.push_back(this);
    creationId = nextCreationId++;

    name = shaderName;
    key = shaderKey;
    headerText = buildShaderDefines(key);
    glslVersion = chooseShaderGlslVersion(name, key);

    // Without a GL device (headless games, tools) the program is built on first use.
    if (graphics == nullptr)
        return;
    if (!load()) {
        forcedVersion200 = true;
        reduceKeyForFallback();
        name = "PerPixelMultipleLights";
        load();
    }
}

Shader::~Shader()
{
    removeGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &Shader::releaseGL));
    releaseGL();
    unregisterShader(this);
    if (!key.hasFeatures()) {
        for (Shader*& entry : typeTable) {
            if (entry == this)
                entry = nullptr;
        }
        for (auto it = shadersByName.begin(); it != shadersByName.end();) {
            if (it->second == this)
                it = shadersByName.erase(it);
            else
                ++it;
        }
    }
}

void Shader::reduceKeyForFallback()
{
    key = ShaderFeatureKey(key.word0 & (1ull << 51), 0);
    headerText = buildShaderDefines(key);
}

Shader* Shader::getVariant(ShaderFeatureKey variantKey)
{
    if (baseShader != nullptr || !variantKey.hasFeatures())
        return this;
    auto found = variants.find(variantKey);
    if (found != variants.end())
        return found->second;
    Shader* variant = new Shader(name, variantKey);
    variant->baseShader = this;
    variants.emplace(variantKey, variant);
    return variant;
}

uint32_t Shader::getProgram()
{
    if (program == 0 && !load()) {
        reduceKeyForFallback();
        load();
    }
    return program;
}

const std::vector<std::string>& Shader::getIncludeList() const
{
    static const std::vector<std::string> none;
    return includeList ? *includeList : none;
}

bool Shader::load()
{
    if (program != 0)
        return true;
    // Without a GL context there is nothing to compile against: a headless
    // game's layers make their queues all the same.
    if (glContextVersion == 0)
        return false;
    GraphicsLockGuard lock;
    samplersUploaded = false;
    program = gl.createProgram();
    bool firstTime = false;
    auto& list = includeLists[name];
    if (!list) {
        list = std::make_shared<std::vector<std::string>>();
        firstTime = true;
    }
    includeList = list;

    vertexShader = compileFile(this, name + ".vsh", GL_VERTEX_SHADER, firstTime);
    if (vertexShader != 0)
        fragmentShader = compileFile(this, name + ".fsh", GL_FRAGMENT_SHADER, firstTime);
    if (vertexShader == 0 || fragmentShader == 0) {
        if (vertexShader != 0)
            gl.deleteShader(vertexShader);
        vertexShader = 0;
        gl.deleteProgram(program);
        program = 0;
        return false;
    }
    gl.attachShader(program, vertexShader);
    gl.attachShader(program, fragmentShader);
    gl.linkProgram(program);
    GLint linked = 0;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        // The link log is read and dropped: a failed link logs nothing.
        GLint length = 0;
        gl.getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        if (length > 0) {
            std::vector<char> log(static_cast<size_t>(length) + 1);
            gl.getProgramInfoLog(program, length, nullptr, log.data());
        }
    } else {
        bindUniforms();
        bindAttributes();
    }
    gl.detachShader(program, vertexShader);
    gl.detachShader(program, fragmentShader);
    gl.deleteShader(vertexShader);
    gl.deleteShader(fragmentShader);
    vertexShader = fragmentShader = 0;
    if (linked == 0) {
        gl.deleteProgram(program);
        program = 0;
        return false;
    }
    loaded = true;
    return true;
}

void Shader::releaseUniformData()
{
    for (UniformSlot& slot : uniforms) {
        delete[] slot.cache;
        slot.cache = nullptr;
        slot.cacheSize = 0;
    }
    for (ShaderUniformBinding* binding : bindings)
        delete binding;
    bindings.clear();
}

void Shader::bindUniforms()
{
    GLint active = 0;
    gl.getProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    for (ShaderUniformBinding* binding : bindings)
        delete binding;
    bindings.assign(static_cast<size_t>(std::max<GLint>(active, 0)), nullptr);
    samplerCount = 0;
    std::memset(unitOfUniform, kNoUnit, sizeof unitOfUniform);
    std::fill(std::begin(uniformOfUnit), std::end(uniformOfUnit), -1);
    std::fill(std::begin(textureSlotOfUnit), std::end(textureSlotOfUnit), int8_t(-1));
    std::fill(std::begin(unitOfTextureSlot), std::end(unitOfTextureSlot), -1);

    const bool manyUnits = graphics != nullptr && graphics->hasMoreThanEightTextureUnits != 0;
    const int poolLast = manyUnits ? 15 : 7;
    bool unitTaken[kMaxTextureUnits] = {};

    char uniformName[256];
    for (GLint i = 0; i < active; ++i) {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.getActiveUniform(program, static_cast<GLuint>(i), sizeof uniformName, &length, &arraySize, &type, uniformName);
        uniformName[std::min<GLsizei>(std::max<GLsizei>(length, 0), 255)] = '\0';
        const int id = uniformIdOf(uniformName);
        if (id < 0)
            continue;
        UniformSlot& slot = uniforms[id];
        slot.name = uniformName;
        slot.location = gl.getUniformLocation(program, uniformName);
        slot.present = slot.location != -1;
        if (!slot.present)
            continue;
        uint8_t elementBytes = 0;
        for (const UniformType& t : kUniformTypes) {
            if (t.glType == type) {
                slot.typeCode = t.code;
                slot.typeName = t.name;
                elementBytes = t.bytes;
            }
        }
        if (elementBytes == 0) {
            // A type outside the table keeps what the slot had.
            for (const UniformType& t : kUniformTypes) {
                if (t.code == slot.typeCode)
                    elementBytes = t.bytes;
            }
        }
        if (isSamplerCode(slot.typeCode) && samplerTextureSlot(id) >= 0) {
            int unit = -1;
            auto takeReserved = [&]() {
                for (int reserved : {1, 0}) {
                    if (!unitTaken[reserved])
                        return reserved;
                }
                return -1;
            };
            if (id == kUniformTextureShadow && !unitTaken[0])
                unit = 0;
            else if (id == kUniformTextureLightMap && !unitTaken[1])
                unit = 1;
            if (unit < 0) {
                for (int u = 2; u <= poolLast; ++u) {
                    if (!unitTaken[u]) {
                        unit = u;
                        break;
                    }
                }
            }
            if (unit < 0)
                unit = takeReserved();
            if (unit >= 0) {
                unitTaken[unit] = true;
                const int textureSlot = samplerTextureSlot(id);
                unitOfUniform[id] = static_cast<uint8_t>(unit);
                uniformOfUnit[unit] = id;
                textureSlotOfUnit[unit] = static_cast<int8_t>(textureSlot);
                unitOfTextureSlot[textureSlot] = unit;
                ++samplerCount;
            }
        }
        slot.byteSize = static_cast<uint16_t>(elementBytes * std::max<GLint>(arraySize, 1));
        if (slot.cache == nullptr && slot.byteSize > 0) {
            slot.cache = new uint8_t[slot.byteSize]();
            slot.cacheSize = slot.byteSize;
        }
        ShaderUniformBinding* binding = graphics != nullptr ? graphics->createUniformBinding(id) : nullptr;
        if (binding != nullptr) {
            binding->location = slot.location;
            if (!binding->hasCache())
                binding->allocateCache(slot.byteSize);
        }
        bindings[static_cast<size_t>(i)] = binding;
    }
}

void Shader::bindAttributes()
{
    GLint active = 0;
    gl.getProgramiv(program, GL_ACTIVE_ATTRIBUTES, &active);
    activeAttributeCount = std::max<GLint>(active, 0);
    attributesByLocation.assign(static_cast<size_t>(activeAttributeCount), nullptr);
    GLint locationCount = 0;
    gl.getIntegerv(GL_MAX_VERTEX_ATTRIBS, &locationCount);
    if (locationCount <= 0)
        locationCount = kDefaultAttributeLocations;
    char attributeName[256];
    for (GLint i = 0; i < active; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.getActiveAttrib(program, static_cast<GLuint>(i), sizeof attributeName, &length, &size, &type, attributeName);
        attributeName[std::min<GLsizei>(std::max<GLsizei>(length, 0), 255)] = '\0';
        const int id = attributeIdOf(attributeName);
        if (id < 0)
            continue;
        AttributeSlot& slot = attributes[id];
        slot.name = attributeName;
        slot.location = gl.getAttribLocation(program, attributeName);
        slot.present = slot.location != -1;
        slot.attributeId = id;
        slot.dataKind = kAttributes[id].dataKind;
        if (!slot.present)
            continue;
        if (slot.location < 0 || slot.location >= locationCount) {
            // The location indexes the tables that feed the draws.
            logError("Shader", "bindAttributes", __LINE__, "%s: attribute %s at location %d, outside 0 to %d", name.c_str(),
                     attributeName, static_cast<int>(slot.location), static_cast<int>(locationCount - 1));
            slot.location = -1;
            slot.present = false;
            continue;
        }
        for (const UniformType& t : kAttributeTypes) {
            if (t.glType == type) {
                slot.typeCode = t.code;
                slot.typeName = t.name;
            }
        }
        // Drivers may place attributes past the active count.
        if (slot.location >= static_cast<int32_t>(attributesByLocation.size()))
            attributesByLocation.resize(static_cast<size_t>(slot.location) + 1, nullptr);
        attributesByLocation[static_cast<size_t>(slot.location)] = &slot;
    }
    bytesPerVertex = 0;
    for (const AttributeSlot* slot : attributesByLocation) {
        if (slot != nullptr)
            bytesPerVertex += kAttributes[slot->attributeId].bytes;
    }
    batchVertexCapacity = bytesPerVertex > 0 ? kBatchBufferBytes / bytesPerVertex : 0;
}

void Shader::uploadSamplerUnits()
{
    for (int id = 0; id < kUniformCount; ++id) {
        const UniformSlot& slot = uniforms[id];
        if (!slot.present || !isSamplerCode(slot.typeCode) || unitOfUniform[id] == kNoUnit)
            continue;
        const int32_t unit = unitOfUniform[id];
        if (updateUniformCache(id, 4, &unit) != 0)
            gl.uniform1i(slot.location, unit);
    }
    samplersUploaded = true;
}

int Shader::updateUniformCache(int uniformId, int byteCount, const void* value)
{
    if (uniformId < 0 || uniformId >= kUniformCount || value == nullptr || byteCount <= 0)
        return 0;
    UniformSlot& slot = uniforms[uniformId];
    if (!slot.present || slot.cache == nullptr)
        return 0;
    const size_t bytes = std::min<size_t>(static_cast<size_t>(byteCount), slot.cacheSize);
    if (std::memcmp(slot.cache, value, bytes) == 0)
        return 0;
    std::memcpy(slot.cache, value, bytes);
    return 1;
}

void Shader::releaseGL(Event*)
{
    GraphicsLockGuard lock;
    if (vertexShader != 0) {
        if (program != 0)
            gl.detachShader(program, vertexShader);
        gl.deleteShader(vertexShader);
        vertexShader = 0;
    }
    if (fragmentShader != 0) {
        if (program != 0)
            gl.detachShader(program, fragmentShader);
        gl.deleteShader(fragmentShader);
        fragmentShader = 0;
    }
    if (program != 0) {
        if (graphics != nullptr)
            graphics->forgetProgram(this);
        gl.deleteProgram(program);
        program = 0;
    }
    releaseUniformData();
    samplersUploaded = false;
    loaded = false;
}

void Shader::warmUp()
{
    if (graphics == nullptr || graphicsDriver == nullptr)
        return;
    GraphicsLockGuard lock;
    for (int id : {kUniformTextureDiffuse, kUniformTextureLightMap, kUniformTextureNormalMap, kUniformTextureSpecularMap,
                   kUniformTextureGlossMap, kUniformTextureShadowMap, kUniformTextureDepthMap}) {
        if (usesUniform(id) && unitOfUniform[id] != kNoUnit)
            graphicsDriver->bindTexture2D(unitOfUniform[id], 0);
    }
    graphics->useModelMatrix(nullptr);

    static const float positions[9] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    static const int16_t shortPositions[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    static const int8_t normals[12] = {0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 0};
    static const uint8_t colours[12] = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
    static const float coords[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    static const uint16_t indices[3] = {0, 1, 2};

    RenderData* data = graphics->getDirectDrawData();
    data->beginDirectDraw(this, 1);
    auto feed = [&](bool shortPosition) {
        if (usesAttribute(kAttributePosition)) {
            if (shortPosition)
                data->setShaderAttributePointer(kAttributePosition, 0, GL_SHORT, 3, false, 8, shortPositions);
            else
                data->setShaderAttributePointer(kAttributePosition, 0, GL_FLOAT, 3, false, 12, positions);
        }
        for (int id : {kAttributeNormal, kAttributeBinormal, kAttributeTangent}) {
            if (usesAttribute(id))
                data->setShaderAttributePointer(id, 0, GL_BYTE, 3, true, 4, normals);
        }
        if (usesAttribute(kAttributeColor))
            data->setShaderAttributePointer(kAttributeColor, 0, GL_UNSIGNED_BYTE, 4, true, 4, colours);
        for (int id : {kAttributeTextureCoordDiffuse, kAttributeTextureCoordLightMap, kAttributeTextureCoordMixMask}) {
            if (usesAttribute(id))
                data->setShaderAttributePointer(id, 0, GL_FLOAT, 2, false, 8, coords);
        }
        if (usesAttribute(kAttributePositionWorld))
            data->setShaderAttributePointer(kAttributePositionWorld, 0, GL_FLOAT, 3, false, 12, positions);
    };
    feed(false);
    if (graphics->getDrawFramebuffer() != nullptr)
        graphics->getDrawFramebuffer()->resetScissor();
    graphics->drawElements(data, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, indices, 3);
    feed(true);
    if (graphics->getDrawFramebuffer() != nullptr)
        graphics->getDrawFramebuffer()->resetScissor();
    graphics->drawElements(data, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, indices, 3);
    data->endDirectDraw();
    warmed = true;
}

// ---------------------------------------------------------------------------
// Sources

void Shader::parseIncludes(ReadStream& stream)
{
    if (!includeList)
        includeList = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& list = *includeList;
    char line[511];
    bool inComment = false;
    const unsigned char* end = stream.data != nullptr ? stream.data + stream.size : nullptr;
    while (stream.cursor != nullptr && stream.cursor < end && *stream.cursor != 0) {
        const int length = readStreamLine(stream, line, sizeof line);
        if (length <= 0)
            continue;
        std::string text(line, static_cast<size_t>(length));
        size_t pos = 0;
        bool skipLine = false;
        for (;;) {
            if (inComment) {
                const size_t close = text.find("*/", pos);
                if (close == std::string::npos) {
                    skipLine = true;
                    break;
                }
                pos = close + 2;
                inComment = false;
            }
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
                ++pos;
            if (text.compare(pos, 2, "/*") == 0) {
                inComment = true;
                pos += 2;
                continue;
            }
            break;
        }
        if (skipLine)
            continue;
        std::string rest = text.substr(pos);
        if (rest.compare(0, 2, "//") == 0) {
            if (rest.compare(2, 6, "#inclu") != 0)
                continue;
            rest.erase(0, 2);
        }
        // A comment opening later in the line hides the rest of it and
        // may run on into the following lines.
        const size_t open = rest.find("/*");
        if (open != std::string::npos) {
            if (rest.find("*/", open + 2) == std::string::npos)
                inComment = true;
            rest.erase(open);
        }
        if (rest.compare(0, 10, "#include \"") != 0)
            continue;
        const size_t close = rest.find('"', 10);
        if (close == std::string::npos)
            continue;
        const std::string included = rest.substr(10, close - 10);
        if (included.empty() || included.size() > 63)
            continue;
        if (std::find(list.begin(), list.end(), included) != list.end())
            continue;
        if (list.size() >= kMaxIncludeFiles) {
            // A long chain of includes ends here instead of growing without end.
            if (overfullIncludeLists.insert(name).second)
                logError("Shader", "parseIncludes", __LINE__, "%s: more than %d include files, \"%s\" refused",
                         name.c_str(), static_cast<int>(kMaxIncludeFiles), included.c_str());
            continue;
        }
        list.push_back(included);
    }
    stream.cursor = stream.data;
}

std::string buildShaderPreamble(const Shader& shader, const std::string& fileName)
{
    return buildShaderPreamble(shader.getName(), shader.getKey(), shader.getGlslVersion(), shader.isForcedVersion200(),
                               fileName);
}

std::string buildShaderPreamble(const std::string& shaderName, const ShaderFeatureKey& key, int glslVersion,
                                bool forcedVersion200, const std::string& fileName)
{
    const std::string extension = fileExtension(fileName);
    std::string preamble;
    std::string versionDefines;
    if (forcedVersion200) {
        versionDefines = "#define VERSION 200\r\n";
    } else {
        const int version = glslVersion;
        if (version >= 300) {
            preamble = "#version 300 es\r\n";
            versionDefines = "#define VERSION 300\r\n";
        } else {
            versionDefines = "#define VERSION 200\r\n";
        }
        const bool shadowSamplers = graphics != nullptr && graphics->supportsShadowSamplers != 0;
        if (shadowSamplers && version < 300 && extension == "fsh" && key.bit(34) && key.bit(39))
            preamble += "#extension GL_EXT_shadow_samplers : require\r\n";
        const bool fetch = (key.kind() == 5 && key.bit(8)) || (key.word0 >> 59) == 0x5 ||
                           (shaderName == "ShadowVolume" && key.bit(14));
        if (version >= 300 && fetch) {
            preamble += "#extension GL_EXT_shader_framebuffer_fetch : require\r\n";
            versionDefines += "#define USE_EXT_FBO_FETCH 1\r\n";
        }
        const bool lod = graphics != nullptr && graphics->supportsShaderTextureLod != 0;
        if (lod && version < 300 && shaderName == "FL_PBR" && extension == "fsh" && key.bit(29) &&
            key.bit(64 + 5))
            preamble += "#extension GL_EXT_shader_texture_lod : require\r\n";
    }
    versionDefines += "#define ENGINE_VERSION 300\r\n";
    preamble += extension == "vsh" ? "#define VERTEX_SHADER 1\r\n" : "#define FRAGMENT_SHADER 1\r\n";
    preamble += versionDefines;
    preamble += buildShaderDefines(key);
    preamble += "\r\n\r\n";
    for (const auto& [feature, text] : getShaderFeatureSources()) {
        if (getShaderFeature(key, feature) != 0) {
            preamble += text;
            preamble += "\n";
            break;
        }
    }
    return preamble;
}

uint32_t compileFile(Shader* shader, const std::string& fileName, uint32_t stage, bool firstTime)
{
    const std::string preamble = buildShaderPreamble(*shader, fileName);
    VelmarReadFile file(shaderSourceDirectory + fileName, LocationResources);
    if (firstTime)
        shader->parseIncludes(file);
    // Includes of includes join the list while it is walked.
    std::vector<std::unique_ptr<VelmarReadFile>> includes;
    for (size_t i = 0; i < shader->getIncludeList().size(); ++i) {
        const std::string included = shader->getIncludeList()[i];
        includes.push_back(std::make_unique<VelmarReadFile>(shaderSourceDirectory + included, LocationResources));
        if (firstTime)
            shader->parseIncludes(*includes.back());
    }
    if (overfullIncludeLists.count(shader->getName()) != 0) {
        logError("Shader", "compileFile", __LINE__, "%s has too many include files", fileName.c_str());
        logError("Shader", "compileFile", 1418, "error loading shader");
        return 0;
    }
    std::vector<const GLchar*> sources;
    std::vector<GLint> lengths;
    sources.push_back(preamble.c_str());
    lengths.push_back(static_cast<GLint>(preamble.size()));
    for (const auto& include : includes) {
        sources.push_back(reinterpret_cast<const GLchar*>(include->data != nullptr ? include->data
                                                                                    : reinterpret_cast<const unsigned char*>("")));
        lengths.push_back(include->size);
    }
    sources.push_back(reinterpret_cast<const GLchar*>(file.data != nullptr ? file.data
                                                                           : reinterpret_cast<const unsigned char*>("")));
    lengths.push_back(file.size);

    const GLuint object = gl.createShader(stage);
    gl.shaderSource(object, static_cast<GLsizei>(sources.size()), sources.data(), lengths.data());
    gl.compileShader(object);
    GLint compiled = 0;
    gl.getShaderiv(object, GL_COMPILE_STATUS, &compiled);
    if (compiled != 0)
        return object;
    GLint logLength = 0;
    gl.getShaderiv(object, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1) {
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        gl.getShaderInfoLog(object, logLength, nullptr, log.data());
        log[static_cast<size_t>(logLength)] = '\0';
        logError("Shader", "compileFile", 1413, "%s compile log: (size: %d) [\n%s\n]\n", fileName.c_str(), logLength,
                 log.data());
    }
    logError("Shader", "compileFile", 1418, "error loading shader");
    gl.deleteShader(object);
    return 0;
}

// ---------------------------------------------------------------------------
// Registries

const char* getShaderTypeName(int typeIndex)
{
    switch (typeIndex) {
    case 0:
        return "FL_PBR";
    case 1:
        return "DL_FirstPass";
    case 2:
        return "DL_NoLight";
    case 3:
        return "PerPixelMultipleLights";
    case 4:
        return "Blur";
    default:
        return "";
    }
}

int getShaderTypeIndex(const std::string& name)
{
    if (name == "FL_PBR")
        return 0;
    if (name == "Blur")
        return 4;
    if (name == "DL_FirstPass")
        return 1;
    if (name == "DL_NoLight")
        return 2;
    return -1;
}

Shader* getShaderType(int typeIndex)
{
    if (typeIndex < 0 || typeIndex >= Shader::kTypeCount)
        return nullptr;
    if (typeTable[typeIndex] != nullptr)
        return typeTable[typeIndex];
    const std::string typeName = getShaderTypeName(typeIndex);
    for (int other = 0; other < Shader::kTypeCount; ++other) {
        if (other != typeIndex && typeTable[other] != nullptr && typeName == getShaderTypeName(other)) {
            typeTable[typeIndex] = typeTable[other];
            return typeTable[typeIndex];
        }
    }
    Shader* made = new Shader(typeName, ShaderFeatureKey::ofKind(typeIndex));
    typeTable[typeIndex] = made;
    return made;
}

Shader* getShaderVariant(int typeIndex, ShaderFeatureKey key)
{
    Shader* base = getShaderType(typeIndex);
    return base != nullptr ? base->getVariant(key) : nullptr;
}

Shader* getShaderByName(const std::string& name)
{
    auto found = shadersByName.find(name);
    if (found != shadersByName.end())
        return found->second;
    Shader* made = new Shader(name, ShaderFeatureKey());
    shadersByName[name] = made;
    return made;
}

Shader* getShaderVariantByName(const std::string& name, ShaderFeatureKey key)
{
    return getShaderByName(name)->getVariant(key);
}

Shader* getShaderFromRegistry(int index)
{
    return index > 0 && index < static_cast<int>(registry.size()) ? registry[static_cast<size_t>(index)] : nullptr;
}

int getShaderRegistrySize()
{
    return static_cast<int>(registry.size());
}

ShaderStateController* getShaderController(int index)
{
    return index >= 0 && index < 6 ? controllerTable[index] : nullptr;
}

void createShaderControllers(Event*)
{
    if (generalController != nullptr)
        return;
    generalController = new ShaderTypeMega();
    deferredController = new ShaderTypeDeferredLighting();
    flatController = new ShaderTypeFlat();
    controllerTable[0] = generalController;
    controllerTable[1] = deferredController;
    controllerTable[2] = generalController;
    controllerTable[3] = flatController;
    controllerTable[4] = generalController;
    controllerTable[5] = generalController;
}

void destroyShaders(Event*)
{
    delete generalController;
    delete deferredController;
    delete flatController;
    generalController = nullptr;
    deferredController = nullptr;
    flatController = nullptr;
    for (ShaderStateController*& entry : controllerTable)
        entry = nullptr;
    // Copied: each destructor empties its own entry.
    const std::vector<Shader*> all = registry;
    for (Shader* shader : all)
        delete shader;
    registry.clear();
    for (Shader*& entry : typeTable)
        entry = nullptr;
    shadersByName.clear();
    includeLists.clear();
    overfullIncludeLists.clear();
}
