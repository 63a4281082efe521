// The G-buffer reads of the deferred light passes: colour and specular in
// textureDiffuse, the packed view normal and gloss in textureNormalMap, the
// depth in textureDepthMap.
#ifdef FRAGMENT_SHADER
uniform sampler2D textureDiffuse;
uniform sampler2D textureNormalMap;
uniform sampler2D textureDepthMap;
uniform vec2 windowToNormalized;
uniform vec2 cameraDepthProjParams;
uniform vec2 depthNonPerspectiveClipSpaceToNormalizedLinearParams;
uniform vec2 depthNormalizedLinearToActualParams;

vec2 gbufferCoord()
{
    return gl_FragCoord.xy * windowToNormalized;
}

// The view-space depth (positive in front of the camera) at a G-buffer texel.
float viewDepth(vec2 coord)
{
    float d = TEX2D(textureDepthMap, coord).r * 2.0 - 1.0;
    float linear = cameraDepthProjParams.x / (d - cameraDepthProjParams.y);
#ifdef DL_24_BIT_DEPTH
    linear = linear * depthNormalizedLinearToActualParams.x + depthNormalizedLinearToActualParams.y;
#else
    linear = linear * depthNonPerspectiveClipSpaceToNormalizedLinearParams.x +
             depthNonPerspectiveClipSpaceToNormalizedLinearParams.y;
#endif
    return linear;
}
#endif
