//#include "ShaderCommon.glsl"
// Only the stencil counts: colour writes are off while the volumes draw.

void main()
{
    FRAG_COLOR = vec4(0.0, 0.0, 0.0, 1.0);
}
