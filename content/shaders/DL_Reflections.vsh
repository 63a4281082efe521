//#include "ShaderCommon.glsl"
//#include "DeferredCommon.glsl"
// Environment reflections over the G-buffer, on a full-screen quad.

VS_IN vec3 position;
VS_OUT vec3 vViewRay;
uniform mat3 cameraDirectionWorldSpaceAspectVectors;

void main()
{
    gl_Position = vec4(position.xy, 0.0, 1.0);
    vViewRay = cameraDirectionWorldSpaceAspectVectors * vec3(position.xy, -1.0);
}
