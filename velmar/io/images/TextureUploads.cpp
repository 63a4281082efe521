/*
 * Brackets a texture upload with the GL steps around it: clearing old errors, creating and binding
 * a name, choosing the target, setting filters and reading the error. The sign of face picks the
 * path throughout: a negative face means a plain 2-D texture, any other value one face of a cube
 * map.
 */
#include "velmar/io/images/TextureUploads.h"

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/TextureNames.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureIds.h"

bool canUploadTextures()
{
    return graphics != nullptr && graphicsDriver != nullptr;
}

void clearGLErrors()
{
    // Each call clears one flag; a driver keeps only a few.
    for (int i = 0; i < 32 && gl.getError() != GL_NO_ERROR; ++i) {
    }
}

uint32_t takeGLError()
{
    const GLenum error = gl.getError();
    // GL may hold several flags; the rest are dropped so that the next check does not report them
    // as its own.
    clearGLErrors();
    return error;
}

void createAndBindTexture(TextureIds& ids, int face)
{
    if (face < 0) {
        generateSecondTextureId(&ids);
        graphicsDriver->bindTexture2D(0, ids.textureId);
        return;
    }
    // The faces of a cube share one name: the first face generates it, later ones find it nonzero
    // and only bind it.
    if (ids.textureId == 0)
        generateSecondTextureId(&ids);
    graphicsDriver->bindTextureCube(0, ids.textureId);
}

uint32_t uploadTarget(int face)
{
    return face < 0 ? GL_TEXTURE_2D : cubeFaceTarget(face);
}

void setClosingParameters(int face)
{
    if (face < 0) {
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return;
    }
    gl.texParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.texParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
