//#include "ShaderCommon.glsl"
// The post-processing stages over a screen quad: bright pass, separable
// blur, final blend, depth of field.

VS_IN vec3 position;
VS_IN vec2 textureCoordDiffuse;
VS_OUT vec2 vTexCoord;

void main()
{
    gl_Position = vec4(position, 1.0);
    vTexCoord = textureCoordDiffuse;
}
