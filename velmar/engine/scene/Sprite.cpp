/*
 * Draws a flat rectangle with its lower-left corner at the node's origin, either as a four-vertex
 * quad or as a nine-slice mesh of sixteen vertices, and lets the user drag it by touch. Setters
 * for texture, frames and margins store values, write some vertex data at once and raise dirty
 * flags for the rest; submitRenderData then runs updateGeometry, so the arrays match the current
 * size and frame before the draw is queued. The sprite owns its vertex arrays and lends them to
 * its geometry, except for one static normal array used until a sprite needs its own. Touches move
 * the node in its parent's coordinates, and a listener on a global event turns the last motion
 * into a glide after release.
 */
#include "velmar/engine/scene/Sprite.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"

VertexAttributeArray Sprite::sharedNormals;

namespace {

// The listener for this event is added and removed by setDraggable and removed once more by the
// destructor; all three must use the same number and the same functor for the removal to match.
constexpr int32_t kUpdateEvent = 14;

// Index lists, read in place by the render data (borrowed, never freed).
uint16_t quadIndices[6] = {0, 1, 2, 1, 3, 2};

// Cell with lower-left vertex a: (a, a + 1, a + 4), (a + 1, a + 5, a + 4).
struct SliceIndices {
    uint16_t border[48];
    uint16_t grid[54];
    SliceIndices()
    {
        // Cells are named by their lower-left vertex, so 3 and 7 are absent: they end a row and
        // have no neighbour to the right. The border list also leaves out 5, the centre cell.
        // Eight cells of six indices fill the 48 entries, nine fill the 54.
        const uint16_t borderCells[8] = {0, 1, 2, 4, 6, 8, 9, 10};
        const uint16_t gridCells[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        auto fill = [](uint16_t* out, const uint16_t* cells, int count) {
            for (int i = 0; i < count; ++i) {
                const uint16_t a = cells[i];
                const uint16_t triangles[6] = {a, uint16_t(a + 1), uint16_t(a + 4),
                                               uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 4)};
                std::copy(triangles, triangles + 6, out + i * 6);
            }
        };
        fill(border, borderCells, 8);
        fill(grid, gridCells, 9);
    }
};
SliceIndices sliceIndices;

// Writing through getData() does not tell the array that its contents differ, so code that
// rewrites an array already in use must also raise this counter.
void markChanged(VertexAttributeArray* array)
{
    ++array->changeCounter;
}

float* floats(VertexAttributeArray* array)
{
    return reinterpret_cast<float*>(array->getData());
}

void fillSharedNormals()
{
    VertexAttributeArray& normals = Sprite::sharedNormals;
    // The array is static, so the first sprite constructed fills it and later ones return here.
    if (normals.vertexCount == 4 && normals.getData() != nullptr)
        return;
    normals.attributeSlot = 1;
    normals.shared = true;
    // With normalized signed bytes, 127 reads as 1.0 in the shader, so each normal is (0, 0, 1),
    // along the sprite's local z axis.
    normals.setFormat(GL_BYTE, 3, true);
    normals.setVertexCount(4);
    int8_t* bytes = reinterpret_cast<int8_t*>(normals.getData());
    for (int i = 0; i < 4; ++i) {
        bytes[i * 3] = 0;
        bytes[i * 3 + 1] = 0;
        bytes[i * 3 + 2] = 127;
    }
}

}  // namespace

Sprite::Sprite()
    : positions(new VertexAttributeArray(0, GL_FLOAT, 3, 4, false)),
      texCoords(new VertexAttributeArray(5, GL_FLOAT, 2, 4, false))
{
    className = "Sprite";
    width = 0.0f;
    height = 0.0f;
    depth = 0.0f;
    appendDimensionsInvalidated(this);
    // The base version is called by name because Sprite's own setFrameLayout reads the texture and
    // writes texture coordinates, whose storage is allocated only a few lines further down.
    DisplayObject::setFrameLayout(1, 1, 1);
    animationFrameCount = 1;
    lastFrame = 0;
    positions->allocate();
    texCoords->allocate();
    // The size is still zero, but this call matters: updateGeometry later rewrites just the four
    // components that depend on the size and relies on the zeros stored here for the rest.
    writeQuadPositions();
    const float initialUVs[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    std::copy(initialUVs, initialUVs + 8, floats(texCoords));
    // Must come before the geometry below is given the shared array, so that it is attached with
    // its format and contents in place.
    fillSharedNormals();

    RenderData* data = addRenderData(new RenderData());
    data->vertexCount = 4;
    data->resizeBufferRing(1);
    data->renderState.setTextureEnabled(true);
    Geometry* geometry = data->createGeometry();
    geometry->addAttributeArray(positions);
    geometry->addAttributeArray(texCoords);
    geometry->addAttributeArray(&sharedNormals);
    data->createIndexBuffer()->setTriangles(false, quadIndices, 0, 0, 2, GL_UNSIGNED_SHORT);
    setUseAlphaTexture(true);
}

Sprite::Sprite(const std::string& textureName, float requestWidth, float requestHeight) : Sprite()
{
    setTexture(textureName, requestWidth, requestHeight);
}

Sprite::~Sprite()
{
    // Only the sprite's own arrays are deleted. When normals is null the geometry was using the
    // static array, which outlives every sprite.
    delete positions;
    delete texCoords;
    delete colors;
    delete normals;
    positions = texCoords = colors = normals = nullptr;
    // The listener holds a raw pointer to this sprite, so it has to be gone before the object is.
    // It is registered exactly while draggable is true.
    if (draggable)
        removeGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &Sprite::updateDragInertia));
}

