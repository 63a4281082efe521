/*
 * Draws small 3D scenes into the headless view and judges them by a few pixels, by the drawables'
 * own state or by a whole picture. A test fills the fixture's world layer, calls drawFrame once
 * and then reads the view, so whatever is to be seen must be in place before that call. The camera
 * stands at the origin and looks along negative z. A point x at depth d lands x / (d * tanX) * 240
 * pixels from the middle column, which is how off-centre checks find their pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/velmar/engine/drawables/gl/DrawablesScene.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

using Pixel = std::vector<uint8_t>;
// The colour drawFrame clears the view to, 64 of 255 in blue. A pixel equal to it counts as
// untouched, so the two have to change together.
const Pixel kClear{0, 0, 64, 255};

TEST_F(DrawablesGL, LitBoxCoversTheCentre)
{
    sun(0.0f, 0.0f, 1.0f, 255, 255, 255);
    auto* box = new Box("", 1, false, 4.0f, 4.0f, 4.0f);
    // A box reaches from its position towards positive x and y, so minus half its size puts it
    // around the view's axis: -2 to 2 both ways.
    box->setPosition(-2.0f, -2.0f, -20.0f);
    box->setColor(0xFF0000);
    world->addChild(box);
    auto* away = new Box("", 1, false, 1.0f, 1.0f, 1.0f);
    away->setPosition(0.0f, 0.0f, 20.0f);  // behind the camera
    world->addChild(away);
    drawFrame();
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[0], 100) << "lit red front face";
    EXPECT_LT(centre[1], 40);
    EXPECT_EQ(pixelAt(10, 10), kClear);
    // A rendered object carries the number of the frame it was last drawn in; the culled box must
    // not carry this one.
    EXPECT_EQ(away->getLastRenderedFrame() == frameCounter, false) << "culled";
}

TEST_F(DrawablesGL, ParticlesDrawAsColouredQuads)
{
    auto* system = new ParticleSystem();
    world->addChild(system);
    Particle* p = system->createParticle();
    p->z = -10.0f;
    p->width = p->height = 4.0f;
    p->green = 0;
    p->blue = 0;
    p->billboardMode = 2;
    Particle* q = system->createParticle();
    q->x = 5.0f;
    q->z = -10.0f;
    q->width = q->height = 1.0f;
    q->red = 0;
    q->blue = 0;
    drawFrame();
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 20);
    EXPECT_EQ(pixelAt(30, 30), kClear);
    EXPECT_EQ(system->getDrawnCount(), 2);
    EXPECT_NE(ParticleSystem::getSharedIndexBufferName(), 0u);
    // x = 5 at depth 10 lands right of the centre, green.
    const float screenX = 240.0f + 5.0f / (10.0f * world->getCamera()->tanX) * 240.0f;
    const Pixel right = pixelAt(static_cast<int>(screenX), 160);
    EXPECT_GT(right[1], 200);
    EXPECT_LT(right[0], 20);
}

TEST_F(DrawablesGL, SystemsOfOneStateAreCopiedIntoOneBatch)
{
    // Two systems that differ in nothing but their place batch together, and
    // each writes its own quads into the shared buffers.
    ParticleSystem* systems[2];
    // The systems stand at x = -4 and 4 and hold the same three quads at y = -1.5, 0 and 1.5. With
    // blue off, full red makes the left column yellow and zero red the right one green, so quads
    // written over another system's show up as a missing or wrongly coloured square.
    for (int i = 0; i < 2; ++i) {
        systems[i] = new ParticleSystem();
        systems[i]->setPosition(i == 0 ? -4.0f : 4.0f, 0.0f, -10.0f);
        world->addChild(systems[i]);
        for (int k = 0; k < 3; ++k) {
            Particle* p = systems[i]->createParticle();
            p->y = static_cast<float>(k - 1) * 1.5f;
            p->width = p->height = 1.0f;
            p->billboardMode = 2;
            p->blue = 0;
            p->red = static_cast<uint8_t>(i == 0 ? 255 : 0);
        }
    }
    drawFrame();
    const float offset = 4.0f / (10.0f * world->getCamera()->tanX) * 240.0f;
    for (int k = 0; k < 3; ++k) {
        const int y = 160 + static_cast<int>(static_cast<float>(k - 1) * 1.5f / (10.0f * world->getCamera()->tanY) * 160.0f);
        const Pixel left = pixelAt(240 - static_cast<int>(offset), y);
        const Pixel right = pixelAt(240 + static_cast<int>(offset), y);
        EXPECT_GT(left[0], 200) << k;
        EXPECT_GT(left[1], 200) << k;
        EXPECT_LT(right[0], 20) << k;
        EXPECT_GT(right[1], 200) << k;
    }
    EXPECT_EQ(pixelAt(240, 160), kClear);
}

TEST_F(DrawablesGL, SkyFillsTheBackgroundUntilFogCoversIt)
{
    // Six faces in the order of GL's cube map targets, from positive x to negative z. None has the
    // clear colour's blue of 64, so whichever face lies behind the checked pixel, it differs from
    // kClear.
    const std::vector<Pixel> faces = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                      {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    texture("sky_cube", faces, true);
    auto* sky = new SkyBox("sky_cube");
    world->addChild(sky);
    auto* box = new Box("", 1, false, 2.0f, 2.0f, 2.0f);
    box->setPosition(-1.0f, -1.0f, -20.0f);
    box->setColor(0x00FF00);
    box->setUnlit(true);
    world->addChild(box);
    drawFrame();
    const Pixel background = pixelAt(20, 20);
    EXPECT_NE(background, kClear) << "the sky covers the clear colour";
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[1], 200) << "the box stands in front of the sky";
    EXPECT_LT(centre[0], 40);
    graphics->setFogLinear(0x808080, 10.0f, 100.0f);
    // The sky gives up its drawable flag under fog and gets it back without. The test calls
    // updateFog after each change and reads the flag straight away, with no frame in between.
    sky->updateFog();
    EXPECT_FALSE(sky->flags & Object3D::kDrawable);
    graphics->disableFog();
    sky->updateFog();
    EXPECT_TRUE(sky->flags & Object3D::kDrawable);
}

TEST_F(DrawablesGL, ModelFromTheModelToolIsDrawn)
{
    ModelSource source;
    ModelSourceMaterial plain;
    plain.name = "plain";
    source.materials = {plain};
    ModelSourceMesh block;
    block.name = "block";
    block.size[0] = block.size[1] = block.size[2] = 4.0f;
    block.positionType = "float";
    block.uvs2 = false;
    source.meshes = {block};
    // The file has to exist before the Model is made. writeModel also points the resource root at
    // its directory, which lets the model be named without a path.
    writeModel(source, "block.vqb2");
    sun(0.0f, 0.0f, 1.0f, 255, 255, 255);
    auto* model = new Model("block.vqb2");
    model->setPosition(0.0f, 0.0f, -20.0f);
    model->setColor(0x0000FF);
    world->addChild(model);
    drawFrame();
    EXPECT_FALSE(model->isNothingDrawn());
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[2], 100) << "lit blue";
    EXPECT_EQ(pixelAt(10, 300), kClear);
}

// Every 3D drawable in one frame, forward lit without shadows. The picture
// is compared with the checked-in one; CV_UPDATE_GOLDEN=1 writes it anew.
TEST_F(DrawablesGL, SceneMatchesItsGoldenImage)
{
    const GoldenScene scene = buildGoldenScene();
    drawFrame();
    ASSERT_FALSE(scene.chest->isNothingDrawn());
    EXPECT_EQ(scene.sparks->getDrawnCount(), 12);

    EXPECT_TRUE(matchesGoldenImage(readPicture(kWidth, kHeight), CV_DRAWABLES_GOLDEN, "drawables_actual.png"));
}

}  // namespace
