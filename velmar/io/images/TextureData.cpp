/*
 * Turns a texture name into GL textures and keeps their wrap and filter modes in step with what
 * was asked for. For a texture read from files, load has the container order computed, probes for
 * cube faces and lets chooseFile record the file and its container in members, which runLoader and
 * the loaders then read. The loaders parse and upload, and a nonzero glIds.textureId afterwards is
 * what counts as loaded. load then applies wrap and filter to 2-D textures and sends kLoadedEvent.
 * The applied modes are cached, so they have to be reset whenever the GL names go.
 */
#include "velmar/io/images/TextureData.h"

#include <string>
#include <vector>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/TextureNames.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/ResourceVariants.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/io/images/AstcFile.h"
#include "velmar/io/images/DdsFile.h"
#include "velmar/io/images/KtxFile.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/PvrTextureLoader.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureLimits.h"
#include "velmar/io/images/TextureUploads.h"

namespace {

// A power of two has one set bit, which value - 1 clears: 64 & 63 is 0, while 96 & 95 is 64. Zero
// and negative sizes are refused.
bool isPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The largest scale is tested first because a widened mask has bit 0 set beside bit 2: mask 5 has
// to give 4, not 2.
float scaleOf(uint32_t bits)
{
    if (bits & (1u << 2))
        return 4.0f;
    if (bits & (1u << 1))
        return 3.0f;
    if (bits & 1u)
        return 2.0f;
    return 1.0f;
}

// The modifier bits of a name as the variant lookup reports them: "@4x"
// counts as "@2x" too.
int32_t widenedModifierMask(const std::string& name)
{
    const int32_t mask = resourceModifierMask(name);
    return (mask & (1 << 2)) ? (mask | 1) : mask;
}

// The candidate name of a container: a .pvr texture is named by its file.
std::string candidateFor(const std::string& name, int32_t container)
{
    return container == kContainerPvr ? name : name + containerSuffix(container);
}

// An upload that GL refused leaves no texture behind (a cube face's
// texture goes with the whole load).
bool finishUpload(TextureIds& ids, int face, const std::string& path)
{
    // GL keeps an error until it is read, so this one belongs to the upload only because the
    // loaders call clearGLErrors before they create the texture.
    const uint32_t error = takeGLError();
    if (error == GL_NO_ERROR)
        return true;
    logError(__FILE__, __func__, __LINE__, "%s: upload failed with GL error 0x%x", path.c_str(), error);
    if (face < 0)
        releaseTextureIds(&ids);
    return false;
}

}  // namespace

TextureData::TextureData(const std::string& textureName) : ResourceFile(textureName)
{
    className = "TextureData";
}

// The unloaded event goes out while the user records still point here. They are detached after it,
// so that no record keeps a pointer to a destroyed texture, and glIds is destroyed last.
TextureData::~TextureData()
{
    if (renderLayer != nullptr)
        setObjectReference(&renderLayer, static_cast<Layer*>(nullptr));
    releaseTextureIds(&glIds);
    appliedWrap = kWrapNone;
    appliedFilter = kFilterNoneApplied;
    dispatchEvent(kUnloadedEvent);
    for (TextureUserRecord* record = users; record != nullptr; record = record->next)
        record->texture = nullptr;
    destroyTextureIds(&glIds);
}

void TextureData::unload()
{
    releaseTextureIds(&glIds);
    // The next GL texture starts with GL's own parameters. If the old modes stayed recorded,
    // setClampToEdge, setRepeat and setFilter would take them as applied and return early.
    appliedWrap = kWrapNone;
    appliedFilter = kFilterNoneApplied;
    dispatchEvent(kUnloadedEvent);
}

bool TextureData::reload()
{
    // load returns at once while there are GL data, so they have to go first.
    unload();
    return load();
}

void TextureData::releaseGraphics()
{
    unload();
}

void TextureData::restoreGraphics()
{
    if (useCount > 0 || keepLoaded)
        load();
}

void TextureData::retain()
{
    // Counted even when the load fails, so that a later retain or restoreGraphics tries again.
    ++useCount;
    if (!hasGLData())
        load();
}

