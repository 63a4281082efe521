/*
 * Checks sprites and fills without GL: textures are cache entries filled in by hand, and results
 * are read from the vertex arrays, the render state and the node's flags. Sizes written straight
 * to the fields take effect once the node is invalidated and validated or its geometry updated,
 * while several setters act at once, and the tests pin down which is which. The later tests turn
 * screen points into hits through the root layer's camera, feed touches to a draggable sprite and
 * step its inertia by dispatching a global event. The fixture's base owns the nodes and deletes
 * them after the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

// Stands in for a texture whose file a loader has put on the GPU.
TextureData* loadedTexture(const std::string& name, int pixelW, int pixelH, float scale = 1.0f)
{
    TextureData* t = getTextureEntry(name);
    // No GL texture stands behind this id. It is non-zero because a sprite whose texture has id 0
    // is expected not to be drawable.
    t->glIds.textureId = 7;
    t->loaded = true;
    t->textureWidth = pixelW;
    t->textureHeight = pixelH;
    t->imageWidth = 0;
    t->imageHeight = 0;
    // Texture pixels per node unit: at scale 2, 64 pixels cover 32 units.
    t->scale = scale;
    return t;
}

// Copies the array's values out, so the result stays valid when the sprite rebuilds its geometry.
// It works for arrays of packed floats; colours and normals hold bytes and are read directly in
// their test.
std::vector<float> floatsOf(const VertexAttributeArray* array, uint32_t vertices)
{
    const float* f = reinterpret_cast<const float*>(array->getData());
    return std::vector<float>(f, f + vertices * array->components);
}

// Reads the indices as 16-bit values, the width these sprites use, and copies them so they can be
// compared after a rebuild.
std::vector<uint16_t> indicesOf(const RenderData* data)
{
    const IndexBuffer* b = data->getIndexBuffer();
    const uint16_t* i = static_cast<const uint16_t*>(b->indices);
    return std::vector<uint16_t>(i, i + b->indexCount);
}

// Adds a 2D root layer with a camera to the scene fixture. Without a layer and its camera, hit
// tests and raycasts report no hit.
class SpriteTest : public SceneTest {
protected:
    void SetUp() override
    {
        root = layer();
        auto* camera = new Camera(root);
        camera->setScreenSize(480.0f, 320.0f);
        // The layer takes ownership of the camera, so it is not put on the fixture's list.
        root->setCameraForTest(camera);
    }
    // Puts a node on the fixture's list and into the tree. TearDown detaches the children of the
    // listed nodes before deleting them, so a node that is both listed and a child is deleted
    // once.
    template <class T>
    T* add(T* n)
    {
        own(n);
        root->addChild(n);
        return n;
    }
    // Listed like the other nodes and deleted in TearDown; valid for the whole test.
    TestLayer* root = nullptr;
};

TEST_F(SpriteTest, DrawableNeedsASizeAndATextureOrNoneAtAll)
{
    Sprite* s = add(new Sprite());
    EXPECT_FALSE(s->flags & Object3D::kDrawable);
    s->width = 10.0f;
    s->height = 10.0f;
    // Writing width and height tells the sprite nothing. The node has to be queued by hand, and
    // the validation then works out whether it can be drawn.
    appendDimensionsInvalidated(s);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_FALSE(s->flags & Object3D::kDrawable) << "no texture and not untextured";
    // Takes effect at once, without another validation.
    s->setUntextured(true);
    EXPECT_TRUE(s->flags & Object3D::kDrawable);
    EXPECT_FALSE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureTexture));
    s->height = 0.0f;
    appendDimensionsInvalidated(s);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_FALSE(s->flags & Object3D::kDrawable);

    // A texture that arrives later makes the sprite drawable by itself.
    TextureData* t = getTextureEntry("later.png");
    // The cache entry exists before its image does, so the sprite can hold it while it waits.
    Sprite* waiting = add(new Sprite("later.png", 32.0f, 16.0f));
    ASSERT_EQ(waiting->getTexture(), t);
    waiting->setFrameSize(32.0f, 16.0f, 1, 1, 1);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_FALSE(waiting->flags & Object3D::kDrawable);
    t->glIds.textureId = 9;
    t->loaded = true;
    t->textureWidth = 64;
    t->textureHeight = 64;
    // The fields are filled in before the event, because the sprite looks at them while handling
    // it. No validation follows: the event alone has to set the flag.
    t->dispatchEvent(TextureData::kLoadedEvent);
    EXPECT_TRUE(waiting->flags & Object3D::kDrawable);
    EXPECT_EQ(waiting->getMainRenderData()->renderState.getTexture(0), &t->glIds);
    // The event alone takes the texture out of slot 0, though the id is still 9. The flag is
    // checked after a second event, sent once the id is 0.
    t->dispatchEvent(TextureData::kUnloadedEvent);
    EXPECT_EQ(waiting->getMainRenderData()->renderState.getTexture(0), nullptr);
    t->glIds.textureId = 0;
    t->dispatchEvent(TextureData::kUnloadedEvent);
    EXPECT_FALSE(waiting->flags & Object3D::kDrawable);
}

TEST_F(SpriteTest, QuadOfATextureAndItsSheetFrames)
{
    loadedTexture("sheet.png", 128, 64);
    Sprite* s = add(new Sprite("sheet.png", 32.0f, 32.0f));
    EXPECT_EQ(s->width, 32.0f);
    EXPECT_EQ(s->height, 32.0f);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_TRUE(s->flags & Object3D::kDrawable);
    const RenderData* data = s->getMainRenderData();
    // Four vertices in the order top-left, bottom-left, top-right, bottom-right. Triangles 0 1 2
    // and 1 3 2 both run counter-clockwise with y up.
    EXPECT_EQ(data->vertexCount, 4);
    EXPECT_EQ(indicesOf(data), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    // UV scale (0.25, 0.5); vertex 0 is the top-left corner.
    EXPECT_EQ(floatsOf(s->getTexCoordArray(), 4), (std::vector<float>{0, 1, 0, 0.5f, 0.25f, 1, 0.25f, 0.5f}));
    // Positions are brought up to date by this call, so they are read after it.
    s->updateGeometry();
    EXPECT_EQ(floatsOf(s->getPositionArray(), 4), (std::vector<float>{0, 32, 0, 0, 0, 0, 32, 32, 0, 32, 0, 0}));

    // Four frames per row; frame 5 is the second row's second cell.
    s->setFrameLayout(8, 8, 4);
    EXPECT_EQ(s->animationFrameCount, 8);
    EXPECT_EQ(s->lastFrame, 7);
    // Column 5 % 4 = 1 and row 5 / 4 = 1. With cells of 0.25 x 0.5, u runs from 0.25 to 0.5, and v
    // from 1 - 0.5 = 0.5 at the top down to 0.
    s->setFrame(5.0f);
    s->updateGeometry();
    EXPECT_EQ(s->frameShown, 5);
    EXPECT_EQ(floatsOf(s->getTexCoordArray(), 4),
              (std::vector<float>{0.25f, 0.5f, 0.25f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(s->getMainRenderData()->renderState.getTexture(0), &getTextureEntry("sheet.png")->glIds);
}

TEST_F(SpriteTest, AtlasFramesWithNineSliceMargins)
{
    loadedTexture("atlas.png", 256, 256);
    TextureFrame* frame = addTextureFrame("panel", "atlas.png", 64, 32, 128, 0, 1.0f);
    // Set before the sprite is made. The sprite is in slice mode right after construction, with no
    // call to set a grid.
    frame->nineSlice = 1;
    frame->marginTop = 4;
    frame->marginRight = 8;
    frame->marginBottom = 4;
    frame->marginLeft = 8;
    Sprite* s = add(new Sprite("panel", 0.0f, 0.0f));
    EXPECT_EQ(s->width, 64.0f);
    EXPECT_EQ(s->height, 32.0f);
    EXPECT_TRUE(s->isSliceMode());
    // Three by three cells need 4 x 4 vertices. Each cell is two triangles, so 9 x 6 = 54 indices
    // with the centre included.
    EXPECT_EQ(s->getMainRenderData()->vertexCount, 16);
    EXPECT_EQ(s->getMainRenderData()->getIndexBuffer()->indexCount, 54u) << "the full grid of 18 triangles";
    // u of the columns: 128/256 + (0, 8, 56, 64)/256.
    const std::vector<float> uv = floatsOf(s->getTexCoordArray(), 16);
    // The columns lie at 0, the left margin 8, 64 - 8 = 56 and 64, counted from the frame's x of
    // 128. The last is 192 / 256 = 0.75.
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 0.5f + 8.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv[4], 0.5f + 56.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv[6], 0.75f);
    // v of the rows from the frame's lower edge: 1 - 32/256 upwards.
    EXPECT_FLOAT_EQ(uv[1], 1.0f - 32.0f / 256.0f);
    // Vertex 4 starts the second row, the bottom margin of 4 above the frame's lower edge: 32 - 4
    // = 28 texels below the texture's top. Vertex 15 is the last, on the frame's upper edge at v =
    // 1.
    EXPECT_FLOAT_EQ(uv[4 * 2 + 1], 1.0f - 28.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv[15 * 2 + 1], 1.0f);
}

TEST_F(SpriteTest, BorderSliceGridAndBackToTheQuad)
{
    loadedTexture("panel.png", 128, 128);
    Sprite* s = add(new Sprite("panel.png", 100.0f, 80.0f));
    // The margins go top, right, bottom, left. Columns fall at 0, 40, 100 - 20 = 80 and 100, rows
    // from the bottom at 0, 30, 80 - 10 = 70 and 80.
    s->setSliceBorder(10, 20, 30, 40);
    const std::vector<float> p = floatsOf(s->getPositionArray(), 16);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(p[static_cast<size_t>(column * 3)], (std::vector<float>{0, 40, 80, 100}[static_cast<size_t>(column)]));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(p[static_cast<size_t>(row * 12 + 1)], (std::vector<float>{0, 30, 70, 80}[static_cast<size_t>(row)]));
    // Sixteen triangles; the centre cell (lower-left vertex 5) is left out.
    const std::vector<uint16_t> indices = indicesOf(s->getMainRenderData());
    // Eight border cells of six indices. Fatal, since the slices below index up to 48.
    ASSERT_EQ(indices.size(), 48u);
    // Every sixth index is a cell's lower-left vertex, numbered row x 4 + column. The centre cell
    // would start at 1 x 4 + 1 = 5.
    for (size_t i = 0; i < indices.size(); i += 6)
        EXPECT_NE(indices[i], 5);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t>{0, 1, 4, 1, 5, 4}));
    // The last cell is the top-right one, with its lower-left vertex at 2 x 4 + 2 = 10.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 42, indices.end()),
              (std::vector<uint16_t>{10, 11, 14, 11, 15, 14}));

    // Rebuilt when the size changes, and for new margins on the same size.
    s->width = 120.0f;
    s->updateGeometry();
    // Float 9 is the x of vertex 3, the right end of the bottom row, which follows the new width.
    EXPECT_EQ(floatsOf(s->getPositionArray(), 16)[9], 120.0f);
    s->setSliceBorderUniform(5.0f);
    // Float 3 is the x of vertex 1, the left margin. The setter rebuilds at once, with no geometry
    // update in between.
    EXPECT_EQ(floatsOf(s->getPositionArray(), 16)[3], 5.0f);

    // Returns to four vertices at once and keeps the width of 120 set above.
    s->clearSliceGrid();
    EXPECT_FALSE(s->isSliceMode());
    EXPECT_EQ(s->getMainRenderData()->vertexCount, 4);
    EXPECT_EQ(indicesOf(s->getMainRenderData()), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(floatsOf(s->getPositionArray(), 4), (std::vector<float>{0, 80, 0, 0, 0, 0, 120, 80, 0, 120, 0, 0}));
    // The texture rectangle still comes from the original 100 x 80 frame: widening the node
    // stretches the image and shows no more of it.
    const float us = 100.0f / 128.0f, vs = 80.0f / 128.0f;
    EXPECT_EQ(floatsOf(s->getTexCoordArray(), 4), (std::vector<float>{0, 1, 0, 1 - vs, us, 1, us, 1 - vs}));
}

TEST_F(SpriteTest, SlicingWaitsForTheTexture)
{
    Sprite* s = add(new Sprite());
    // With no texture there is nothing to take texel margins from, so the sprite stays a plain
    // quad.
    s->setSliceGrid(1, 1, 1, 1);
    EXPECT_FALSE(s->isSliceMode());
    EXPECT_EQ(s->getMainRenderData()->vertexCount, 4);
}

TEST_F(SpriteTest, TilingRepeatsTheImageByNodeUnits)
{
    loadedTexture("tile@2x.png", 64, 64, 2.0f);
    Sprite* s = add(new Sprite("tile@2x.png", 200.0f, 32.0f));
    s->setTiling(0, 0);
    s->updateGeometry();
    const std::vector<float> uv = floatsOf(s->getTexCoordArray(), 4);
    // The repeats are measured from the start of the UVs, so the checks do not depend on where
    // that start lies. Float 4 is u at the top-right vertex, float 1 is v at the top-left one.
    const Vec2 start = s->getUVStart();
    // 200 x 2 / 64 = 6.25 repeats across, 32 x 2 / 64 = 1 up.
    EXPECT_FLOAT_EQ(uv[4] - start.x, 6.25f);
    EXPECT_FLOAT_EQ(uv[1] - start.y, 1.0f);
    // Counts above zero replace the ones derived from the size: 3 across and 2 up, whatever the
    // scale.
    s->setTiling(3, 2);
    s->updateGeometry();
    const std::vector<float> counted = floatsOf(s->getTexCoordArray(), 4);
    EXPECT_FLOAT_EQ(counted[4] - start.x, 3.0f);
    EXPECT_FLOAT_EQ(counted[1] - start.y, 2.0f);
    // The wrap mode is a request on the cache entry, not on the sprite. Tiling clears the clamp
    // and ending it asks for the clamp again.
    EXPECT_EQ(getTextureEntry("tile@2x.png")->clampRequested, false) << "tiling wraps with repeat";
    s->clearTiling();
    s->updateGeometry();
    EXPECT_EQ(getTextureEntry("tile@2x.png")->clampRequested, true);
}

TEST_F(SpriteTest, VertexColoursAndNormals)
{
    Sprite* s = add(new Sprite());
    // The first coloured vertex creates the array, with the others opaque white. An alpha of 1.5
    // is held at 1, so the byte is 255 and does not overflow.
    s->setVertexColor(2, 0xFF8000, 1.5f);
    ASSERT_NE(s->getColorArray(), nullptr);
    const uint8_t* c = s->getColorArray()->getData();
    EXPECT_EQ(std::vector<int>(c + 8, c + 12), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{255, 255, 255, 255})) << "opaque white elsewhere";
    EXPECT_TRUE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureVertexColors));
    s->setVertexColor(1, 0x000000, 0.5f);
    // The alpha of vertex 1, at 1 x 4 + 3. 0.5 x 255 = 127.5 is cut to 127, not rounded. The
    // pointer was taken before this call, so the colour must be written in place.
    EXPECT_EQ(c[7], 127);
    s->disableVertexColors();
    EXPECT_EQ(s->getColorArray(), nullptr);
    EXPECT_FALSE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureVertexColors));

    // Plain sprites point at one static array. Flipping must first give the sprite its own copy,
    // or it would turn the normals of the others too.
    EXPECT_EQ(s->getNormalArray(), &Sprite::sharedNormals);
    s->flipNormals();
    ASSERT_NE(s->getNormalArray(), &Sprite::sharedNormals);
    const int8_t* n = reinterpret_cast<const int8_t*>(s->getNormalArray()->getData());
    EXPECT_EQ(n[2], -1);
    EXPECT_EQ(n[11], -1);
    s->flipNormals();
    EXPECT_EQ(n[2], 127);
    const int8_t* shared = reinterpret_cast<const int8_t*>(Sprite::sharedNormals.getData());
    EXPECT_EQ(shared[2], 127) << "the shared normals are never changed";
}

TEST_F(SpriteTest, LightingOnlyIn3DLayersAndSixteenNormalsWhenSliced)
{
    // A 3D layer next to the 2D root; moving one sprite from one to the other shows that the kind
    // of layer decides about lighting.
    TestLayer* world = layer("world", true);
    loadedTexture("lit.png", 64, 64);
    auto* s = own(new Sprite("lit.png", 64.0f, 64.0f));
    root->addChild(s);
    EXPECT_FALSE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureLighting));
    world->addChild(s);
    EXPECT_TRUE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureLighting));
    s->setUnlit(true);
    EXPECT_FALSE(s->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureLighting));
    s->setUnlit(false);
    s->setSliceGridUniform(8.0f);
    // One normal for each of the 16 sliced vertices. The shared array serves a quad's four and
    // would be too short.
    EXPECT_EQ(s->getNormalArray()->vertexCount, 16u);
}

TEST_F(SpriteTest, NonUniformScaleFlag)
{
    Sprite* s = add(new Sprite());
    struct Case {
        float sx, sy, sz;
        bool uneven;
    };
    // The test allows a small tolerance: 0.5 percent off still counts as uniform and 2 percent
    // does not. The last case differs in z alone, so all three axes take part.
    for (Case c : {Case{1, 1, 1, false}, Case{2, 2, 2, false}, Case{1.005f, 1, 1, false}, Case{1.02f, 1, 1, true},
                   Case{1, 1, 0.5f, true}}) {
        s->setScale(c.sx, c.sy, c.sz);
        DisplayObject::validateInvalidatedObjects();
        EXPECT_EQ(s->getMainRenderData()->nonUniformScale, c.uneven) << c.sx << " " << c.sz;
    }
}

TEST_F(SpriteTest, RayAndHitTests)
{
    Sprite* s = add(new Sprite());
    s->width = 50.0f;
    s->height = 40.0f;
    s->setPosition(100.0f, 100.0f, 0.0f);
    // The sprite covers 100 to 150 across and 100 to 140 up; the probes sit just inside and just
    // outside these edges.
    EXPECT_TRUE(s->hitTestPoint(false, 120.0f, 120.0f));
    EXPECT_TRUE(s->hitTestPoint(false, 149.0f, 139.0f));
    EXPECT_FALSE(s->hitTestPoint(false, 151.0f, 120.0f));
    EXPECT_FALSE(s->hitTestPoint(false, 120.0f, 99.0f));
    Vec3 hit;
    const float d = s->raycast(&hit, false, false, 240.0f, 160.0f);
    EXPECT_LT(d, 0.0f) << "the screen centre is off the sprite";
    const float onSprite = s->raycast(&hit, false, false, 125.0f, 120.0f);
    EXPECT_NEAR(hit.x, 125.0f, 1e-2f);
    EXPECT_NEAR(hit.y, 120.0f, 1e-2f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-3f);
    const Vec3 eye = root->getCamera()->position;
    // The result is the distance from the camera to the hit point in world units, not a fraction
    // along the ray.
    EXPECT_NEAR(onSprite, std::sqrt((eye.x - 125) * (eye.x - 125) + (eye.y - 120) * (eye.y - 120) + eye.z * eye.z),
                1e-2f);
    EXPECT_EQ(s->raycast(&hit, false, true, 125.0f, 120.0f), 1.0f) << "without a hit point only whether it hit";

    // A ray and the distance it should report; -1 stands for no hit.
    struct Ray {
        Vec3 start, direction;
        float expected;
    };
    const Ray rays[] = {
        {{110, 110, 10}, {0, 0, -1}, 10.0f},
        {{110, 110, 10}, {1, 0, 0}, -1.0f},             // parallel to the plane
        {{110, 110, 0.000005f}, {0, 0, -1}, -1.0f},     // meets it within 1e-5
        {{110, 110, -10}, {0, 0, -1}, -1.0f},           // behind the start
        {{110, 110, 10}, {0, 0, -2}, 10.0f},            // the direction is normalised
    };
    // The sprite lies in the plane z = 0 and the rays start over (110, 110), inside it, so a miss
    // comes from the ray's height or direction and not from the sprite's edges.
    for (const Ray& r : rays) {
        Vec3 point;
        EXPECT_NEAR(s->intersectSegment(r.start, r.direction, &point, false, false), r.expected, 1e-4f)
            << r.start.z << " " << r.direction.x;
    }

    // Children are tested too, and the nearer hit wins.
    auto* front = new Sprite();
    // Listed with the fixture but added to s by hand, as add would hang it under the root.
    own(front);
    s->addChild(front);
    front->width = 10.0f;
    front->height = 10.0f;
    front->setPosition(0.0f, 0.0f, 5.0f);
    Vec3 point;
    // The child stands at world z = 5, so from z = 10 it is met after 5 units and its parent after
    // 10. The last argument is true here, where the loop above passed false.
    EXPECT_NEAR(s->intersectSegment(Vec3{105, 105, 10}, Vec3{0, 0, -1}, &point, false, true), 5.0f, 1e-4f);
    EXPECT_NEAR(point.z, 5.0f, 1e-4f);

    auto* loose = own(new Sprite());
    loose->width = loose->height = 100.0f;
    EXPECT_FALSE(loose->hitTestPoint(true, 10.0f, 10.0f)) << "no layer, no hit";
    EXPECT_EQ(loose->raycast(&point, true, false, 10.0f, 10.0f), -1.0f);
}

TEST_F(SpriteTest, CulledAgainstTheViewVolume)
{
    Sprite* s = add(new Sprite());
    s->width = 50.0f;
    s->height = 50.0f;
    struct Case {
        float x, y, z;
        bool culled;
    };
    // The sprite is 50 wide. At x = -60 its right edge is at -10, off the 480 x 320 view; at -40
    // it reaches 10 and still shows.
    const Case cases[] = {
        {100, 100, 0, false}, {-60, 100, 0, true}, {-40, 100, 0, false}, {500, 100, 0, true},
        {100, 400, 0, true},  {100, 100, 500, true},                   // behind the camera
    };
    for (const Case& c : cases) {
        s->setPosition(c.x, c.y, c.z);
        // isCulled works from the world transform, so that is refreshed after each move.
        s->updateWorldTransform();
        EXPECT_EQ(s->isCulled(), c.culled) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(SpriteTest, DraggingFollowsTheFingerWithinBounds)
{
    Sprite* s = add(new Sprite());
    s->width = s->height = 50.0f;
    s->setPosition(100.0f, 100.0f, 0.0f);
    // The bounds hold the node's position, not its far edge: x may reach 200 although the sprite
    // then extends to 250.
    s->setDraggable(true, AnchoredRect(0, 0, 200, 150), false);
    int32_t started = 0, ended = 0;
    struct Listener : Object {
        int32_t* started;
        int32_t* ended;
        // One handler counts both kinds: a drag start goes to one counter and anything else to the
        // other, so an unexpected event would show up in the final count.
        void onEvent(Event* e) { ++*(e->type == Sprite::kDragStartedEvent ? started : ended); }
    } listener;
    listener.started = &started;
    listener.ended = &ended;
    s->addAnyEventListener(FunctorWrapper(&listener, &Listener::onEvent));
    auto touch = [&](int32_t finger, int32_t phase, float tx, float ty) {
        InputEvent e;
        e.code = finger;
        e.phase = phase;
        e.x = tx;
        e.y = ty;
        return s->handleTouch(&e);
    };
    EXPECT_EQ(touch(0, InputEvent::kPress, 10.0f, 10.0f), 1);
    EXPECT_FALSE(s->isDragging()) << "a press off the sprite starts nothing";
    EXPECT_EQ(touch(0, InputEvent::kPress, 110.0f, 110.0f), 1) << "dragging never consumes the touch";
    EXPECT_TRUE(s->isDragging());
    EXPECT_EQ(started, 1);
    // The press at 110 on a sprite at 100 fixes a grab offset of 10, so a finger at (130, 90) puts
    // it at (120, 80). Without the offset it would jump to the finger.
    touch(0, InputEvent::kMove, 130.0f, 90.0f);
    EXPECT_EQ(s->x, 120.0f);
    EXPECT_EQ(s->y, 80.0f);
    touch(1, InputEvent::kMove, 400.0f, 400.0f);
    EXPECT_EQ(s->x, 120.0f) << "a second finger is ignored";
    // Unbounded this would be (390, -110); each axis is held to its own range, giving (200, 0).
    touch(0, InputEvent::kMove, 400.0f, -100.0f);
    EXPECT_EQ(s->x, 200.0f);
    EXPECT_EQ(s->y, 0.0f);
    // Another finger's release must not end the drag that finger 0 began.
    touch(1, InputEvent::kRelease, 0.0f, 0.0f);
    EXPECT_TRUE(s->isDragging());
    touch(0, InputEvent::kTapRelease, 0.0f, 0.0f);
    EXPECT_FALSE(s->isDragging());
    EXPECT_EQ(s->getDragTouchId(), -1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(s->x, 200.0f) << "the position stays where the drag ended";
    // The listener lives on this function's stack while the sprite lasts until TearDown, so it has
    // to be removed before the test returns.
    s->removeListenersOfObject(&listener);

    s->setDraggableUnbounded(true);
    // Grabbed at (0, 0) with the sprite at (200, 0). Moving by (-500, 900) therefore gives (-300,
    // 900), with no bounds to stop it.
    s->startDrag(3, 0.0f, 0.0f);
    s->dragTo(-500.0f, 900.0f);
    EXPECT_EQ(s->x, -300.0f);
    EXPECT_EQ(s->y, 900.0f);
    // Switching dragging off also ends the drag in progress.
    s->setDraggable(false, AnchoredRect(), false);
    EXPECT_FALSE(s->isDragging());
}

TEST_F(SpriteTest, InertiaSlidesOnAndStops)
{
    Sprite* s = add(new Sprite());
    s->width = s->height = 10.0f;
    s->setDraggable(true, AnchoredRect(), true);
    s->startDrag(0, 0.0f, 0.0f);
    s->dragTo(10.0f, 0.0f);
    // While dragging, this event takes the distance moved as the velocity per step: 10 units here.
    dispatchGlobalEvent(14);
    EXPECT_EQ(s->getVelocity().x, 10.0f);
    s->stopDrag();
    std::vector<float> xs;
    // The limit of 40 ends the loop if the slide never stops. From 10, a factor of 0.8 falls under
    // 0.1 after 21 steps.
    for (int i = 0; i < 40 && (s->getVelocity().x != 0.0f || xs.empty()); ++i) {
        dispatchGlobalEvent(14);
        xs.push_back(s->x);
    }
    // 10 -> 8 -> 6.4 -> 5.12 ... each step keeps 0.8 of the velocity until under 0.1.
    ASSERT_GE(xs.size(), 3u);
    EXPECT_FLOAT_EQ(xs[0], 18.0f);
    EXPECT_FLOAT_EQ(xs[1], 24.4f);
    EXPECT_EQ(s->getVelocity().x, 0.0f);
    // Without the cut-off the slide would add 8 + 6.4 + ... = 10 x 0.8 / 0.2 = 40 units, reaching
    // 50. Stopping under 0.1 loses less than half a unit, hence the tolerance.
    EXPECT_NEAR(s->x, 10.0f + 10.0f * 0.8f / 0.2f, 0.6f);

    // Within bounds the slide stops at the edge.
    s->setDraggable(true, AnchoredRect(0, 0, 30, 30), true);
    s->setPosition(0.0f, 0.0f, 0.0f);
    s->startDrag(0, 0.0f, 0.0f);
    s->dragTo(20.0f, 0.0f);
    dispatchGlobalEvent(14);
    s->stopDrag();
    // From 20 with a velocity of 20 the next step would be 16 long and end at 36. It is held at 30
    // and the velocity drops to zero, so the sprite does not keep pushing at the edge.
    dispatchGlobalEvent(14);
    EXPECT_EQ(s->x, 30.0f);
    EXPECT_EQ(s->getVelocity().x, 0.0f);
    s->setDraggable(false, AnchoredRect(), false);
}

TEST_F(SpriteTest, FillIsAnUntexturedSpriteOfItsSize)
{
    // The last two arguments are the node's own size; zeros make it take the frame's 100 x 50.
    Fill* f = add(new Fill(0x336699, 100.0f, 50.0f, 0.5f, 0.0f, 0.0f));
    EXPECT_TRUE(f->isUntextured());
    EXPECT_EQ(f->getColor(), 0x336699);
    EXPECT_EQ(f->width, 100.0f);
    EXPECT_EQ(f->height, 50.0f);
    EXPECT_EQ(f->alpha, 0.5f);
    DisplayObject::validateInvalidatedObjects();
    EXPECT_TRUE(f->flags & Object3D::kDrawable);
    // 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(f->alphaByte, 127);
    EXPECT_EQ(f->getClassName(), "Fill");

    // With a size of its own the node measures 480 x 320 while the frame stays 10 x 10.
    Fill* sized = add(new Fill(0, 10.0f, 10.0f, 1.0f, 480.0f, 320.0f));
    EXPECT_EQ(sized->width, 480.0f);
    EXPECT_EQ(sized->height, 320.0f);
    EXPECT_EQ(sized->getFrameWidth(), 10.0f);

    // A colour of -1 makes a fill that expects a texture.
    Fill* textured = add(new Fill(-1, 10.0f, 10.0f, 1.0f, 0.0f, 0.0f));
    DisplayObject::validateInvalidatedObjects();
    EXPECT_FALSE(textured->isUntextured());
    EXPECT_FALSE(textured->flags & Object3D::kDrawable) << "draws nothing until a texture is set";
}

}  // namespace
