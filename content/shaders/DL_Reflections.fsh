//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"

FS_IN vec3 vViewRay;
uniform mat3 worldToViewNormalMatrix;
#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
uniform samplerCube textureReflectionMap;
#else
uniform sampler2D textureReflectionMap;
#endif

void main()
{
    vec2 coord = gbufferCoord();
    vec4 albedo = TEX2D(textureDiffuse, coord);
    vec4 packedNormal = TEX2D(textureNormalMap, coord);
    vec3 normal = normalize(packedNormal.xyz * 2.0 - 1.0);
    vec3 direction = reflect(normalize(vViewRay), normal) * worldToViewNormalMatrix;
#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
    vec3 reflection = TEXCUBE(textureReflectionMap, direction).rgb;
#else
    vec3 reflection = TEX2D(textureReflectionMap, normalize(direction).xy * 0.5 + 0.5).rgb;
#endif
    float strength = packedNormal.a;
#ifdef DL_REFLECTION_FRESNEL_ENABLED
    strength *= pow(1.0 - max(dot(normal, -normalize(vViewRay)), 0.0), 2.0);
#endif
    FRAG_COLOR = vec4(reflection * strength, albedo.a);
}
