//#include "ShaderCommon.glsl"
//#include "Lighting.glsl"
//#include "Fog.glsl"
//#include "MaterialCommon.glsl"
// The forward material shader: texture, colours, light, reflections, fog
// and shadows, each only when its define is on.

#ifdef USES_TEXCOORD
FS_IN vec2 vTexCoord;
#endif
#ifdef TEXTURE_ENABLED
#ifdef TEXTURE_CUBE_MAP_ENABLED
uniform samplerCube textureDiffuse;
FS_IN vec3 vCubeCoord;
#ifdef TEXTURE_CUBE_MAP_OFFSETY_ENABLED
uniform float textureCubeMapOffsetY;
#endif
#else
uniform sampler2D textureDiffuse;
#endif
#ifdef ETC_ALPHA_ENABLED
uniform sampler2D textureDiffuseEtcAlpha;
#endif
#endif

#ifdef NUM_DIFFUSE_MIXES
uniform sampler2D textureMixMask;
uniform sampler2D textureMix2;
#if NUM_DIFFUSE_MIXES > 1
uniform sampler2D textureMix3;
#endif
#if NUM_DIFFUSE_MIXES > 2
uniform sampler2D textureMix4;
#endif
#ifdef DIFFUSE_MIX_VARYING_TILING_ENABLED
uniform vec2 mix2Tiling;
uniform vec2 mix3Tiling;
uniform vec2 mix4Tiling;
#endif
FS_IN vec2 vMixCoord;
#endif

#ifdef LIGHT_MAP_ENABLED
uniform sampler2D textureLightMap;
uniform vec2 lightMapModifier;
FS_IN vec2 vLightMapCoord;
#endif

#ifdef VARYING_COLOR_ENABLED
FS_IN vec4 vColor;
#ifdef CUSTOM_STATE_1_ENABLED
FS_IN float vBlockLight;
#endif
#endif
uniform vec4 globalColor;

#ifdef FOG_ENABLED
uniform vec3 fogColor;
FS_IN float vFog;
#endif

#ifdef COLOR_OVERLAY_ENABLED
uniform vec4 colorOverlay;
#endif

#ifdef LIGHTING_ENABLED
FS_IN vec3 vLight;
#ifdef PER_PIXEL_NORMAL
FS_IN vec3 vViewPosition;
FS_IN vec3 vViewNormal;
#endif
#ifdef PIXEL_LIGHT_ENABLED
uniform mat3 pixelLightColors;
uniform mat4 pixelLightParams;
#endif
#ifdef NORMAL_MAP_ENABLED
uniform sampler2D textureNormalMap;
FS_IN vec3 vTangent;
FS_IN vec3 vBinormal;
#endif
#ifdef SPECULARITY_ENABLED
FS_IN vec3 vEye;
uniform float glossiness;
#ifdef SPECULAR_INTENSITY_ENABLED
uniform float specularIntensity;
#endif
#ifdef SPECULAR_MAP_ENABLED
uniform sampler2D textureSpecularMap;
#endif
#endif
#ifdef GLOSS_MAP_ENABLED
#ifdef GLOSS_MAP_SEPARATE
uniform sampler2D textureGlossMap;
#endif
#ifdef GLOSS_ADD_ENABLED
uniform float glossAdd;
#endif
#ifdef GLOSS_MULTIPLY_ENABLED
uniform float glossMultiply;
#endif
#endif
#endif

#ifdef REFLECTION_MAP_ENABLED
#ifdef REFLECTION_USES_CUBE_TEXTURE
uniform samplerCube textureReflectionMap;
#else
uniform sampler2D textureReflectionMap;
#endif
FS_IN vec3 vReflection;
#endif

#ifdef SHADOW_MAP_ENABLED
FS_IN vec4 vShadowCoord;
uniform float shadowMapBias;
#ifdef SHADOW_MAP_SAMPLER_ENABLED
uniform mediump sampler2DShadow textureShadowMap;
#else
uniform sampler2D textureShadowMap;
#endif
#endif
#ifdef SHADOW_VOLUMETRIC_ENABLED
uniform sampler2D textureShadow;
uniform vec2 windowToNormalized;
#endif