// Works in two ways: a resource name is looked up with its variants and containers, while a name
// starting with a slash is taken as it stands and wantedBits is ignored. The result fields are
// reset first, so an empty name leaves an empty path and not the previous choice.
void TextureData::chooseFile(int32_t wantedBits)
{
    filePath.clear();
    modifierBits = 0;
    pngSubstituted = false;
    container = kContainerPng;
    location = LocationResources;
    hardwareDecoded = false;
    if (name.empty())
        return;
    const bool isPng = getFileExtension(name) == "png";

    if (name[0] != '/') {
        int32_t bits = 0;
        // The substitute replaces the extension instead of adding to it. When no such file exists,
        // the search goes on with the containers.
        if (preferPngTextures && !isPng) {
            const std::string candidate = findResourceVariant(getFileBaseName(name) + ".png", wantedBits, &bits);
            if (resourceExists(candidate)) {
                pngSubstituted = true;
                filePath = candidate;
                modifierBits = static_cast<uint32_t>(bits);
                return;
            }
        }
        if (!isPng) {
            // The first container in ranking order whose file exists wins. An order that starts
            // with -1 skips the loop.
            for (int i = 0; i < kContainerCount && textureContainerOrder[i] != -1; ++i) {
                const int32_t c = textureContainerOrder[i];
                const std::string candidate = candidateFor(name, c);
                bits = 0;
                std::string variant = findResourceVariant(candidate, wantedBits, &bits);
                // Variant keys end after ".pvr", so "x.pvr" and "x.pvr.etc.ktx"
                // share one: never take another container's file.
                if (!endsWith(variant, c == kContainerPvr ? ".pvr" : containerSuffix(c))) {
                    variant = candidate;
                    bits = widenedModifierMask(candidate);
                }
                if (resourceExists(variant)) {
                    container = c;
                    // An unsupported container can be chosen too, since ranking only puts it
                    // behind the supported ones. loadDds then uploads decompressed pixels; the
                    // ATC, ETC and ASTC loaders return false.
                    hardwareDecoded = containerSupported(c);
                    filePath = variant;
                    modifierBits = static_cast<uint32_t>(bits);
                    return;
                }
            }
        }
        // Reached for PNG names and for names without a container file. The container stays
        // kContainerPng, and whether the file exists is left for load to check.
        bits = 0;
        filePath = findResourceVariant(name, wantedBits, &bits);
        modifierBits = static_cast<uint32_t>(bits);
        return;
    }

    filePath = name;
    // The endings exclude each other, so the order of this list does not affect the result. A path
    // with none of them is loaded as PNG.
    for (int32_t c : {kContainerEtc, kContainerDds, kContainerAtc, kContainerPvr, kContainerAstc}) {
        if (endsWith(name, containerPathSuffix(c))) {
            container = c;
            hardwareDecoded = containerSupported(c);
            break;
        }
    }
    modifierBits = static_cast<uint32_t>(resourceModifierMask(name));
    location = LocationAbsolute;
}

bool TextureData::runLoader(int face)
{
    switch (container) {
    case kContainerDds: return loadDds(face);
    case kContainerAtc: return loadAtcKtx(face);
    case kContainerAstc: return loadAstc(face);
    case kContainerPvr: return loadPvr(face);
    case kContainerEtc: return loadEtcKtx(face);
    default: return loadPng(face);
    }
}

