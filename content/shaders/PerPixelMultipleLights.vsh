//#include "ShaderCommon.glsl"
//#include "Fog.glsl"
// Every light per pixel. Also the shader a variant falls back to when its
// own does not build, so it must compile with nothing but SKIP_TRANSFORM.

VS_IN vec3 position;
#ifndef SKIP_TRANSFORM_ENABLED
uniform mat4 transformMatrix;
#endif
#ifdef TEXTURE_ENABLED
VS_IN vec2 textureCoordDiffuse;
VS_OUT vec2 vTexCoord;
#endif
#ifdef VARYING_COLOR_ENABLED
VS_IN vec4 color;
VS_OUT vec4 vColor;
#endif
#ifdef LIGHTING_ENABLED
VS_IN vec3 normal;
// Lit in view space, as the lights come; identity model matrix for draws
// already in world or camera space.
uniform mat4 localToWorldMatrix;
uniform mat4 worldToViewMatrix;
uniform mat3 localToViewNormalMatrix;
VS_OUT vec3 vPosition;
VS_OUT vec3 vNormal;
#endif
#ifdef FOG_ENABLED
uniform vec3 cameraLocalPosition;
VS_OUT float vFog;
#endif

void main()
{
#ifdef SKIP_TRANSFORM_ENABLED
    gl_Position = vec4(position, 1.0);
#else
    gl_Position = transformMatrix * vec4(position, 1.0);
#endif
#ifdef TEXTURE_ENABLED
    vTexCoord = textureCoordDiffuse;
#endif
#ifdef VARYING_COLOR_ENABLED
    vColor = color;
#endif
#ifdef LIGHTING_ENABLED
    vPosition = (worldToViewMatrix * (localToWorldMatrix * vec4(position, 1.0))).xyz;
    vNormal = localToViewNormalMatrix * normal;
#endif
#ifdef FOG_ENABLED
    vFog = fogFactor(length(position - cameraLocalPosition));
#endif
}
