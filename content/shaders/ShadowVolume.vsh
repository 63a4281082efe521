//#include "ShaderCommon.glsl"
// Stencil shadow volumes: vertices whose face looks away from the light
// are pushed to infinity along the light ray. custom_uni_1_4f holds the
// light as a position (w 1) or a direction (w 0).

VS_IN vec3 position;
VS_IN vec3 normal;
uniform mat4 transformMatrix;
uniform vec4 custom_uni_1_4f;

void main()
{
    vec3 fromLight = custom_uni_1_4f.w > 0.5 ? position - custom_uni_1_4f.xyz : custom_uni_1_4f.xyz;
    vec4 p = dot(normal, fromLight) > 0.0 ? vec4(fromLight, 0.0) : vec4(position, 1.0);
    gl_Position = transformMatrix * p;
}
