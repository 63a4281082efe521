// Common to every stage of every shader. The engine puts VERSION (200 or
// 300), VERTEX_SHADER or FRAGMENT_SHADER and the feature defines in front.
#if VERSION >= 300
#define TEX2D texture
#define TEXCUBE texture
#define TEX2D_LOD textureLod
#define TEXCUBE_LOD textureLod
#define SHADOW2D(s, c) texture(s, c)
#ifdef VERTEX_SHADER
#define VS_IN in
#define VS_OUT out
#else
#define FS_IN in
#ifdef USE_EXT_FBO_FETCH
// The target's current colour can be read back through the same output.
layout(location = 0) inout mediump vec4 fragColorOut;
#define FRAG_LAST fragColorOut
#else
layout(location = 0) out mediump vec4 fragColorOut;
#endif
#define FRAG_COLOR fragColorOut
#endif
#else
#define TEX2D texture2D
#define TEXCUBE textureCube
#ifdef GL_EXT_shader_texture_lod
#define TEX2D_LOD texture2DLodEXT
#define TEXCUBE_LOD textureCubeLodEXT
#else
#define TEX2D_LOD(s, c, l) texture2D(s, c)
#define TEXCUBE_LOD(s, c, l) textureCube(s, c)
#endif
#define SHADOW2D(s, c) shadow2DEXT(s, c)
#define VS_IN attribute
#define VS_OUT varying
#define FS_IN varying
#define FRAG_COLOR gl_FragColor
#endif

#ifdef FRAGMENT_SHADER
precision mediump float;
#endif
