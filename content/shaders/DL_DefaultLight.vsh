//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"
// One light over the G-buffer: a full-screen quad for directional lights,
// the light's volume for positional ones.

VS_IN vec3 position;
#ifdef DL_POSITIONAL_LIGHT
uniform mat4 transformMatrix;
#endif
VS_OUT vec3 vViewRay;
uniform mat3 cameraDirectionWorldSpaceAspectVectors;

void main()
{
#ifdef DL_POSITIONAL_LIGHT
    gl_Position = transformMatrix * vec4(position, 1.0);
#else
    gl_Position = vec4(position.xy, 0.0, 1.0);
#endif
    vec2 ndc = gl_Position.xy / gl_Position.w;
    vViewRay = cameraDirectionWorldSpaceAspectVectors * vec3(ndc, -1.0);
}