VertexAttributeArray* Sprite::getNormalArray() const
{
    return normals != nullptr ? normals : &sharedNormals;
}

bool Sprite::hasGLTexture() const
{
    // OpenGL reserves texture name 0 for no texture, so a texture object whose image has not been
    // uploaded counts as absent here.
    return getTexture() != nullptr && getTexture()->glIds.textureId != 0;
}

void Sprite::updateDrawable()
{
    // A sprite needs an area and something to fill it with: a live texture, or the untextured mode
    // that draws plain colour. Whatever changes one of these conditions has to call this again, or
    // the flag goes stale.
    if (width > 0.0f && height > 0.0f && (hasGLTexture() || untextured))
        flags |= kDrawable;
    else
        flags &= ~kDrawable;
}

void Sprite::onDimensionsChanged()
{
    updateDrawable();
}

// ---- vertices -------------------------------------------------------------------

void Sprite::writeQuadPositions()
{
    float* p = floats(positions);
    const float quad[12] = {0.0f, height, 0.0f, 0.0f, 0.0f, 0.0f, width, height, 0.0f, width, 0.0f, 0.0f};
    std::copy(quad, quad + 12, p);
    markChanged(positions);
}

void Sprite::writeQuadTexCoords(int32_t frame)
{
    // The offset is the frame's lower-left corner in texture space. With offset (0.25, 0.5) and
    // scale (0.25, 0.5), the four vertices get (0.25, 1), (0.25, 0.5), (0.5, 1) and (0.5, 0.5), in
    // the same order as the quad's positions.
    const Vec2 offset = getFrameUVOffset(frame);
    const Vec2 scale = getUVScale();
    float* t = floats(texCoords);
    const float uvs[8] = {offset.x,           offset.y + scale.y, offset.x,           offset.y,
                          offset.x + scale.x, offset.y + scale.y, offset.x + scale.x, offset.y};
    std::copy(uvs, uvs + 8, t);
    markChanged(texCoords);
}

void Sprite::ensureSixteen(VertexAttributeArray* array)
{
    // clearSliceGrid sets the count back to 4, so entering slice mode again passes this test and
    // the array is set up anew. Its old contents are dropped, which is why callers rewrite all
    // sixteen vertices straight after.
    if (array->vertexCount == 16 && array->getData() != nullptr)
        return;
    array->release();
    array->setVertexCount(16);
}

