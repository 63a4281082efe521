#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/graphics/ShaderFeatureKey.h"

class Event;
class ReadStream;
class ShaderStateController;
class ShaderUniformBinding;

// One GL program: a named pair of source files (name + ".vsh", name + ".fsh")
// compiled with the header of one feature key. Base shaders keep their
// variants by key; every shader is owned by the process-wide registry.
class Shader {
public:
    static constexpr int kUniformCount = 106;
    static constexpr int kAttributeCount = 15;
    static constexpr int kTextureSlotCount = 19;
    static constexpr int kMaxTextureUnits = 16;
    static constexpr int kTypeCount = 6;
    // Batches are built in buffers of this many bytes.
    static constexpr int kBatchBufferBytes = 10836;

    // Uniform ids the engine addresses by name.
    enum UniformId : int {
        kUniformTransformMatrix = 0,
        kUniformModelViewMatrix = 1,
        kUniformLocalToViewNormalMatrix = 2,
        kUniformGlobalColor = 3,
        kUniformPointSize = 4,
        kUniformTextureDiffuse = 5,
        kUniformTextureLightMap = 6,
        kUniformFogColor = 7,
        kUniformFogParams = 8,
        kUniformLightColors = 9,
        kUniformLightShadowColor = 10,
        kUniformLightParams = 11,
        kUniformAnimationBlend = 12,
        kUniformTextureNormalMap = 13,
        kUniformWorldToViewNormalMatrix = 14,
        kUniformTextureSpecularMap = 15,
        kUniformTextureGlossMap = 16,
        kUniformWorldToViewMatrix = 17,
        kUniformCameraDirectionAspectVectors = 20,
        kUniformCameraLocalPosition = 21,
        kUniformCameraWorldPosition = 22,
        kUniformLocalToWorldMatrix = 27,
        kUniformLocalToWorldNormalMatrix = 28,
        kUniformWorldToLocalMatrix = 29,
        kUniformTextureShadowMap = 35,
        kUniformTextureDepthMap = 36,
        kUniformTextureShadow = 48,
        kUniformLocalToWorldReflectionNormalMatrix = 54,
        kUniformLocalToWorldReflectionCubeNormalMatrix = 55,
        kUniformWorldToScreenMatrix = 56,
        kUniformShadowMapSingleMatrix = 58,
        kUniformShadowMapProjection1Vectors = 59,
        kUniformShadowMapCascadeDepths = 61,
        kUniformWindowToNormalized = 64,
        kUniformColorOverlay = 76,
        kUniformLocalNormal = 77,
        kUniformWorldNormal = 78,
    };

    // Attribute ids; the vertex data kind of each is in attributeDataKind().
    enum AttributeId : int {
        kAttributePosition = 0,
        kAttributePositionNext = 1,
        kAttributeNormal = 2,
        kAttributeColor = 3,
        kAttributeTextureCoordDiffuse = 4,
        kAttributeTextureCoordLightMap = 5,
        kAttributeBinormal = 6,
        kAttributeTangent = 7,
        kAttributeCustom1 = 8,
        kAttributeTextureCoordMixMask = 12,
        kAttributeTextureCoordCubeMap = 13,
        kAttributePositionWorld = 14,
    };

    struct UniformSlot {
        std::string name;
        std::string typeName;
        bool present = false;
        uint8_t typeCode = 0;
        uint16_t byteSize = 0;
        int32_t location = -1;
        uint8_t* cache = nullptr;  // byteSize bytes, zero at first
        uint16_t cacheSize = 0;
    };

    struct AttributeSlot {
        std::string name;
        std::string typeName;
        bool present = false;
        uint8_t typeCode = 0;
        int32_t location = -1;
        int32_t attributeId = -1;
        int32_t dataKind = -1;
    };

    Shader(const std::string& name, ShaderFeatureKey key);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Itself for a variant or a key without features, else the variant of
    // the key, made on first use.
    Shader* getVariant(ShaderFeatureKey key);
    // The GL program, built when there is none.
    uint32_t getProgram();
    bool load();
    void bindUniforms();
    void bindAttributes();
    void warmUp();
    void uploadSamplerUnits();
    // 1 when the value differs from the cached bytes (the cache then takes
    // it and the caller uploads); 0 when absent or unchanged.
    int updateUniformCache(int uniformId, int byteCount, const void* value);
    void releaseGL(Event* event = nullptr);
    // Adds the include names of a source stream to the include list and
    // leaves the stream at its start.
    void parseIncludes(ReadStream& stream);

    const std::string& getName() const { return name; }
    const ShaderFeatureKey& getKey() const { return key; }
    const std::string& getHeaderText() const { return headerText; }
    int32_t getGlslVersion() const { return glslVersion; }
    bool isForcedVersion200() const { return forcedVersion200; }
    bool isLoaded() const { return loaded; }
    bool isWarmed() const { return warmed; }
    bool areSamplersUploaded() const { return samplersUploaded; }
    int32_t getRegistryIndex() const { return registryIndex; }
    int32_t getCreationId() const { return creationId; }
    Shader* getBaseShader() const { return baseShader; }
    uint32_t getProgramName() const { return program; }
    const std::vector<std::string>& getIncludeList() const;
    const std::map<ShaderFeatureKey, Shader*>& getVariants() const { return variants; }

