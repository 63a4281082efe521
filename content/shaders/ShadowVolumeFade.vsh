//#include "ShaderCommon.glsl"
// Darkens the screen where the stencil marks shadow: a screen quad.

VS_IN vec3 position;

void main()
{
    gl_Position = vec4(position, 1.0);
}