void Sprite::updateSliceGeometry()
{
    // The size is compared with that of the last build instead of relying on a notification, so a
    // direct write to width or height is picked up at the next draw.
    if (width != sliceBuiltWidth || height != sliceBuiltHeight) {
        positionsDirty = true;
        texCoordsDirty = true;
        sliceBuiltWidth = width;
        sliceBuiltHeight = height;
    }
    const int32_t current = static_cast<int32_t>(getCurrentFrame());
    if (frameShown != current) {
        texCoordsDirty = true;
        frameShown = current;
    }
    if (positionsDirty) {
        positionsDirty = false;
        ensureSixteen(positions);
        // The margins keep their size in node units and the middle takes up the rest: width 100
        // with a left margin of 10 and a right margin of 20 gives columns at 0, 10, 80 and 100.
        const float xs[4] = {0.0f, sliceLeft, width - sliceRight, width};
        const float ys[4] = {0.0f, sliceBottom, height - sliceTop, height};
        float* p = floats(positions);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float* v = p + (row * 4 + column) * 3;
                v[0] = xs[column];
                v[1] = ys[row];
                v[2] = 0.0f;
            }
        }
        markChanged(positions);
    }
    // Without a usable texture the flag stays raised, so the coordinates are written on the first
    // pass after one becomes available.
    if (texCoordsDirty && hasGLTexture() && !untextured) {
        texCoordsDirty = false;
        ensureSixteen(texCoords);
        const TextureData* texture = getTexture();
        const float s = texture->scale;
        const float tw = static_cast<float>(texture->textureWidth);
        const float th = static_cast<float>(texture->textureHeight);
        const float rw = getFrameWidth();
        const float rh = getFrameHeight();
        const Vec2 offset = getFrameUVOffset(current);
        // Margins are measured from the edges of the frame, not of the stretched sprite, and
        // scaled into texture pixels. With offset 0, scale 1, a texture 200 wide, a frame 100 wide
        // and margins 10 and 20, the columns fall at 0, 0.05, 0.4 and 0.5.
        const float us[4] = {offset.x, offset.x + s * sliceLeft / tw, offset.x + s * (rw - sliceRight) / tw,
                             offset.x + s * rw / tw};
        const float vs[4] = {offset.y, offset.y + s * sliceBottom / th, offset.y + s * (rh - sliceTop) / th,
                             offset.y + s * rh / th};
        float* t = floats(texCoords);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float* v = t + (row * 4 + column) * 2;
                v[0] = us[column];
                v[1] = vs[row];
            }
        }
        markChanged(texCoords);
    }
    // Lit, sixteen vertices need sixteen normals.
    if (mainRenderData->renderState.hasFeature(RenderState::kFeatureLighting) &&
        getNormalArray()->vertexCount != 16)
        createNormalArray(16);
}

// Runs on each submit and brings the vertex arrays into line with the size, the frame and the
// tiling. Slice mode takes its own path and returns early, so tiling coordinates are written only
// for the plain quad.
void Sprite::updateGeometry()
{
    TextureData* texture = getTexture();
    if (texture != nullptr) {
        // The wrap mode is a property of the texture, which other sprites may use too, so it is
        // set again on every pass. Repeating is what lets coordinates beyond 1 show further copies
        // of the image.
        if (tiling)
            texture->setRepeat();
        else
            texture->setClampToEdge();
    }
    if (sliceMode) {
        updateSliceGeometry();
        return;
    }
    float* p = floats(positions);
    // Vertices 0 and 2 are the upper ones and 2 and 3 the right-hand ones, so components 1 and 7
    // take the height, 6 and 9 the width.
    p[1] = height;
    p[7] = height;
    p[6] = width;
    p[9] = width;
    markChanged(positions);
    if (!hasGLTexture() || untextured)
        return;
    if (tiling) {
        float eu = static_cast<float>(tileCountU);
        float ev = static_cast<float>(tileCountV);
        // The repeat is derived from the size only if neither count is positive. A sprite 300 wide
        // with a texture 100 wide at scale 1 then shows three copies across, and resizing it
        // changes the number of copies, not their size.
        if (tileCountU <= 0 && tileCountV <= 0) {
            // One repeat is one texture image in node units.
            const float s = texture->scale;
            eu = s * width / static_cast<float>(texture->textureWidth);
            ev = s * height / static_cast<float>(texture->textureHeight);
        }
        const Vec2 start = getUVStart();
        const float uvs[8] = {start.x, start.y + ev, start.x, start.y, start.x + eu, start.y + ev, start.x + eu,
                              start.y};
        std::copy(uvs, uvs + 8, floats(texCoords));
    } else {
        const int32_t current = static_cast<int32_t>(getCurrentFrame());
        // A sprite with a single frame keeps the coordinates it was given by the setters; an
        // animated one rewrites them only when the whole-number part of the frame position moves
        // on.
        if (animationFrameCount > 1 && current != frameShown) {
            writeQuadTexCoords(current);
            frameShown = current;
        }
    }
    markChanged(texCoords);
}

// ---- textures and frames ---------------------------------------------------------

