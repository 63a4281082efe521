//#include "ShaderCommon.glsl"
// textureDiffuse is the source image (the blurred bloom in the final blend,
// which adds it, scaled by bloomStrength, to the scene in textureMix2);
// depth of field reads textureDepthMap.

uniform sampler2D textureDiffuse;
FS_IN vec2 vTexCoord;
uniform vec2 pixelDims;

#if defined(STAGE_BLUR_X) || defined(STAGE_BLUR_Y)
uniform vec4 blurWeights1;
uniform vec4 blurWeights2;
uniform vec4 blurWeights3;
uniform vec4 blurOffsets1;
uniform vec4 blurOffsets2;
uniform vec4 blurOffsets3;
#endif
#ifdef STAGE_FINAL_BLEND
uniform sampler2D textureMix2;
uniform float bloomStrength;
#endif
#ifdef DOF_ENABLED
uniform sampler2D textureDepthMap;
uniform vec2 dofFocus;
#endif

#if defined(STAGE_BLUR_X) || defined(STAGE_BLUR_Y)
vec4 blurTap(float offset, float weight)
{
#ifdef STAGE_BLUR_X
    vec2 step = vec2(offset * pixelDims.x, 0.0);
#else
    vec2 step = vec2(0.0, offset * pixelDims.y);
#endif
    return (TEX2D(textureDiffuse, vTexCoord + step) + TEX2D(textureDiffuse, vTexCoord - step)) * weight;
}
#endif

void main()
{
    vec4 colour = TEX2D(textureDiffuse, vTexCoord);
#ifdef STAGE_GENERATE_BLOOM
    float brightness = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    // Only what is brighter than the threshold glows.
    colour.rgb *= clamp((brightness - 0.6) * 2.5, 0.0, 1.0);
#endif
#if defined(STAGE_BLUR_X) || defined(STAGE_BLUR_Y)
    // The centre tap carries the first weight once.
    vec4 sum = colour * blurWeights1.x;
    sum += blurTap(blurOffsets1.y, blurWeights1.y) + blurTap(blurOffsets1.z, blurWeights1.z) +
           blurTap(blurOffsets1.w, blurWeights1.w);
#if defined(BLUR_KERNEL_RADIUS) && BLUR_KERNEL_RADIUS > 3
    sum += blurTap(blurOffsets2.x, blurWeights2.x) + blurTap(blurOffsets2.y, blurWeights2.y) +
           blurTap(blurOffsets2.z, blurWeights2.z) + blurTap(blurOffsets2.w, blurWeights2.w);
#endif
#if defined(BLUR_KERNEL_RADIUS) && BLUR_KERNEL_RADIUS > 7
    sum += blurTap(blurOffsets3.x, blurWeights3.x) + blurTap(blurOffsets3.y, blurWeights3.y) +
           blurTap(blurOffsets3.z, blurWeights3.z) + blurTap(blurOffsets3.w, blurWeights3.w);
#endif
    colour = sum;
#endif
#ifdef STAGE_FINAL_BLEND
    vec4 scene = TEX2D(textureMix2, vTexCoord);
    colour = vec4(scene.rgb + colour.rgb * bloomStrength, scene.a);
#endif
#ifdef DOF_ENABLED
    float depth = TEX2D(textureDepthMap, vTexCoord).r;
#ifndef DOF_LINEAR_DEPTH
    depth = depth * depth;
#endif
    colour.a = clamp(abs(depth - dofFocus.x) * dofFocus.y, 0.0, 1.0);
#endif
    FRAG_COLOR = colour;
}
