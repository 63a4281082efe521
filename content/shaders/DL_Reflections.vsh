//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"
// Environment reflections over the G-buffer, drawn as the full-screen grid.

void main()
{
    deferredGridVertex();
}
