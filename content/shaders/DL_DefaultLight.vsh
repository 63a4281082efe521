//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"
// One light over the G-buffer, drawn as the full-screen grid.

void main()
{
    deferredGridVertex();
}