void Sprite::setTexture(const std::string& name, float requestWidth, float requestHeight)
{
    DisplayObject::setTexture(name, requestWidth, requestHeight);
    width = getFrameWidth();
    appendDimensionsInvalidated(this);
    height = getFrameHeight();
    appendDimensionsInvalidated(this);
    // An atlas frame brings its own sheet layout and margins. The layout is applied before the
    // margins, because entering slice mode builds coordinates from the frame size and offset.
    if (const TextureFrame* frame = getAtlasFrame()) {
        if (frame->frameCount >= 2)
            setFrameLayout(frame->frameCount, frame->frameLayout, frame->framesPerRow);
        else if (!name.empty())
            setFrameLayout(1, 1, 1);
        if (frame->nineSlice != 0)
            setSliceGrid(frame->marginTop, frame->marginRight, frame->marginBottom, frame->marginLeft);
        return;
    }
    const Vec2 scale = getUVScale();
    // Outside an atlas the image is anchored to v = 1. With a scale of (0.5, 0.75), the quad
    // covers u from 0 to 0.5 and v from 0.25 to 1.
    const float uvs[8] = {0.0f, 1.0f, 0.0f, 1.0f - scale.y, scale.x, 1.0f, scale.x, 1.0f - scale.y};
    std::copy(uvs, uvs + 8, floats(texCoords));
    markChanged(texCoords);
    frameShown = 0;
    if (!name.empty())
        setFrameLayout(1, 1, 1);
}

void Sprite::setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH)
{
    DisplayObject::setTextureRegion(regionX, regionY, regionW, regionH);
    const int32_t current = static_cast<int32_t>(getCurrentFrame());
    writeQuadTexCoords(current);
    frameShown = current;
}

void Sprite::setFrameLayout(int32_t animationFrames, int32_t sheetFrames, int32_t sheetFramesPerRow)
{
    // Raised before the early return, so the request to rebuild survives an unloaded texture. It
    // also matters in slice mode: the quad write at the end touches only the first four of sixteen
    // vertices, and the flag makes the next slice pass rewrite them all.
    texCoordsDirty = true;
    DisplayObject::setFrameLayout(animationFrames, sheetFrames, sheetFramesPerRow);
    if (!getTexture()->loaded)
        return;
    animationFrameCount = animationFrames;
    // Frames count from zero, so eight animation frames end at 7.
    lastFrame = animationFrames - 1;
    if (getCurrentAnimationName().empty())
        setAnimation("", 0.0f);
    setFrame(0.0f);
    frameShown = 0;
    writeQuadTexCoords(0);
}

void Sprite::setFrameSize(float frameW, float frameH, int32_t animationFrames, int32_t sheetFrames,
                          int32_t sheetFramesPerRow)
{
    texCoordsDirty = true;
    width = frameW;
    appendDimensionsInvalidated(this);
    height = frameH;
    appendDimensionsInvalidated(this);
    DisplayObject::setFrameLayout(animationFrames, sheetFrames, sheetFramesPerRow);
}

void Sprite::onTextureLoaded()
{
    DisplayObject::onTextureLoaded();
    updateDrawable();
    if (!hasGLTexture())
        return;
    mainRenderData->renderState.setTexture(0, &getTexture()->glIds);
    positionsDirty = true;
    texCoordsDirty = true;
    // No real frame has this number, so the next updateGeometry sees a frame change and rewrites
    // the coordinates of an animated or sliced sprite.
    frameShown = -1;
}

void Sprite::onTextureUnloaded()
{
    mainRenderData->renderState.setTexture(0, nullptr);
    updateDrawable();
}

// Stores the counts only; the coordinates and the wrap mode follow in updateGeometry. Passing zero
// for both selects the repeat derived from the size.
void Sprite::setTiling(int32_t countU, int32_t countV)
{
    tiling = true;
    tileCountU = countU;
    tileCountV = countV;
}

void Sprite::clearTiling()
{
    tiling = false;
}

// ---- nine-slice ----------------------------------------------------------------------

void Sprite::enterSliceMode(float top, float right, float bottom, float left, bool grid)
{
    // The margins are measured against the loaded frame, so before loading the call does nothing
    // at all: neither the mode nor the margins are stored.
    if (!getTexture()->loaded)
        return;
    sliceMode = true;
    sliceTop = top;
    sliceRight = right;
    sliceBottom = bottom;
    sliceLeft = left;
    // New margins on an unchanged size must still be written.
    positionsDirty = true;
    texCoordsDirty = true;
    // The arrays are grown to sixteen vertices before the index list is swapped, because the new
    // indices reach up to 15 and would run past the end of a quad's data.
    updateSliceGeometry();
    mainRenderData->vertexCount = 16;
    // The last count is in triangles, two for each cell: 18 for all nine cells, 16 when the centre
    // is left open.
    if (grid)
        mainRenderData->getIndexBuffer()->setTriangles(false, sliceIndices.grid, 0, 0, 18, GL_UNSIGNED_SHORT);
    else
        mainRenderData->getIndexBuffer()->setTriangles(false, sliceIndices.border, 0, 0, 16, GL_UNSIGNED_SHORT);
}

