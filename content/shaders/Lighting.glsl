//#include "ShaderCommon.glsl"
// One light's share at a view-space point. The colour group holds the
// colour, then the ambient, diffuse and specular strengths, then the
// shadow colour; the parameter matrix holds the position (w 1) or the
// direction (w 0), the distance falloff and the spot cone.
vec3 lightShare(mat3 colours, mat4 params, vec3 point, vec3 normal, out vec3 toLight)
{
    vec4 g0 = params[0];
    vec4 g1 = params[1];
    vec4 g2 = params[2];
    float attenuation = 1.0;
    if (g0.w > 0.5) {
        vec3 offset = g0.xyz - point;
        float distance = length(offset);
        toLight = distance > 0.0 ? offset / distance : vec3(0.0, 0.0, 1.0);
        attenuation = clamp(g1.x * distance + g1.y, 0.0, 1.0);
    } else {
        toLight = normalize(g0.xyz);
    }
    attenuation *= clamp(dot(toLight, g2.xyz) - g2.w, 0.0, 1.0);
    float diffuse = max(dot(normal, toLight), 0.0);
    return colours[0] * (colours[1].x + colours[1].y * diffuse) * attenuation;
}
