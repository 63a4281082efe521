//#include "ShaderCommon.glsl"
//#include "MaterialCommon.glsl"
// The G-buffer pass of deferred lighting: material colour and view normal.

VS_IN vec3 position;
#ifndef SKIP_TRANSFORM_ENABLED
uniform mat4 transformMatrix;
#endif
#ifdef USES_TEXCOORD
VS_IN vec2 textureCoordDiffuse;
uniform vec2 mix1Tiling;
VS_OUT vec2 vTexCoord;
#endif
#ifdef VARYING_COLOR_ENABLED
VS_IN vec4 color;
VS_OUT vec4 vColor;
#endif
#ifdef UNIFORM_NORMAL_ENABLED
uniform vec3 uniformLocalNormal;
#else
VS_IN vec3 normal;
#endif
uniform mat3 localToViewNormalMatrix;
VS_OUT vec3 vViewNormal;

void main()
{
#ifdef SKIP_TRANSFORM_ENABLED
    gl_Position = vec4(position, 1.0);
#else
    gl_Position = transformMatrix * vec4(position, 1.0);
#endif
#ifdef USES_TEXCOORD
    vTexCoord = textureCoordDiffuse * mix1Tiling;
#endif
#ifdef VARYING_COLOR_ENABLED
    vColor = color;
#endif
#ifdef UNIFORM_NORMAL_ENABLED
    vViewNormal = localToViewNormalMatrix * uniformLocalNormal;
#else
    vViewNormal = localToViewNormalMatrix * normal;
#endif
}