bool TextureData::load()
{
    // Has to run before the cube probe and chooseFile, which walk textureContainerOrder, and
    // before the loaders, which test textureContainerPresent.
    computeContainerOrder();
    if (hasGLData())
        return true;
    loaded = false;
    if (name.empty())
        return false;
    if (renderTarget) {
        // An empty texture of its size; the layer's picture comes at the next frame.
        if (!canUploadTextures() || textureWidth < 1 || textureHeight < 1)
            return false;
        {
            // The inner block gives the lock back before kLoadedEvent is sent.
            GraphicsLockGuard lock;
            generateSecondTextureId(&glIds);
        }
        if (!hasGLData())
            return false;
        renderWaiting = true;
        loaded = true;
        dispatchEvent(kLoadedEvent);
        return true;
    }
    const int32_t wanted = wantedResourceModifiers;

    bool cube = false;
    // Asks for the up face, bit 7, in ranking order. The first container that reports this bit
    // makes the texture a cube map.
    for (int i = 0; i < kContainerCount && textureContainerOrder[i] != -1 && !cube; ++i) {
        int32_t bits = 0;
        findResourceVariant(candidateFor(name, textureContainerOrder[i]), 1 << kFirstCubeFaceBit, &bits);
        cube = (bits & (1 << kFirstCubeFaceBit)) != 0;
    }

    if (cube) {
        isCubeMap = true;
        int32_t sum = 0;
        for (int face = 0; face < 6; ++face) {
            // Faces 0 to 5 use bits 7 to 12, so face 2 asks for 1 << 9, which is 512.
            const int32_t faceBit = 1 << (kFirstCubeFaceBit + face);
            chooseFile(wanted | faceBit);
            if (!(modifierBits & static_cast<uint32_t>(faceBit)))
                chooseFile(wanted | (1 << kFirstCubeFaceBit));  // the up face stands in for a missing one
            if (!fileExists(filePath, location))
                continue;
            // A face whose file exists but cannot be loaded ends the whole cube. finishUpload does
            // not release a face's texture, so unload does it here, together with the faces
            // already uploaded.
            if (!runLoader(face)) {
                unload();
                return false;
            }
            sum += dataSize;
        }
        // Not one face could be had: nothing was loaded.
        if (!hasGLData())
            return false;
        scale = 1.0f;
        dataSize = sum;
        glIds.isCubeMap = true;
    } else {
        chooseFile(wanted);
        if (!fileExists(filePath, location))
            return false;
        // The result is not looked at: a 2-D loader that fails leaves textureId at 0, which the
        // next test catches.
        runLoader(-1);
        if (!hasGLData())
            return false;
        // OpenGL ES 2.0 samples a texture of another size only with clamped edges; with repeat it
        // would be incomplete and read as black. A width of 300 gives 300 & 299 = 296, so it is
        // clamped even if repeat was asked for.
        if (!isPowerOfTwo(textureWidth) || !isPowerOfTwo(textureHeight)) {
            clampRequested = true;
            setClampToEdge();
        } else if (clampRequested) {
            setClampToEdge();
        } else {
            setRepeat();
        }
        // Comes after the loader because setFilter reads mipLevelCount, and after the GL data
        // exist because it would otherwise only store the mode.
        setFilter(filterMode);
        scale = scaleOf(modifierBits);
    }
    loaded = true;
    // After a cube load, modifierBits are those of the last face chosen. The flag is set before
    // the event, so listeners see it.
    glIds.discreteAlpha = (modifierBits & kBitDiscreteAlpha) != 0;
    dispatchEvent(kLoadedEvent);
    return true;
}

void TextureData::applyWrap(int32_t mode)
{
    // Recorded even if nothing is sent to GL, as for cube maps, so that the same request returns
    // early until the next unload.
    appliedWrap = mode;
    if (!canUploadTextures() || isCubeMap)
        return;
    GraphicsLockGuard lock;
    graphicsDriver->bindTexture2D(0, glIds.textureId);
    if (mode == kWrapClamp)
        graphics->setTextureClamp();
    else
        graphics->setTextureRepeat();
    // The alpha texture needs the same mode as the colour texture, or the two would differ for
    // coordinates outside 0 to 1.
    if (glIds.alphaTextureId != 0) {
        graphicsDriver->bindTexture2D(0, glIds.alphaTextureId);
        if (mode == kWrapClamp)
            graphics->setTextureClamp();
        else
            graphics->setTextureRepeat();
    }
}

void TextureData::setClampToEdge()
{
    clampRequested = true;
    // Without GL data there is nothing to apply it to; the load applies it.
    if (appliedWrap == kWrapClamp || !hasGLData())
        return;
    applyWrap(kWrapClamp);
}

void TextureData::setRepeat()
{
    // Not final before a load: load sets the request again when a side is not a power of two.
    clampRequested = false;
    if (appliedWrap == kWrapRepeat || !hasGLData())
        return;
    applyWrap(kWrapRepeat);
}

