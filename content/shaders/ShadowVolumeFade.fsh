//#include "ShaderCommon.glsl"

uniform vec4 globalColor;

void main()
{
    FRAG_COLOR = globalColor;
}
