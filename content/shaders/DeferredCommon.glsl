// What the deferred light shaders share. They run over the full-screen grid
// (clip-space positions on the far plane, G-buffer coordinates, and per
// vertex the world point one unit in front of the eye towards it) and read
// the G-buffer: colour and specular strength in textureDiffuse, the packed
// view normal and gloss in textureNormalMap, the depth in textureDepthMap.
// Lights are lit in world space.
#ifdef VERTEX_SHADER
VS_IN vec3 position;
VS_IN vec2 textureCoordDiffuse;
VS_IN vec3 positionWorld;
uniform vec3 cameraWorldPosition;
uniform mat4 worldToScreenMatrix;
VS_OUT vec2 vCoord;
// The eye-to-pixel offset with a depth of one, and its clip-space z and w.
VS_OUT vec3 vRay;
VS_OUT vec2 vRayClip;
VS_OUT vec2 vEyeClip;

void deferredGridVertex()
{
    gl_Position = vec4(position, 1.0);
    vCoord = textureCoordDiffuse;
    vRay = positionWorld - cameraWorldPosition;
    vRayClip = (worldToScreenMatrix * vec4(vRay, 0.0)).zw;
    vEyeClip = (worldToScreenMatrix * vec4(cameraWorldPosition, 1.0)).zw;
}
#endif

#ifdef FRAGMENT_SHADER
// Depth and the reconstructed positions need more than medium precision.
precision highp float;
precision highp sampler2D;
FS_IN vec2 vCoord;
FS_IN vec3 vRay;
FS_IN vec2 vRayClip;
FS_IN vec2 vEyeClip;
uniform vec3 cameraWorldPosition;
uniform mat3 worldToViewNormalMatrix;
uniform sampler2D textureDiffuse;
uniform sampler2D textureNormalMap;
uniform sampler2D textureDepthMap;

// The world point of the G-buffer texel: along the pixel's ray from the eye
// to where its clip-space depth matches the stored one.
vec3 gbufferWorldPoint(vec2 coord)
{
    float ndc = TEX2D(textureDepthMap, coord).r * 2.0 - 1.0;
    float t = (vEyeClip.x - ndc * vEyeClip.y) / (ndc * vRayClip.y - vRayClip.x);
    return cameraWorldPosition + vRay * t;
}

// The world normal of a packed view normal; zero for texels that hold no
// normal (geometry no light reaches).
vec3 gbufferWorldNormal(vec4 packedNormal)
{
    vec3 viewNormal = packedNormal.xyz * 2.0 - 1.0;
    if (dot(viewNormal, viewNormal) < 0.01)
        return vec3(0.0);
    // The transposed normal matrix takes view directions back to world space.
    return normalize(viewNormal * worldToViewNormalMatrix);
}
#endif