void TextureData::setFilter(int32_t mode)
{
    if (isCubeMap)
        return;
    // Stored before the test for GL data, so that a mode set on an unloaded texture is applied by
    // the next load.
    filterMode = mode;
    if (!hasGLData() || mode == appliedFilter)
        return;
    appliedFilter = mode;
    GLint minFilter = 0;
    GLint magFilter = 0;
    // With mip levels both modes end in the same filters; the requested mode matters only for
    // textures without them.
    if (mipLevelCount >= 1) {
        minFilter = GL_LINEAR_MIPMAP_NEAREST;
        magFilter = GL_LINEAR;
    } else if (mode == kFilterNearest) {
        minFilter = magFilter = GL_NEAREST;
    } else if (mode == kFilterLinear) {
        minFilter = magFilter = GL_LINEAR;
    } else {
        return;
    }
    if (!canUploadTextures())
        return;
    GraphicsLockGuard lock;
    // The alpha id is 0 without a companion. It has to be skipped, since binding 0 would change
    // the parameters of GL's default texture.
    for (uint32_t id : {glIds.textureId, glIds.alphaTextureId}) {
        if (id == 0)
            continue;
        graphicsDriver->bindTexture2D(0, id);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    }
}

bool TextureData::loadPng(int face)
{
    if (!canUploadTextures())
        return false;
    VelmarReadFile file(filePath, location);
    if (file.isClosed)
        return false;
    PngImage image;
    std::string error;
    if (!decodePng(file.data, static_cast<size_t>(file.size), image, &error)) {
        logError(__FILE__, __func__, __LINE__, "%s: %s", filePath.c_str(), error.c_str());
        return false;
    }
    // The pixels are in image by now, so the file is given up before padding and upload; file.data
    // must not be used below.
    file.close();
    const PaddedTexture padded = padForTexture(image);
    // Picture and texture sizes are kept apart: if a picture 100 pixels wide is padded to 128,
    // imageWidth is 100 and textureWidth 128.
    imageWidth = image.width;
    imageHeight = image.height;
    uploadWidth = textureWidth = padded.width;
    uploadHeight = textureHeight = padded.height;
    dataSize = padded.width * padded.height * padded.bytesPerPixel;
    const GLenum format = padded.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;

    // Taken only now, so that reading and decoding do not hold up other graphics work. It stays
    // held until finishUpload has read the GL error.
    GraphicsLockGuard lock;
    clearGLErrors();
    createAndBindTexture(glIds, face);
    gl.texImage2D(uploadTarget(face), 0, static_cast<GLint>(format), textureWidth, textureHeight, 0, format,
                  GL_UNSIGNED_BYTE, padded.pixels.data());
    setClosingParameters(face);
    return finishUpload(glIds, face, filePath);
}

bool TextureData::loadDds(int face)
{
    // GPU support is not required here, unlike in the other compressed loaders, because compressed
    // levels can also be uploaded as RGBA8.
    if (!textureContainerPresent[kContainerDds] || !fileExists(filePath, location) || !canUploadTextures())
        return false;
    VelmarReadFile file(filePath, location);
    if (file.isClosed)
        return false;
    DdsFile dds;
    std::string error;
    if (!dds.parse(file.data, static_cast<size_t>(file.size), &error)) {
        logError(__FILE__, __func__, __LINE__, "%s: %s", filePath.c_str(), error.c_str());
        return false;
    }
    uploadWidth = textureWidth = imageWidth = dds.width;
    uploadHeight = textureHeight = imageHeight = dds.height;

    GraphicsLockGuard lock;
    clearGLErrors();
    createAndBindTexture(glIds, face);
    const uint32_t target = uploadTarget(face);
    const bool compressedUpload = dds.isCompressed() && containerSupported(kContainerDds);
    // Rows are read without padding. With GL's default alignment of 4, a row of 6 bytes would be
    // stepped over as 8 and the picture would be skewed.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < dds.levels.size(); ++i) {
        const DdsFile::Level& level = dds.levels[i];
        const GLint glLevel = static_cast<GLint>(i);
        if (compressedUpload) {
            gl.compressedTexImage2D(target, glLevel, dds.glInternalFormat(), level.width, level.height, 0,
                                    static_cast<int32_t>(level.size), dds.levelData(i));
        } else if (dds.isCompressed()) {
            dds.levelPixels(i, pixels);  // decompressed to RGBA8
            gl.texImage2D(target, glLevel, GL_RGBA, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.data());
        } else {
            dds.levelPixels(i, pixels);
            gl.texImage2D(target, glLevel, static_cast<GLint>(dds.glInternalFormat()), level.width, level.height, 0,
                          dds.glFormat(), dds.glType(), pixels.data());
        }
    }
    // The alignment is state of the GL context and not of this texture, so the default is put back
    // for later uploads.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    setClosingParameters(face);
    return finishUpload(glIds, face, filePath);
}

