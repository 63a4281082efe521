//#include "ShaderCommon.glsl"
// Fog factor (1 = no fog) from the view distance. Linear fog has
// (start, end, 1 / (end - start)); exponential fog has (2 or 3, density, 0).
#ifdef FOG_ENABLED
#ifdef VERTEX_SHADER
uniform vec3 fogParams;
float fogFactor(float distance)
{
    if (fogParams.z != 0.0)
        return clamp((fogParams.y - distance) * fogParams.z, 0.0, 1.0);
    float d = distance * fogParams.y;
    if (fogParams.x > 2.5)
        return clamp(exp(-d * d), 0.0, 1.0);
    return clamp(exp(-d), 0.0, 1.0);
}
#endif
#endif
