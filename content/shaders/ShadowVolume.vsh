//#include "ShaderCommon.glsl"
// Stencil shadow volumes. Without CUSTOM_STATE_1 the vertices are in world
// space: w 1 is a caster vertex, w 0 its copy, which goes to infinity along
// the ray from the light position in custom_uni_1_4f. With it the light is a
// direction and the vertices arrive already projected.

VS_IN vec4 position;
#ifndef CUSTOM_STATE_1_ENABLED
uniform mat4 transformMatrix;
uniform vec4 custom_uni_1_4f;
#endif

void main()
{
#ifdef CUSTOM_STATE_1_ENABLED
    gl_Position = position;
#else
    if (position.w > 0.5) {
        gl_Position = transformMatrix * vec4(position.xyz, 1.0);
    } else {
        vec4 p = transformMatrix * vec4(position.xyz - custom_uni_1_4f.xyz, 0.0);
        // Just inside the far plane: a far end clipped away would lose its count.
        p.z = p.w - abs(p.w) * 1e-5;
        gl_Position = p;
    }
#endif
}
