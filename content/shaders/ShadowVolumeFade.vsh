//#include "ShaderCommon.glsl"
// A screen quad over the shadow mask, drawn where the stencil counted a volume.

VS_IN vec2 position;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
}
