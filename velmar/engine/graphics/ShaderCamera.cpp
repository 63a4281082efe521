/*
 * Starts a camera with identity matrices and leaves updateMatrices empty, for derived cameras to
 * override.
 */
#include "velmar/engine/graphics/ShaderCamera.h"

#include "velmar/engine/graphics/GraphicsMatrices.h"

ShaderCamera::ShaderCamera()
{
    setIdentity(projection);
    setIdentity(view);
    setIdentity(viewProjection);
}

ShaderCamera::~ShaderCamera() = default;

void ShaderCamera::updateMatrices() {}