void Sprite::setSliceBorderUniform(float margin)
{
    setSliceBorder(margin, margin, margin, margin);
}

void Sprite::setSliceBorderSymmetric(float topBottom, float leftRight)
{
    setSliceBorder(topBottom, leftRight, topBottom, leftRight);
}

void Sprite::setSliceBorder(float top, float right, float bottom, float left)
{
    enterSliceMode(top, right, bottom, left, false);
}

void Sprite::removeSliceGrid()
{
    clearSliceGrid();
}

void Sprite::setSliceGridUniform(float margin)
{
    setSliceGrid(margin, margin, margin, margin);
}

void Sprite::setSliceGridSymmetric(float topBottom, float leftRight)
{
    setSliceGrid(topBottom, leftRight, topBottom, leftRight);
}

void Sprite::setSliceGrid(float top, float right, float bottom, float left)
{
    enterSliceMode(top, right, bottom, left, true);
}

// Leaves slice mode whichever way it was entered, with a border or a full grid. The quad's indices
// and all four vertices have to be restored here, since updateGeometry does not rewrite the zeros
// of the positions.
void Sprite::clearSliceGrid()
{
    if (!sliceMode)
        return;
    sliceMode = false;
    mainRenderData->vertexCount = 4;
    mainRenderData->getIndexBuffer()->setTriangles(false, quadIndices, 0, 0, 2, GL_UNSIGNED_SHORT);
    // Four vertices again, so that a batch copies no more than the quad.
    positions->vertexCount = 4;
    texCoords->vertexCount = 4;
    writeQuadPositions();
    writeQuadTexCoords(static_cast<int32_t>(getCurrentFrame()));
}

// ---- colours, normals and lighting ------------------------------------------------------

void Sprite::setUntextured(bool on)
{
    if (on == untextured)
        return;
    untextured = on;
    mainRenderData->renderState.setTextureEnabled(!on);
    updateDrawable();
}

void Sprite::enableVertexColors()
{
    if (colors != nullptr)
        return;
    // One colour is needed for each vertex, so a sprite already in slice mode gets sixteen. They
    // start as opaque white, which leaves the sprite looking the same until a colour is set.
    const uint32_t count = std::max<uint32_t>(positions->vertexCount, 4);
    colors = new VertexAttributeArray(4, GL_UNSIGNED_BYTE, 4, count, true);
    colors->allocate();
    std::fill(colors->getData(), colors->getData() + count * 4, uint8_t(255));
    mainRenderData->getGeometry()->addAttributeArray(colors);
    mainRenderData->renderState.setVertexColorsEnabled(true);
}

void Sprite::disableVertexColors()
{
    if (colors == nullptr)
        return;
    // The geometry borrows the array, so it is detached before being deleted.
    mainRenderData->getGeometry()->removeAttributeArray(colors);
    delete colors;
    colors = nullptr;
    mainRenderData->renderState.setVertexColorsEnabled(false);
}

// Switches vertex colours on at first use. An index outside the array is ignored, though the
// colours stay enabled.
void Sprite::setVertexColor(int32_t vertex, int32_t rgb, float vertexAlpha)
{
    if (colors == nullptr)
        enableVertexColors();
    if (vertex < 0 || static_cast<uint32_t>(vertex) >= colors->vertexCount)
        return;
    markChanged(colors);
    uint8_t* c = colors->getData() + vertex * 4;
    // The colour is packed as 0xRRGGBB and stored as red, green, blue, alpha: 0xFF8000 with alpha
    // 0.5 becomes 255, 128, 0, 127.
    c[0] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
    c[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
    c[2] = static_cast<uint8_t>(rgb & 0xFF);
    const float scaled = vertexAlpha * 255.0f;
    // Clamped before the conversion, because casting a float outside the range of a byte is
    // undefined in C++. A NaN fails both comparisons and gives 0.
    c[3] = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<uint8_t>(scaled) : 0;
}

void Sprite::createNormalArray(uint32_t count)
{
    // The direction is taken from the array in use, so normals that were flipped stay flipped when
    // the count changes.
    const int8_t z = reinterpret_cast<const int8_t*>(getNormalArray()->getData())[2];
    auto* made = new VertexAttributeArray(1, GL_BYTE, 3, count, true);
    made->allocate();
    int8_t* bytes = reinterpret_cast<int8_t*>(made->getData());
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i * 3] = 0;
        bytes[i * 3 + 1] = 0;
        bytes[i * 3 + 2] = z;
    }
    Geometry* geometry = mainRenderData->getGeometry();
    // getNormalArray() answers according to the normals member, so the old array must be detached
    // before that member is deleted and replaced. The shared array is detached the same way but
    // not deleted.
    geometry->removeAttributeArray(getNormalArray());
    delete normals;
    normals = made;
    geometry->addAttributeArray(normals);
}

