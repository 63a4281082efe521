/*
 * Parses a PVR file, picks one of three upload paths (PVRTC as it is, PVRTC decoded to RGBA8, or
 * plain pixels) and sends each wanted level to GL. The thread's load target and face decide
 * whether the data fill one face of an existing texture or a new 2-D texture. Everything that can
 * be refused without GL is refused before the lock is taken and a name is made; afterwards a
 * single GL error check decides the result, and the outputs are written only on success.
 */
#include "velmar/io/images/PvrTextureLoader.h"

#include <string>
#include <vector>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/TextureNames.h"
#include "velmar/io/images/PvrFile.h"
#include "velmar/io/images/PvrtcDecoder.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureUploads.h"

thread_local TextureData* pvrLoadTarget = nullptr;
thread_local int32_t pvrLoadFace = -1;

int loadPvrTextureFromMemory(const uint8_t* bytes, size_t byteCount, uint32_t* textureName, PvrTextureInfo* info,
                             bool allowDecompression, int skipLevels)
{
    PvrFile pvr;
    std::string error;
    if (!pvr.parse(bytes, byteCount, &error)) {
        logError(__FILE__, __func__, __LINE__, "%s", error.c_str());
        return kPvrBadFile;
    }
    // A skip count outside the file's levels means no skipping, so at least one level is left to
    // upload; a parsed file has at least the first.
    if (skipLevels < 0 || static_cast<size_t>(skipLevels) >= pvr.levels.size())
        skipLevels = 0;
    const bool compressedUpload = pvr.isPvrtc() && containerSupported(kContainerPvr);
    if (pvr.isPvrtc() && !compressedUpload && !allowDecompression) {
        logError(__FILE__, __func__, __LINE__, "PVRTC is not supported and may not be decompressed");
        return kPvrNotDecodable;
    }
    if (!canUploadTextures()) {
        logError(__FILE__, __func__, __LINE__, "no graphics to upload to");
        return kPvrUploadFailed;
    }
    const bool cubeFace = pvrLoadTarget != nullptr && pvrLoadFace >= 0 && pvrLoadFace < 6;

    GraphicsLockGuard lock;
    // Errors left by earlier GL calls are dropped here, so the check after the upload speaks only
    // for this load.
    clearGLErrors();
    uint32_t name = 0;
    if (cubeFace) {
        createAndBindTexture(pvrLoadTarget->glIds, pvrLoadFace);
        name = pvrLoadTarget->glIds.textureId;
    } else {
        name = graphics->genTexture();
        graphicsDriver->bindTexture2D(0, name);
    }
    const uint32_t target = uploadTarget(cubeFace ? pvrLoadFace : -1);
    // Rows are packed without padding: a 3-pixel RGB888 row is 9 bytes, where GL's default
    // alignment of 4 would step 12 and skew the image. The default is put back after the loop.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> rgba;
    for (size_t i = static_cast<size_t>(skipLevels); i < pvr.levels.size(); ++i) {
        const PvrFile::Level& level = pvr.levels[i];
        const GLint glLevel = static_cast<GLint>(i) - skipLevels;
        if (compressedUpload) {
            gl.compressedTexImage2D(target, glLevel, pvr.glCompressedFormat(), level.width, level.height, 0,
                                    static_cast<int32_t>(level.size), pvr.levelData(i));
        } else if (pvr.isPvrtc()) {
            // Sized anew for each level at four bytes per pixel; smaller levels reuse the storage
            // of the first.
            rgba.assign(static_cast<size_t>(level.width) * level.height * 4, 0);
            decodePvrtc(pvr.levelData(i), level.size, level.width, level.height,
                        pvr.pixels == PvrFile::Pixels::pvrtc2, rgba.data());
            gl.texImage2D(target, glLevel, GL_RGBA, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          rgba.data());
        } else {
            gl.texImage2D(target, glLevel, static_cast<GLint>(pvr.glFormat()), level.width, level.height, 0,
                          pvr.glFormat(), pvr.glType(), pvr.levelData(i));
        }
    }
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A mipmap filter on a texture with one level would make it incomplete, so a lone level gets
    // plain GL_LINEAR.
    const bool hasLevels = pvr.levels.size() - static_cast<size_t>(skipLevels) > 1;
    if (cubeFace) {
        setClosingParameters(pvrLoadFace);
    } else {
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasLevels ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    const uint32_t glError = takeGLError();
    if (glError != GL_NO_ERROR) {
        logError(__FILE__, __func__, __LINE__, "upload failed with GL error 0x%x", glError);
        // Only a name made here is given up; a cube face's name belongs to the target texture,
        // which may hold other faces.
        if (!cubeFace)
            graphics->deleteTextureLater(name);
        return kPvrUploadFailed;
    }
    if (textureName != nullptr)
        *textureName = name;
    if (info != nullptr) {
        info->width = pvr.levels[static_cast<size_t>(skipLevels)].width;
        info->height = pvr.levels[static_cast<size_t>(skipLevels)].height;
        // Counts only what was uploaded below the new level 0: four file levels with one skipped
        // give 4 - 1 - 1 = 2.
        info->mipLevelCount = static_cast<int32_t>(pvr.levels.size()) - 1 - skipLevels;
        info->dataSize = 0;
    }
    return kPvrLoaded;
}
