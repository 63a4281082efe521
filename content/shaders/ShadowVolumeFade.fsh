//#include "ShaderCommon.glsl"
// The mask value in shadow: receivers multiply their light by it (1 is lit),
// so shadowed pixels keep half their light, as under a shadow map.

void main()
{
    FRAG_COLOR = vec4(0.5);
}
