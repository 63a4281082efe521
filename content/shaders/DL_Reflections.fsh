//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"

#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
uniform samplerCube textureReflectionMap;
#else
uniform sampler2D textureReflectionMap;
#endif

void main()
{
    vec4 albedo = TEX2D(textureDiffuse, vCoord);
    vec4 packedNormal = TEX2D(textureNormalMap, vCoord);
    vec3 normal = gbufferWorldNormal(packedNormal);
    vec3 view = normalize(vRay);
    vec3 direction = reflect(view, normal);
#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
    vec3 reflection = TEXCUBE(textureReflectionMap, direction).rgb;
#else
    vec3 reflection = TEX2D(textureReflectionMap, normalize(direction).xz * 0.5 + 0.5).rgb;
#endif
    float strength = albedo.a;
#ifdef DL_REFLECTION_FRESNEL_ENABLED
    strength *= pow(1.0 - max(dot(normal, -view), 0.0), 2.0);
#endif
    FRAG_COLOR = vec4(reflection * strength, 1.0);
}
