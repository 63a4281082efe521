//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"

FS_IN vec3 vViewRay;
uniform vec3 dirToLight;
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
uniform vec3 fogColor;
uniform vec3 fogParams;
#endif

void main()
{
    vec2 coord = gbufferCoord();
    vec4 albedo = TEX2D(textureDiffuse, coord);
    vec4 packedNormal = TEX2D(textureNormalMap, coord);
    vec3 normal = normalize(packedNormal.xyz * 2.0 - 1.0);
    float depth = viewDepth(coord);
    vec3 point = normalize(vViewRay) * depth;

    vec3 toLight = normalize(dirToLight);
    float attenuation = 1.0;
#ifdef DL_POSITIONAL_LIGHT
    vec3 offset = dirToLight - point;
    float distance = length(offset);
    toLight = offset / max(distance, 0.0001);
    attenuation = clamp(lightFadeParams.x * distance + lightFadeParams.y, 0.0, 1.0);
#ifdef DL_LIGHT_FALLOFF_EXPONENT
    attenuation = pow(attenuation, lightFalloffExponent);
#endif
#endif
#ifdef DL_SPOT_LIGHT
    attenuation *= clamp(dot(toLight, lightSpotParams.xyz) - lightSpotParams.w, 0.0, 1.0);
#endif
#ifdef DL_VOL_SHADOWS_ENABLED
    attenuation *= 1.0 - TEX2D(textureShadow, coord).r;
#endif
    float diffuse = max(dot(normal, toLight), 0.0);
#ifdef DL_BLINNPHONG
    vec3 halfway = normalize(toLight - normalize(point));
    float specular = pow(max(dot(normal, halfway), 0.0), 8.0 + 56.0 * packedNormal.a);
#else
    float specular = pow(max(dot(reflect(-toLight, normal), -normalize(point)), 0.0), 8.0 + 56.0 * packedNormal.a);
#endif
    vec3 lit = lightColor * (lightStrength.x + lightStrength.y * diffuse) * attenuation;
#ifdef DL_INCLUDE_GLOBAL_AMBIENT
    lit += globalAmbient;
#endif
    vec3 colour = albedo.rgb * lit;
#ifdef DL_SPECULARITY_ENABLED
    colour += lightColor * lightStrength.z * specular * albedo.a * attenuation;
#endif
#ifdef DL_FOG_ENABLED
    float fog = fogParams.z != 0.0 ? clamp((fogParams.y - depth) * fogParams.z, 0.0, 1.0) : exp(-depth * fogParams.y);
    colour = mix(fogColor, colour, fog);
#endif
    FRAG_COLOR = vec4(colour, 1.0);
}