bool TextureData::loadAtcKtx(int face)
{
    // Refused before the file is opened, because loadKtx uploads the compressed blocks as they are
    // and has no decoding path.
    if (!textureContainerPresent[kContainerAtc] || !containerSupported(kContainerAtc))
        return false;
    return loadKtx(face, false);
}

bool TextureData::loadEtcKtx(int face)
{
    if (!textureContainerPresent[kContainerEtc] || !containerSupported(kContainerEtc))
        return false;
    // Only a 2-D texture looks for an alpha companion; cube faces are loaded without one.
    return loadKtx(face, face < 0);
}

bool TextureData::loadKtx(int face, bool withAlphaCompanion)
{
    if (!fileExists(filePath, location) || !canUploadTextures())
        return false;
    VelmarReadFile file(filePath, location);
    if (file.isClosed)
        return false;
    KtxFile ktx;
    std::string error;
    if (!ktx.parse(file.data, static_cast<size_t>(file.size), &error)) {
        logError(__FILE__, __func__, __LINE__, "%s: %s", filePath.c_str(), error.c_str());
        return false;
    }
    uploadWidth = textureWidth = imageWidth = static_cast<int32_t>(ktx.pixelWidth);
    // In KTX a height of 0 marks a one-dimensional texture. It is uploaded as a single row, since
    // a height of 0 would give an empty texture.
    uploadHeight = textureHeight = imageHeight = ktx.pixelHeight == 0 ? 1 : static_cast<int32_t>(ktx.pixelHeight);
    // Cleared because the loop below adds to it; after a reload the old size would otherwise be
    // counted again.
    dataSize = 0;

    GraphicsLockGuard lock;
    clearGLErrors();
    createAndBindTexture(glIds, face);
    const uint32_t target = uploadTarget(face);
    for (size_t i = 0; i < ktx.levels.size(); ++i) {
        const int level = static_cast<int>(i);
        gl.compressedTexImage2D(target, level, ktx.glInternalFormat, mipSize(textureWidth, level),
                                mipSize(textureHeight, level), 0, static_cast<int32_t>(ktx.levels[i].size),
                                ktx.levelData(i));
        dataSize += static_cast<int32_t>(ktx.levels[i].size);
    }
    setClosingParameters(face);
    if (!finishUpload(glIds, face, filePath))
        return false;
    // Runs only once the main texture is up, whose size the companion takes over. The lock taken
    // above is still held, which loadAlphaCompanion relies on as it takes none itself. Its failure
    // does not change the result.
    if (withAlphaCompanion)
        loadAlphaCompanion();
    return true;
}

void TextureData::loadAlphaCompanion()
{
    // For example, "x.etc.ktx" becomes "x.alpha.etc.ktx". A missing companion is the normal case
    // for an opaque texture and is not logged.
    const std::string path = replaceAll(".etc.ktx", ".alpha.etc.ktx", filePath);
    if (!fileExists(path, location))
        return;
    VelmarReadFile file(path, location);
    KtxFile ktx;
    std::string error;
    if (file.isClosed || !ktx.parse(file.data, static_cast<size_t>(file.size), &error,
                                    static_cast<uint32_t>(textureWidth), static_cast<uint32_t>(textureHeight))) {
        // Drawn without its alpha rather than not at all.
        logError(__FILE__, __func__, __LINE__, "%s: %s", path.c_str(), file.isClosed ? "unreadable" : error.c_str());
        return;
    }
    clearGLErrors();
    // The first id is the alpha texture and the second the colour texture that hasGLData tests, so
    // this call does not touch the main picture.
    generateFirstTextureId(&glIds);
    graphicsDriver->bindTexture2D(0, glIds.alphaTextureId);
    int32_t alphaBytes = 0;
    for (size_t i = 0; i < ktx.levels.size(); ++i) {
        const int level = static_cast<int>(i);
        // The main texture's sizes: the companion's own are not read.
        gl.compressedTexImage2D(GL_TEXTURE_2D, level, ktx.glInternalFormat, mipSize(textureWidth, level),
                                mipSize(textureHeight, level), 0, static_cast<int32_t>(ktx.levels[i].size),
                                ktx.levelData(i));
        alphaBytes += static_cast<int32_t>(ktx.levels[i].size);
    }
    // A filter that uses no mip levels keeps the texture complete however many levels the file
    // has. load then sets wrap and filter on both ids.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const uint32_t glError = takeGLError();
    if (glError != GL_NO_ERROR) {
        logError(__FILE__, __func__, __LINE__, "%s: upload failed with GL error 0x%x", path.c_str(), glError);
        if (graphics != nullptr)
            graphics->deleteTextureLater(glIds.alphaTextureId);
        // Zero makes applyWrap and setFilter pass over the alpha texture. The colour texture
        // stays, and with it the load succeeds.
        glIds.alphaTextureId = 0;
        return;
    }
    // Added only after the upload succeeded, so a refused companion does not count towards the
    // size.
    dataSize += alphaBytes;
}

