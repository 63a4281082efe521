// What both stages of the material shaders agree on.
#if (defined(TEXTURE_ENABLED) && !defined(TEXTURE_CUBE_MAP_ENABLED)) || defined(NORMAL_MAP_ENABLED) || \
    defined(SPECULAR_MAP_ENABLED) || defined(GLOSS_MAP_ENABLED)
#define USES_TEXCOORD 1
#endif
#if defined(LIGHTING_ENABLED) && \
    (defined(PIXEL_LIGHT_ENABLED) || defined(SPECULARITY_ENABLED) || defined(NORMAL_MAP_ENABLED))
#define PER_PIXEL_NORMAL 1
#endif