void main()
{
    vec4 colour = vec4(1.0);
#ifdef TEXTURE_ENABLED
#ifdef TEXTURE_CUBE_MAP_ENABLED
    vec3 cubeCoord = vCubeCoord;
#ifdef TEXTURE_CUBE_MAP_OFFSETY_ENABLED
    cubeCoord.y += textureCubeMapOffsetY;
#endif
    vec4 texel = TEXCUBE(textureDiffuse, cubeCoord);
#else
    vec4 texel = TEX2D(textureDiffuse, vTexCoord);
#endif
#ifdef NUM_DIFFUSE_MIXES
    vec4 mask = TEX2D(textureMixMask, vMixCoord);
#ifdef DIFFUSE_MIX_VARYING_TILING_ENABLED
    texel = mix(texel, TEX2D(textureMix2, vTexCoord * mix2Tiling), mask.r);
#if NUM_DIFFUSE_MIXES > 1
    texel = mix(texel, TEX2D(textureMix3, vTexCoord * mix3Tiling), mask.g);
#endif
#if NUM_DIFFUSE_MIXES > 2
    texel = mix(texel, TEX2D(textureMix4, vTexCoord * mix4Tiling), mask.b);
#endif
#else
    texel = mix(texel, TEX2D(textureMix2, vTexCoord), mask.r);
#if NUM_DIFFUSE_MIXES > 1
    texel = mix(texel, TEX2D(textureMix3, vTexCoord), mask.g);
#endif
#if NUM_DIFFUSE_MIXES > 2
    texel = mix(texel, TEX2D(textureMix4, vTexCoord), mask.b);
#endif
#endif
#endif
#ifdef DIFFUSE_TEXTURE_IS_ALPHA_ONLY
    colour.a = texel.a;
#else
    colour = texel;
#endif
#ifdef ETC_ALPHA_ENABLED
    colour.a = TEX2D(textureDiffuseEtcAlpha, vTexCoord).g;
#endif
#ifdef DISCRETE_ALPHA_ENABLED
    if (colour.a < 0.5)
        discard;
#endif
#endif

#ifdef VARYING_COLOR_ENABLED
    colour *= vColor;
#endif
#if defined(VARYING_COLOR_ENABLED) && defined(CUSTOM_STATE_1_ENABLED)
    // A block light brightens what the scene's colour leaves darker.
    colour.rgb *= max(globalColor.rgb, vec3(vBlockLight));
    colour.a *= globalColor.a;
#else
    colour *= globalColor;
#endif

#ifdef LIGHT_MAP_ENABLED
    vec3 lightMap = TEX2D(textureLightMap, vLightMapCoord).rgb;
    colour.rgb *= lightMap * (lightMapModifier.x + 1.0) * lightMapModifier.y;
#endif

#ifdef LIGHTING_ENABLED
    vec3 lit = vLight;
#ifdef PER_PIXEL_NORMAL
    vec3 n = normalize(vViewNormal);
#ifdef NORMAL_MAP_ENABLED
    vec3 bump = TEX2D(textureNormalMap, vTexCoord).xyz * 2.0 - 1.0;
    n = normalize(mat3(normalize(vTangent), normalize(vBinormal), n) * bump);
#endif
#endif
    vec3 toLight = vec3(0.0, 0.0, 1.0);
#ifdef PIXEL_LIGHT_ENABLED
    lit += lightShare(pixelLightColors, pixelLightParams, vViewPosition, n, toLight);
#endif
#ifdef SPECULARITY_ENABLED
    float gloss = glossiness;
#ifdef GLOSS_MAP_ENABLED
#ifdef GLOSS_MAP_SEPARATE
    float glossTexel = TEX2D(textureGlossMap, vTexCoord).r;
#elif defined(NORMAL_MAP_ENABLED)
    float glossTexel = TEX2D(textureNormalMap, vTexCoord).a;
#else
    float glossTexel = 1.0;
#endif
#ifdef GLOSS_MULTIPLY_ENABLED
    glossTexel *= glossMultiply;
#endif
#ifdef GLOSS_ADD_ENABLED
    glossTexel += glossAdd;
#endif
    gloss *= clamp(glossTexel, 0.0, 1.0);
#endif
    vec3 eye = normalize(vEye);
    float highlight = pow(max(dot(reflect(-toLight, n), eye), 0.0), 4.0 + 60.0 * gloss);
#ifdef SPECULAR_INTENSITY_ENABLED
    highlight *= specularIntensity;
#endif
#ifdef SPECULAR_MAP_ENABLED
#ifdef SPECULAR_MAP_AS_ALPHA_DIFFUSE
    highlight *= colour.a;
#else
    highlight *= TEX2D(textureSpecularMap, vTexCoord).r;
#endif
#endif
#endif
    float shadow = 1.0;
#ifdef SHADOW_MAP_ENABLED
    vec3 shadowCoord = vShadowCoord.xyz / vShadowCoord.w;
    shadowCoord.z -= shadowMapBias;
#ifdef SHADOW_MAP_SAMPLER_ENABLED
    shadow = SHADOW2D(textureShadowMap, shadowCoord);
#else
    shadow = TEX2D(textureShadowMap, shadowCoord.xy).r < shadowCoord.z ? 0.5 : 1.0;
#endif
#endif
#ifdef SHADOW_VOLUMETRIC_ENABLED
    // The mask is 1 where lit and the fade's value in shadow.
    shadow *= TEX2D(textureShadow, gl_FragCoord.xy * windowToNormalized).r;
#endif
    colour.rgb *= lit * shadow;
#ifdef SPECULARITY_ENABLED
    colour.rgb += vec3(highlight) * shadow;
#endif
#endif

#ifdef REFLECTION_MAP_ENABLED
#ifdef REFLECTION_USES_CUBE_TEXTURE
#ifdef REFLECTION_USES_LOD
    vec3 reflection = TEXCUBE_LOD(textureReflectionMap, vReflection, 2.0).rgb;
#else
    vec3 reflection = TEXCUBE(textureReflectionMap, vReflection).rgb;
#endif
#else
    vec3 reflection = TEX2D(textureReflectionMap, normalize(vReflection).xy * 0.5 + 0.5).rgb;
#endif
    colour.rgb = mix(colour.rgb, reflection, 0.25);
#endif

#ifdef BLACK_AND_WHITE_ENABLED
    colour.rgb = vec3(dot(colour.rgb, vec3(0.299, 0.587, 0.114)));
#endif
#ifdef FOG_ENABLED
    colour.rgb = mix(fogColor, colour.rgb, vFog);
#endif
#ifdef COLOR_OVERLAY_ENABLED
    colour.rgb = colour.rgb * (1.0 - colorOverlay.a) + colorOverlay.rgb;
#endif
#ifdef MATERIAL_FRAGMENT_HOOK
    MATERIAL_FRAGMENT_HOOK(colour)
#endif
    FRAG_COLOR = colour;
}