void Sprite::flipNormals()
{
    // The sprite needs its own copy first: flipping the shared array would turn the normals of
    // every other sprite that uses it.
    if (normals == nullptr)
        createNormalArray(sliceMode ? 16 : 4);
    int8_t* bytes = reinterpret_cast<int8_t*>(normals->getData());
    const int8_t z = bytes[2] == 127 ? int8_t(-1) : int8_t(127);
    for (uint32_t i = 0; i < normals->vertexCount; ++i)
        bytes[i * 3 + 2] = z;
    markChanged(normals);
}

// Lighting depends on two inputs, the layer's mode and the unlit switch, so each of them calls
// this when it changes.
void Sprite::applyLightingRule()
{
    mainRenderData->renderState.setLightingEnabled((flags & kIn3DLayer) != 0 && !unlit);
}

void Sprite::setUnlit(bool on)
{
    if (on == unlit)
        return;
    unlit = on;
    applyLightingRule();
}

void Sprite::onLayerModeChanged()
{
    DisplayObject::onLayerModeChanged();
    applyLightingRule();
}

void Sprite::updateCumulativeState()
{
    DisplayObject::updateCumulativeState();
    auto uneven = [](float a, float b) {
        const float ratio = std::fabs(a / b);
        // Scales within one percent of each other count as equal: 1 against 1.005 is even, 1
        // against 1.02 is not. The absolute value makes a mirrored axis count as equal. Zero
        // against a nonzero scale is uneven, while zero against zero gives NaN, fails both tests
        // and counts as even.
        return ratio >= 1.01f || ratio <= 0.99f;
    };
    mainRenderData->nonUniformScale =
        uneven(scaleX, scaleY) || uneven(scaleX, scaleZ) || uneven(scaleY, scaleZ);
}

// ---- drawing -----------------------------------------------------------------------------

void Sprite::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    mainRenderData->renderState.setColor(
        static_cast<int32_t>((static_cast<uint32_t>(getColor() & 0xFFFFFF) << 8) | alphaByte));
    data->selectRenderQueue(this, getLayer());
    RenderState& state = data->renderState;
    // Lights are chosen here only while the render state still uses the sprite's own first shader
    // controller and has lighting on.
    if (state.getController() != nullptr && state.getController() == getShaderController(0) &&
        state.hasFeature(RenderState::kFeatureLighting)) {
        const float* m = world.m;
        const float cx = width / 2.0f, cy = height / 2.0f;
        // The middle of the rectangle, (width / 2, height / 2, 0), taken through the column-major
        // world matrix; the z column drops out because the sprite is flat.
        const Vec3 centre{m[0] * cx + m[4] * cy + m[12], m[1] * cx + m[5] * cy + m[13],
                          m[2] * cx + m[6] * cy + m[14]};
        // The radius is half the diagonal in world units. A sprite of 6 by 8 at world scale 1
        // gives the square root of 9 + 16, which is 5.
        selectLights(centre, worldScale * std::sqrt(width * width / 4.0f + height * height / 4.0f), false, true,
                     data);
    }
    state.getShaderProgram();
}

void Sprite::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // Must precede the submit, so that the queued data has this frame's vertices.
    updateGeometry();
    // Only translucent sprites in a 3D layer get a sort depth, as blending depends on draw order.
    // It is measured at the centre of the rectangle.
    if ((flags & kIn3DLayer) && data->renderState.hasDrawFlag(RenderState::kDrawTranslucent)) {
        computeDepth(width / 2.0f, height / 2.0f, 0.0f, 1.0f);
        data->sortDepth = getSortDepth();
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
}

