//#include "ShaderCommon.glsl"
//#include "MaterialCommon.glsl"
// Deferred geometry that no light reaches: colour only, a zero normal.

VS_IN vec3 position;
#ifndef SKIP_TRANSFORM_ENABLED
uniform mat4 transformMatrix;
#endif
#ifdef USES_TEXCOORD
VS_IN vec2 textureCoordDiffuse;
VS_OUT vec2 vTexCoord;
#endif
#ifdef VARYING_COLOR_ENABLED
VS_IN vec4 color;
VS_OUT vec4 vColor;
#endif

void main()
{
#ifdef SKIP_TRANSFORM_ENABLED
    gl_Position = vec4(position, 1.0);
#else
    gl_Position = transformMatrix * vec4(position, 1.0);
#endif
#ifdef USES_TEXCOORD
    vTexCoord = textureCoordDiffuse;
#endif
#ifdef VARYING_COLOR_ENABLED
    vColor = color;
#endif
}
