//#include "ShaderCommon.glsl"
//#include "Lighting.glsl"

uniform vec4 globalColor;
#ifdef TEXTURE_ENABLED
uniform sampler2D textureDiffuse;
FS_IN vec2 vTexCoord;
#endif
#ifdef VARYING_COLOR_ENABLED
FS_IN vec4 vColor;
#endif
#ifdef LIGHTING_ENABLED
uniform vec3 globalAmbient;
FS_IN vec3 vPosition;
FS_IN vec3 vNormal;
#ifdef NUM_LIGHTS
uniform mat3 lightColors[NUM_LIGHTS];
uniform mat4 lightParams[NUM_LIGHTS];
#endif
#ifdef PIXEL_LIGHT_ENABLED
uniform mat3 pixelLightColors;
uniform mat4 pixelLightParams;
#endif
#endif
#ifdef FOG_ENABLED
uniform vec3 fogColor;
FS_IN float vFog;
#endif

void main()
{
    vec4 colour = globalColor;
#ifdef TEXTURE_ENABLED
    colour *= TEX2D(textureDiffuse, vTexCoord);
#endif
#ifdef VARYING_COLOR_ENABLED
    colour *= vColor;
#endif
#ifdef LIGHTING_ENABLED
    vec3 n = normalize(vNormal);
    vec3 lit = globalAmbient;
    vec3 toLight;
#ifdef NUM_LIGHTS
    for (int i = 0; i < NUM_LIGHTS; ++i)
        lit += lightShare(lightColors[i], lightParams[i], vPosition, n, toLight);
#endif
#ifdef PIXEL_LIGHT_ENABLED
    lit += lightShare(pixelLightColors, pixelLightParams, vPosition, n, toLight);
#endif
    colour.rgb *= lit;
#endif
#ifdef FOG_ENABLED
    colour.rgb = mix(fogColor, colour.rgb, vFog);
#endif
    FRAG_COLOR = colour;
}