bool Sprite::isCulled()
{
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return false;
    Camera* camera = owner->getCamera();
    camera->updateMatrices();
    const BoundingVolume& frustum = camera->worldFrustum;
    const float* m = world.m;
    const Vec3 t{m[12], m[13], m[14]};
    const Vec3 ax{m[0] * width, m[1] * width, m[2] * width};
    const Vec3 ay{m[4] * height, m[5] * height, m[6] * height};
    const Vec3 corners[4] = {t, {t.x + ax.x, t.y + ax.y, t.z + ax.z}, {t.x + ay.x, t.y + ay.y, t.z + ay.z},
                             {t.x + ax.x + ay.x, t.y + ax.y + ay.y, t.z + ax.z + ay.z}};
    // The six planes are described by two opposite corners, each lying on three of them, and by
    // normals that point outwards. The sprite is culled when all four corners lie on or beyond one
    // plane. Corners outside different planes do not cull it, so some sprites just off screen are
    // still drawn.
    for (int face = 0; face < 6; ++face) {
        const Vec3& through = face < 3 ? frustum.corners[0] : frustum.corners[7];
        const Vec3& n = frustum.normals[face];
        bool allOutside = true;
        for (const Vec3& c : corners) {
            const float d = (c.x - through.x) * n.x + (c.y - through.y) * n.y + (c.z - through.z) * n.z;
            if (d < 0.0f) {
                allOutside = false;
                break;
            }
        }
        if (allOutside)
            return true;
    }
    // The frustum wholly on one side of the sprite's plane.
    const Vec3 normal{rotation.m[6], rotation.m[7], rotation.m[8]};
    int above = 0, below = 0;
    for (const Vec3& c : frustum.corners) {
        const float d = (c.x - t.x) * normal.x + (c.y - t.y) * normal.y + (c.z - t.z) * normal.z;
        if (d > 0.0f)
            ++above;
        else if (d < 0.0f)
            ++below;
    }
    return above == 8 || below == 8;
}

// ---- hit and ray tests --------------------------------------------------------------------

float Sprite::intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                               bool includeChildren)
{
    const Vec3 localStart = globalToLocal(true, start);
    Vec3 d = globalDirectionToLocal(direction);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero direction is left as it is, which avoids dividing by zero.
    if (length > 0.0f)
        d = Vec3{d.x / length, d.y / length, d.z / length};
    float t = -1.0f;
    const bool hit = rayParallelogramIntersection(t, 0.0f, 0.0f, 0.0f, width, 0.0f, 0.0f, 0.0f, height, 0.0f,
                                                  localStart.x, localStart.y, localStart.z, d.x, d.y, d.z);
    float result = -1.0f;
    Vec3 point;
    if (hit) {
        if (hitPoint != nullptr) {
            const Vec3 local{localStart.x + t * d.x, localStart.y + t * d.y, localStart.z + t * d.z};
            point = localToGlobal(local, true);
            const float dx = point.x - start.x, dy = point.y - start.y, dz = point.z - start.z;
            const float squared = dx * dx + dy * dy + dz * dz;
            // The distance is measured between global points because t is in local units, which
            // differ once the node is scaled. Gaps of up to 0.01, whose square is 0.0001, are
            // reported as 0.0001, so that a hit stays above zero and distinct from the -1 of a
            // miss.
            result = squared > 0.0001f ? std::sqrt(squared) : 0.0001f;
        } else {
            // Without a place for the hit point the caller learns only that there was a hit, and
            // the conversion back to global coordinates is skipped.
            result = 1.0f;
        }
    }
    return nearerChildSegmentHit(result, point, start, direction, hitPoint, precise, includeChildren);
}

bool Sprite::hitTestPoint(bool includeChildren, float screenX, float screenY)
{
    return intersectScreenRay(nullptr, includeChildren, screenX, screenY) > 0.0f;
}

float Sprite::raycast(Vec3* hit, bool includeChildren, bool noHitPoint, float screenX, float screenY)
{
    return intersectScreenRay(noHitPoint ? nullptr : hit, includeChildren, screenX, screenY);
}

// ---- dragging ------------------------------------------------------------------------------

void Sprite::setDraggable(bool enable, const AnchoredRect& bounds, bool withInertia)
{
    // The listener is touched only when the state really changes, so repeated calls with the same
    // value, for example to change the bounds, do not register it twice.
    if (enable && !draggable)
        addGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &Sprite::updateDragInertia));
    else if (!enable && draggable)
        removeGlobalEventListener(kUpdateEvent, FunctorWrapper(this, &Sprite::updateDragInertia));
    velocity = Vec2{};
    dragTouchStart = Vec2{};
    draggable = enable;
    inertia = withInertia;
    dragBounds = bounds;
    if (!enable)
        dragging = false;
}

void Sprite::setDraggableUnbounded(bool enable)
{
    setDraggable(enable, AnchoredRect(), false);
}

void Sprite::startDrag(int32_t touchId, float touchX, float touchY)
{
    if (!draggable)
        return;
    dragging = true;
    dragTouchId = touchId;
    velocity = Vec2{};
    // Position and touch point are both kept from the start of the drag. dragTo works from this
    // pair and not from the previous move, so rounding does not build up and the sprite stays
    // under the same spot of the finger.
    dragStartPosition = Vec2{x, y};
    lastPosition = dragStartPosition;
    dragTouchStart = Vec2{touchX, touchY};
}

