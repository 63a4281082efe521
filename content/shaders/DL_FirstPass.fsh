//#include "ShaderCommon.glsl"
//#include "MaterialCommon.glsl"
// Target 0: colour and specular strength; target 1: the view normal packed
// to 0..1 and the gloss; target 2: material extras (none yet); target 3, in
// the G-buffer of framebuffer fetch: the light sum, which starts black.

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
#ifdef SPECULARITY_ENABLED
uniform float specularIntensity;
uniform float glossiness;
#endif
FS_IN vec3 vViewNormal;
#if VERSION >= 300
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
    float specular = 0.0;
    float gloss = 0.0;
#ifdef SPECULARITY_ENABLED
    specular = clamp(specularIntensity * 0.5, 0.0, 1.0);
    gloss = glossiness;
#endif
    FRAG_COLOR = vec4(colour.rgb, specular);
#if VERSION >= 300
    gbufferNormal = vec4(normalize(vViewNormal) * 0.5 + 0.5, gloss);
    // Every target of the G-buffer is written, so none is left undefined.
    gbufferExtra = vec4(0.0);
    gbufferLightSum = vec4(0.0);
#endif
}