    bool usesUniform(int id) const { return id >= 0 && id < kUniformCount && uniforms[id].present; }
    const UniformSlot& getUniform(int id) const { return uniforms[id]; }
    int32_t getUniformLocation(int id) const { return usesUniform(id) ? uniforms[id].location : -1; }
    const std::vector<ShaderUniformBinding*>& getBindings() const { return bindings; }

    uint8_t getUnitOfUniform(int id) const { return unitOfUniform[id]; }
    int32_t getUniformOfUnit(int unit) const { return uniformOfUnit[unit]; }
    int8_t getTextureSlotOfUnit(int unit) const { return textureSlotOfUnit[unit]; }
    const int8_t* getTextureSlotsOfUnits() const { return textureSlotOfUnit; }
    int32_t getUnitOfTextureSlot(int slot) const { return unitOfTextureSlot[slot]; }
    int32_t getSamplerCount() const { return samplerCount; }

    const AttributeSlot& getAttribute(int id) const { return attributes[id]; }
    bool usesAttribute(int id) const { return id >= 0 && id < kAttributeCount && attributes[id].present; }
    // The program's attributes by GL location (null where none).
    const std::vector<AttributeSlot*>& getAttributesByLocation() const { return attributesByLocation; }
    int32_t getActiveAttributeCount() const { return activeAttributeCount; }
    int32_t getBytesPerVertex() const { return bytesPerVertex; }
    int32_t getBatchVertexCapacity() const { return batchVertexCapacity; }

    // The fixed name tables.
    static const char* uniformName(int id);
    static int uniformIdOf(const std::string& name);
    static const char* attributeName(int id);
    static int attributeIdOf(const std::string& name);
    static int attributeDataKind(int id);
    static int attributeBytesPerVertex(int id);
    // The render state's texture slot that a sampler uniform reads, or -1.
    static int samplerTextureSlot(int uniformId);

private:
    void reduceKeyForFallback();
    void releaseUniformData();

    std::string name;
    int32_t creationId = 0;
    int32_t registryIndex = 0;
    bool warmed = false;
    bool samplersUploaded = false;
    Shader* baseShader = nullptr;
    std::vector<ShaderUniformBinding*> bindings;
    UniformSlot uniforms[kUniformCount];
    std::string headerText;
    ShaderFeatureKey key;
    std::map<ShaderFeatureKey, Shader*> variants;
    std::shared_ptr<std::vector<std::string>> includeList;
    bool loaded = false;
    int32_t glslVersion = 200;
    bool forcedVersion200 = false;
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    uint8_t unitOfUniform[kUniformCount];
    int32_t uniformOfUnit[kMaxTextureUnits];
    int8_t textureSlotOfUnit[kMaxTextureUnits];
    int32_t unitOfTextureSlot[kTextureSlotCount];
    int32_t samplerCount = 0;
    AttributeSlot attributes[kAttributeCount];
    std::vector<AttributeSlot*> attributesByLocation;
    int32_t activeAttributeCount = 0;
    int32_t bytesPerVertex = 0;
    int32_t batchVertexCapacity = 0;
};

// ---- registries ----
Shader* getShaderType(int typeIndex);
Shader* getShaderVariant(int typeIndex, ShaderFeatureKey key);
Shader* getShaderByName(const std::string& name);
Shader* getShaderVariantByName(const std::string& name, ShaderFeatureKey key);
const char* getShaderTypeName(int typeIndex);
int getShaderTypeIndex(const std::string& name);
// The registry entry of an index (the render state's program id), or none.
Shader* getShaderFromRegistry(int index);
int getShaderRegistrySize();

// The built-in controller of an index (0, 2, 4, 5 general; 1 deferred
// lighting; 3 flat), or none before the engine has started.
ShaderStateController* getShaderController(int index);
// Global event 0 and 5 listeners: make the controllers; free every shader.
void createShaderControllers(Event* event = nullptr);
void destroyShaders(Event* event = nullptr);

// Where shader sources and their includes live, below the resource root.
extern std::string shaderSourceDirectory;

// Builds the preamble and compiles one source file with its includes;
// 0 on failure (logged).
uint32_t compileFile(Shader* shader, const std::string& fileName, uint32_t stage, bool firstTime);
// The exact first source string compileFile hands the compiler, for a
// shader or for the values that decide it.
std::string buildShaderPreamble(const Shader& shader, const std::string& fileName);
std::string buildShaderPreamble(const std::string& shaderName, const ShaderFeatureKey& key, int glslVersion,
                                bool forcedVersion200, const std::string& fileName);
// The GLSL version (200 or 300) a shader of this name and key gets in the
// current context.
int chooseShaderGlslVersion(const std::string& shaderName, const ShaderFeatureKey& key);