bool TextureData::loadAstc(int face)
{
    if (!textureContainerPresent[kContainerAstc] || !containerSupported(kContainerAstc) ||
        !fileExists(filePath, location) || !canUploadTextures())
        return false;
    VelmarReadFile file(filePath, location);
    if (file.isClosed)
        return false;
    AstcFile astc;
    std::string error;
    if (!astc.parse(file.data, static_cast<size_t>(file.size), &error)) {
        logError(__FILE__, __func__, __LINE__, "%s: %s", filePath.c_str(), error.c_str());
        return false;
    }
    uploadWidth = textureWidth = imageWidth = astc.width;
    uploadHeight = textureHeight = imageHeight = astc.height;
    // Set before the upload because it is also the byte count passed to GL; only level 0 is
    // uploaded.
    dataSize = static_cast<int32_t>(astc.dataSize);

    GraphicsLockGuard lock;
    clearGLErrors();
    createAndBindTexture(glIds, face);
    gl.compressedTexImage2D(uploadTarget(face), 0, astc.glFormat, astc.width, astc.height, 0, dataSize, astc.blocks);
    setClosingParameters(face);
    return finishUpload(glIds, face, filePath);
}

bool TextureData::loadPvr(int face)
{
    // Without graphics there is nothing to upload to, as for the other containers.
    if (!canUploadTextures())
        return false;
    // These globals name the texture and face for the duration of one loadPvrTextureFile call.
    // They are cleared before the result is tested, so that a failed load leaves no pointer to
    // this texture behind.
    pvrLoadTarget = this;
    pvrLoadFace = face;
    uint32_t glName = 0;
    PvrTextureInfo info;
    const int result = loadPvrTextureFile(filePath, location, &glName, &info, true, 0);
    pvrLoadTarget = nullptr;
    pvrLoadFace = -1;
    if (result != kPvrLoaded)
        return false;
    // Only a 2-D load takes over the returned GL name here; for a cube face glIds is left alone.
    if (face < 0)
        setSecondTextureId(&glIds, glName);
    uploadWidth = textureWidth = info.width;
    uploadHeight = textureHeight = info.height;
    dataSize = info.dataSize;
    // Decides in setFilter whether mipmap filtering is used. Cube faces report 0, as setFilter
    // does not handle cube maps.
    mipLevelCount = face < 0 ? info.mipLevelCount : 0;
    return true;
}

void TextureData::linkUser(TextureUserRecord* record)
{
    if (record == nullptr)
        return;
    // The record goes to the front of the list and stays the caller's property. It must not be
    // linked already: linking the current head again would make it its own successor, and walks
    // over the list would not end.
    record->texture = this;
    record->next = users;
    users = record;
}

void TextureData::unlinkUser(TextureUserRecord* record)
{
    // Walks the links rather than the records, so the head needs no special case. With A, B, C in
    // the list, removing B writes C into A's next. A record that is not in the list, or null,
    // changes nothing.
    for (TextureUserRecord** link = &users; *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            record->texture = nullptr;
            return;
        }
    }
}
