//#include "ShaderCommon.glsl"
//#include "Lighting.glsl"
//#include "Fog.glsl"
//#include "MaterialCommon.glsl"
// The forward material shader. Lights come in view space (camera space for
// draws given in camera space), so positions and normals are lit there.

VS_IN vec3 position;
// Point sprites take it; other primitives ignore it.
uniform float pointSize;
#ifndef SKIP_TRANSFORM_ENABLED
uniform mat4 transformMatrix;
#endif

#ifdef USES_TEXCOORD
VS_IN vec2 textureCoordDiffuse;
uniform vec2 mix1Tiling;
VS_OUT vec2 vTexCoord;
#endif
#ifdef TEXTURE_CUBE_MAP_ENABLED
VS_IN vec3 textureCoordCubeMap;
VS_OUT vec3 vCubeCoord;
#endif
#ifdef NUM_DIFFUSE_MIXES
VS_IN vec2 textureCoordMixMask;
VS_OUT vec2 vMixCoord;
#endif
#ifdef LIGHT_MAP_ENABLED
VS_IN vec2 textureCoordLightMap;
VS_OUT vec2 vLightMapCoord;
#endif
#ifdef VARYING_COLOR_ENABLED
VS_IN vec4 color;
VS_OUT vec4 vColor;
#ifdef CUSTOM_STATE_1_ENABLED
// The block meshes' light per vertex. Unsent, it keeps a default of at most 1;
// light up to 1 is already in the colour, so only brighter light adds.
VS_IN float custom_att_1;
#endif
#endif

#if defined(LIGHTING_ENABLED) || defined(REFLECTION_MAP_ENABLED)
#ifdef UNIFORM_NORMAL_ENABLED
uniform vec3 uniformLocalNormal;
#else
VS_IN vec3 normal;
#endif
#endif

#if defined(FOG_ENABLED) || defined(SPECULARITY_ENABLED) || defined(REFLECTION_MAP_ENABLED)
uniform vec3 cameraLocalPosition;
#endif
#ifdef FOG_ENABLED
VS_OUT float vFog;
#endif

#ifdef LIGHTING_ENABLED
uniform vec3 globalAmbient;
// Identity model matrix for draws already in world or camera space.
uniform mat4 localToWorldMatrix;
uniform mat4 worldToViewMatrix;
uniform mat3 localToViewNormalMatrix;
VS_OUT vec3 vLight;
#if defined(NUM_LIGHTS)
uniform mat3 lightColors[NUM_LIGHTS];
uniform mat4 lightParams[NUM_LIGHTS];
#endif
#ifdef PER_PIXEL_NORMAL
VS_OUT vec3 vViewPosition;
VS_OUT vec3 vViewNormal;
#endif
#ifdef SPECULARITY_ENABLED
VS_OUT vec3 vEye;
#endif
#ifdef NORMAL_MAP_ENABLED
VS_IN vec3 tangent;
VS_IN vec3 binormal;
VS_OUT vec3 vTangent;
VS_OUT vec3 vBinormal;
#endif
#endif

#ifdef REFLECTION_MAP_ENABLED
uniform mat3 localToWorldReflectionNormalMatrix;
VS_OUT vec3 vReflection;
#endif

#ifdef SHADOW_MAP_ENABLED
uniform mat4 shadowMapSingleMatrix;
VS_OUT vec4 vShadowCoord;
#endif

void main()
{
    gl_PointSize = pointSize;
#ifdef SKIP_TRANSFORM_ENABLED
    gl_Position = vec4(position, 1.0);
#else
    gl_Position = transformMatrix * vec4(position, 1.0);
#endif
#ifdef USES_TEXCOORD
    vTexCoord = textureCoordDiffuse * mix1Tiling;
#endif
#ifdef TEXTURE_CUBE_MAP_ENABLED
    vCubeCoord = textureCoordCubeMap;
#endif
#ifdef NUM_DIFFUSE_MIXES
    vMixCoord = textureCoordMixMask;
#endif
#ifdef LIGHT_MAP_ENABLED
    vLightMapCoord = textureCoordLightMap;
#endif
#ifdef VARYING_COLOR_ENABLED
    vColor = color;
#ifdef CUSTOM_STATE_1_ENABLED
    vColor.rgb *= max(custom_att_1, 1.0);
#endif
#endif

#if defined(LIGHTING_ENABLED) || defined(REFLECTION_MAP_ENABLED)
#ifdef UNIFORM_NORMAL_ENABLED
    vec3 n = normalize(uniformLocalNormal);
#else
    vec3 n = normalize(normal);
#endif
#endif

#ifdef FOG_ENABLED
    vFog = fogFactor(length(position - cameraLocalPosition));
#endif

#ifdef LIGHTING_ENABLED
    vec3 viewPosition = (worldToViewMatrix * (localToWorldMatrix * vec4(position, 1.0))).xyz;
    vec3 viewNormal = normalize(localToViewNormalMatrix * n);
    vec3 lit = globalAmbient;
#if defined(NUM_LIGHTS)
    vec3 toLight;
    for (int i = 0; i < NUM_LIGHTS; ++i)
        lit += lightShare(lightColors[i], lightParams[i], viewPosition, viewNormal, toLight);
#endif
    vLight = lit;
#ifdef PER_PIXEL_NORMAL
    vViewPosition = viewPosition;
    vViewNormal = viewNormal;
#endif
#ifdef SPECULARITY_ENABLED
    // The eye sits at the origin of view space.
    vEye = -viewPosition;
#endif
#ifdef NORMAL_MAP_ENABLED
    vTangent = localToViewNormalMatrix * tangent;
    vBinormal = localToViewNormalMatrix * binormal;
#endif
#endif

#ifdef REFLECTION_MAP_ENABLED
    vec3 eye = normalize(position - cameraLocalPosition);
    vReflection = localToWorldReflectionNormalMatrix * reflect(eye, n);
#endif

#ifdef SHADOW_MAP_ENABLED
    vShadowCoord = shadowMapSingleMatrix * vec4(position, 1.0);
#endif

#ifdef MATERIAL_VERTEX_HOOK
    MATERIAL_VERTEX_HOOK
#endif
}
