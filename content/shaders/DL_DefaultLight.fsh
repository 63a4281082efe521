//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"
// One light's share at every G-buffer texel the grid reaches, added to what
// the earlier lights left (by blending, or by reading the target back).

uniform vec3 dirToLight;  // the direction to the light, or its position
uniform vec3 lightColor;
uniform vec3 lightStrength;  // ambient, diffuse, specular
#ifdef DL_POSITIONAL_LIGHT
uniform vec2 lightFadeParams;
#endif
#ifdef DL_SPOT_LIGHT
uniform vec4 lightSpotParams;
#endif
#ifdef DL_LIGHT_FALLOFF_EXPONENT
uniform float lightFalloffExponent;
#endif
#ifdef DL_INCLUDE_GLOBAL_AMBIENT
uniform vec3 globalAmbient;
#endif
#ifdef DL_VOL_SHADOWS_ENABLED
uniform sampler2D textureShadow;
#endif
#ifdef DL_FOG_ENABLED
uniform vec3 fogParams;
#endif
#ifdef DL_INCLUDE_REFLECTIONS
#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
uniform samplerCube textureReflectionMap;
#else
uniform sampler2D textureReflectionMap;
#endif
#endif
#ifdef USE_EXT_FBO_FETCH
// The G-buffer's normals and the light sum, read back in place.
layout(location = 1) inout mediump vec4 gbufferNormalFetch;
layout(location = 2) inout mediump vec4 gbufferExtraFetch;
layout(location = 3) inout mediump vec4 lightSumFetch;
#endif

void main()
{
#ifdef USE_EXT_FBO_FETCH
    vec4 albedo = FRAG_LAST;
    vec4 packedNormal = gbufferNormalFetch;
#else
    vec4 albedo = TEX2D(textureDiffuse, vCoord);
    vec4 packedNormal = TEX2D(textureNormalMap, vCoord);
#endif
    vec3 normal = gbufferWorldNormal(packedNormal);
    vec3 point = gbufferWorldPoint(vCoord);
    vec3 toEye = normalize(cameraWorldPosition - point);

    vec3 toLight = normalize(dirToLight);
    float attenuation = 1.0;
#ifdef DL_POSITIONAL_LIGHT
    vec3 offset = dirToLight - point;
    float distance = length(offset);
    toLight = distance > 0.0 ? offset / distance : vec3(0.0, 0.0, 1.0);
    attenuation = clamp(lightFadeParams.x * distance + lightFadeParams.y, 0.0, 1.0);
#ifdef DL_LIGHT_FALLOFF_EXPONENT
    attenuation = pow(attenuation, lightFalloffExponent);
#endif
#endif
#ifdef DL_SPOT_LIGHT
    attenuation *= clamp(dot(toLight, lightSpotParams.xyz) - lightSpotParams.w, 0.0, 1.0);
#endif
#ifdef DL_VOL_SHADOWS_ENABLED
    // The mask is 1 where lit and lower in shadow.
    attenuation *= TEX2D(textureShadow, vCoord).r;
#endif

    float diffuse = max(dot(normal, toLight), 0.0);
    float exponent = 8.0 + 56.0 * packedNormal.a;
#ifdef DL_BLINNPHONG
    float specular = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), exponent);
#else
    float specular = pow(max(dot(reflect(-toLight, normal), toEye), 0.0), exponent);
#endif
    // Texels without a normal are unlit colour: shown once, by the light
    // that brings the ambient, and left alone by the others.
    bool unlit = dot(normal, normal) < 0.5;
    vec3 colour = unlit ? vec3(0.0) : albedo.rgb * lightColor * (lightStrength.x + lightStrength.y * diffuse) * attenuation;
#ifdef DL_SPECULARITY_ENABLED
    if (!unlit)
        colour += lightColor * lightStrength.z * specular * albedo.a * attenuation;
#endif
#ifdef DL_INCLUDE_GLOBAL_AMBIENT
    colour += unlit ? albedo.rgb : albedo.rgb * globalAmbient;
#endif
#ifdef DL_INCLUDE_REFLECTIONS
    vec3 direction = reflect(-toEye, normal);
#ifdef DL_REFLECTION_USES_CUBE_TEXTURE
    vec3 reflection = TEXCUBE(textureReflectionMap, direction).rgb;
#else
    vec3 reflection = TEX2D(textureReflectionMap, normalize(direction).xz * 0.5 + 0.5).rgb;
#endif
    float reflectivity = unlit ? 0.0 : albedo.a;
#ifdef DL_REFLECTION_FRESNEL_ENABLED
    reflectivity *= pow(1.0 - max(dot(normal, toEye), 0.0), 2.0);
#endif
    colour += reflection * reflectivity;
#endif
#ifdef DL_FOG_ENABLED
    // The fog colour itself is drawn once after the lights; each light only
    // fades with the fog.
    float fogDistance = length(point - cameraWorldPosition);
    float fog;
    if (fogParams.z != 0.0) {
        fog = clamp((fogParams.y - fogDistance) * fogParams.z, 0.0, 1.0);
    } else {
        float d = fogDistance * fogParams.y;
        fog = clamp(fogParams.x > 2.5 ? exp(-d * d) : exp(-d), 0.0, 1.0);
    }
    colour *= fog;
#endif
#ifdef USE_EXT_FBO_FETCH
    // The material targets are written back as read. The max keeps some
    // compilers from dropping what they see as a copy of the input, which
    // leaves the target undefined instead of unchanged.
    FRAG_COLOR = max(albedo, vec4(0.0));
    gbufferNormalFetch = max(packedNormal, vec4(0.0));
    gbufferExtraFetch = max(gbufferExtraFetch, vec4(0.0));
    lightSumFetch = vec4(lightSumFetch.rgb + colour, 1.0);
#else
    FRAG_COLOR = vec4(colour, 1.0);
#endif
}
