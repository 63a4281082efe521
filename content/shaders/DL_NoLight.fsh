//#include "ShaderCommon.glsl"
//#include "MaterialCommon.glsl"

uniform vec4 globalColor;
#ifdef USES_TEXCOORD
FS_IN vec2 vTexCoord;
#endif
#ifdef TEXTURE_ENABLED
uniform sampler2D textureDiffuse;
#endif
#ifdef VARYING_COLOR_ENABLED
FS_IN vec4 vColor;
#endif
#if VERSION >= 300
// Every G-buffer target is written, so none is left undefined: a zero
// normal marks the texel as unlit, the extras and the light sum start at 0.
layout(location = 1) out mediump vec4 gbufferNormal;
layout(location = 2) out mediump vec4 gbufferExtra;
layout(location = 3) out mediump vec4 gbufferLightSum;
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
#ifdef DISCRETE_ALPHA_ENABLED
    if (colour.a < 0.5)
        discard;
#endif
#ifdef USE_EXT_FBO_FETCH
    // Blends over what the G-buffer already holds.
    FRAG_COLOR = vec4(mix(FRAG_LAST.rgb, colour.rgb, colour.a), 0.0);
#else
    FRAG_COLOR = vec4(colour.rgb, 0.0);
#endif
#if VERSION >= 300
    gbufferNormal = vec4(0.5, 0.5, 0.5, 0.0);
    gbufferExtra = vec4(0.0);
    gbufferLightSum = vec4(0.0);
#endif
}
