#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GLContext;
class Layer3D;
class Quad;
class Terrain;

// A generated world drawn headless as a person would see it: an off-screen
// OpenGL ES context with the engine's graphics object, one 3-D layer whose
// camera looks at the terrain, and the engine's screenshot capture reading
// back what the layer's render queues drew.
class WorldPicture {
public:
    enum class View { top, oblique };

    // Sky blue, the clear colour above the world.
    static constexpr uint8_t kSky[3] = {135, 186, 235};

    WorldPicture();
    ~WorldPicture();
    WorldPicture(const WorldPicture&) = delete;
    WorldPicture& operator=(const WorldPicture&) = delete;

    // The context and the graphics object, textures found in `resources`
    // (the game's resource folder). False with `error` set when no context
    // can be had.
    bool start(const std::string& resources, int width, int height, std::string& error);
    // Safe after a start that failed part way, and twice.
    void stop();

    // The terrain joins the layer for the draw and leaves it after. RGBA,
    // top row first, width x height pixels.
    bool draw(Terrain& terrain, View view, std::vector<uint8_t>& rgba, std::string& error);

    // Places the layer's camera so that the whole world box fits the view:
    // from straight above for `top`, from above a corner for `oblique`.
    void aim(const Terrain& terrain, View view);

    // Later draws frame only the columns x0-x1, z0-z1 (inclusive, clamped to
    // the world); an empty range (x1 < x0 or z1 < z0) frames the whole world again.
    void setRegion(int32_t x0, int32_t z0, int32_t x1, int32_t z1);

    Layer3D* getLayer() const { return layer; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // One frame of a running game as the world layer shows it: every
    // character takes its light from the terrain, then the oblique view is
    // drawn and written to `path`. False with `error` set on failure.
    bool drawGamePng(Terrain& terrain, const std::string& path, std::string& error);

    // Through a temporary name; false with `error` set when it cannot be written.
    static bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                         std::string& error);

private:
    Quad* addSea(const Terrain& terrain);

    std::unique_ptr<GLContext> context;
    Layer3D* layer = nullptr;
    uint32_t viewName = 0;
    int width = 0;
    int height = 0;
    bool started = false;
    int32_t regionX0 = 0, regionZ0 = 0, regionX1 = -1, regionZ1 = -1;
};
