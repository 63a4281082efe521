//#include "ShaderCommon.glsl"
// Only the stencil counts; the colour is a marker for debugging views.

void main()
{
#ifdef USE_EXT_FBO_FETCH
    FRAG_COLOR = FRAG_LAST;
#else
    FRAG_COLOR = vec4(0.0, 0.0, 0.0, 1.0);
#endif
}