void Sprite::stopDrag()
{
    // The velocity is deliberately left alone, since updateDragInertia uses it to carry the sprite
    // on after release.
    dragging = false;
    dragTouchId = -1;
    dragStartPosition = Vec2{};
    dragTouchStart = Vec2{};
}

void Sprite::handleDragTouch(InputEvent* input)
{
    if (!draggable || input == nullptr)
        return;
    // While one finger holds the sprite the others are ignored; stopDrag sets the id to -1, which
    // lets any finger start the next drag.
    if (dragTouchId >= 0 && input->code != dragTouchId)
        return;
    auto inParent = [this, input]() {
        DisplayObject* holder = getParent();
        // x and y are relative to the parent, so the touch is converted to the parent's frame
        // before the two are combined. The hit test below takes the screen position unchanged.
        return holder != nullptr ? holder->globalToLocal2D(true, input->x, input->y) : Vec2{input->x, input->y};
    };
    switch (input->phase) {
    case InputEvent::kPress:
        if (!dragging && hitTestPoint(false, input->x, input->y)) {
            const Vec2 p = inParent();
            startDrag(input->code, p.x, p.y);
            dispatchEvent(kDragStartedEvent);
        }
        break;
    case InputEvent::kMove:
        if (dragging) {
            const Vec2 p = inParent();
            dragTo(p.x, p.y);
        }
        break;
    case InputEvent::kTapRelease:
    case InputEvent::kRelease:
        if (dragging) {
            stopDrag();
            // Sent after the state is cleared, so a listener that starts a new drag is not undone
            // by stopDrag.
            dispatchEvent(kDragEndedEvent);
        }
        break;
    default:
        break;
    }
}

void Sprite::dragTo(float touchX, float touchY)
{
    // A drag begun at position 50 with the touch at 10 puts the sprite at 55 once the touch
    // reaches 15.
    float nx = dragStartPosition.x + touchX - dragTouchStart.x;
    float ny = dragStartPosition.y + touchY - dragTouchStart.y;
    // Bounds with neither width nor height mean no limit. If just one of them is positive both
    // axes are clamped, which pins the other axis to a line.
    if (dragBounds.width > 0.0f || dragBounds.height > 0.0f) {
        nx = std::clamp(nx, dragBounds.left(), dragBounds.right());
        ny = std::clamp(ny, dragBounds.bottom(), dragBounds.top());
    }
    x = nx;
    y = ny;
    flags |= kLocalTransform;
}

void Sprite::updateDragInertia(Event*)
{
    if (!inertia)
        return;
    if (dragging) {
        // While dragging, the velocity is the distance moved since the previous event, so a finger
        // held still before release brings it to zero and there is no glide.
        velocity = Vec2{x - lastPosition.x, y - lastPosition.y};
        lastPosition = Vec2{x, y};
        return;
    }
    if (velocity.x == 0.0f && velocity.y == 0.0f)
        return;
    // Each event takes off a fixed share of the speed: with friction 0.1, a velocity of 10 drops
    // to 9 and then to 8.1. That alone would never reach zero, so anything below 0.1 is cut off to
    // end the glide.
    velocity.x -= friction * velocity.x;
    velocity.y -= friction * velocity.y;
    if (std::fabs(velocity.x) < 0.1f)
        velocity.x = 0.0f;
    if (std::fabs(velocity.y) < 0.1f)
        velocity.y = 0.0f;
    if (dragBounds.width != 0.0f || dragBounds.height != 0.0f) {
        if (x + velocity.x < dragBounds.left() || x + velocity.x > dragBounds.right()) {
            // On reaching an edge the sprite is put exactly on it and loses its speed on that
            // axis, so the addition below leaves it there while the other axis glides on.
            x = x + velocity.x < dragBounds.left() ? dragBounds.left() : dragBounds.right();
            velocity.x = 0.0f;
        }
        if (y + velocity.y < dragBounds.bottom() || y + velocity.y > dragBounds.top()) {
            y = y + velocity.y < dragBounds.bottom() ? dragBounds.bottom() : dragBounds.top();
            velocity.y = 0.0f;
        }
    }
    x += velocity.x;
    y += velocity.y;
    flags |= kLocalTransform;
}

int32_t Sprite::handleTouch(InputEvent* input)
{
    // Dragging does not consume the touch: the base class still handles it, and its result alone
    // is returned.
    handleDragTouch(input);
    return DisplayObject::handleTouch(input);
}
