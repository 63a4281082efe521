/*
 * Checks the edges an anchored rectangle derives from its anchor, and the line segments a canvas
 * collects from pen moves. The canvas tests read results back through the position array, index
 * buffer and render state. Order matters: the bounding sphere is refreshed by an explicit call
 * after drawing, and the world transform is updated before each culling question.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/AnchoredRect.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Canvas.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

TEST(AnchoredRect, EdgesByAnchor)
{
    // Anchors 0 and 1 put y at the top edge, 2 and 3 at the bottom; 0 and 2 put x at the left
    // edge, 1 and 3 at the right. Anchor 4 centres both, so left is 10 - 50 = -40. The value 9 is
    // expected to act like 1.
    struct Case {
        int32_t anchor;
        float left, right, bottom, top;
    };
    // (10, 20) with width 100 and height 50.
    const Case cases[] = {
        {0, 10, 110, -30, 20}, {1, -90, 10, -30, 20}, {2, 10, 110, 20, 70},
        {3, -90, 10, 20, 70},  {4, -40, 60, -5, 45},  {9, -90, 10, -30, 20},
    };
    for (const Case& c : cases) {
        AnchoredRect r(10, 20, 100, 50);
        r.anchor = c.anchor;
        EXPECT_EQ(r.left(), c.left) << c.anchor;
        EXPECT_EQ(r.right(), c.right) << c.anchor;
        EXPECT_EQ(r.bottom(), c.bottom) << c.anchor;
        EXPECT_EQ(r.top(), c.top) << c.anchor;
    }
    AnchoredRect empty;
    EXPECT_EQ(empty.anchor, AnchoredRect::kBottomLeft);
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(AnchoredRect(1, 2, 3, 4).anchor, 2);
}

std::vector<float> positionsOf(const Canvas& canvas)
{
    const VertexAttributeArray* p = canvas.getPositions();
    const float* f = reinterpret_cast<const float*>(p->getData());
    return std::vector<float>(f, f + p->vertexCount * 3);
}

TEST(Canvas, PenBuildsSegmentsAndBounds)
{
    Canvas canvas;
    EXPECT_EQ(canvas.getPositions()->vertexCount, 0u);
    EXPECT_FALSE(canvas.flags & Object3D::kDrawable) << "a new canvas draws nothing";
    canvas.moveTo(0, 0, 0);
    // Each lineTo stores the old pen position and the new one, so a shared corner appears twice:
    // two segments give 4 vertices and 4 indices.
    canvas.lineTo(10, 0, 0);
    canvas.lineTo(10, 10, 0);
    EXPECT_EQ(positionsOf(canvas), (std::vector<float>{0, 0, 0, 10, 0, 0, 10, 0, 0, 10, 10, 0}));
    EXPECT_TRUE(canvas.flags & Object3D::kDrawable);
    EXPECT_EQ(canvas.getMainRenderData()->getIndexBuffer()->indexCount, 4u);
    EXPECT_EQ(canvas.getMainRenderData()->getIndexBuffer()->mode, static_cast<uint32_t>(0x0001));  // lines
    canvas.updateBoundingSphere();
    EXPECT_FLOAT_EQ(canvas.getBoundsCentre().x, 5.0f);
    EXPECT_FLOAT_EQ(canvas.getBoundsCentre().y, 5.0f);
    EXPECT_FLOAT_EQ(canvas.getBoundsCentre().z, 0.0f);
    // Half the diagonal of the 10 by 10 box: sqrt(50) = 7.0711.
    EXPECT_NEAR(canvas.getBoundsRadius(), 7.0711f, 1e-4f);
    // Recomputed only after the positions changed.
    canvas.moveTo(-10, 0, 0);
    canvas.lineTo(-10, -30, 0);
    canvas.updateBoundingSphere();
    // Both strokes count: x runs from -10 to 10 and y from -30 to 10.
    EXPECT_FLOAT_EQ(canvas.getBoundsCentre().x, 0.0f);
    EXPECT_FLOAT_EQ(canvas.getBoundsCentre().y, -10.0f);

    canvas.clear();
    EXPECT_EQ(canvas.getPositions()->vertexCount, 0u);
    EXPECT_FALSE(canvas.flags & Object3D::kDrawable);
    EXPECT_EQ(canvas.getPen().x, 0.0f);
    canvas.updateBoundingSphere();
    EXPECT_EQ(canvas.getBoundsRadius(), 0.0f);
}

TEST(Canvas, LineStyle)
{
    Canvas canvas;
    canvas.lineTo(5, 5, 0);
    struct Case {
        int32_t rgb;
        float width, alpha;
        int32_t color;
        uint8_t width10;
        bool drawable;
    };
    // Alpha goes into the low byte under the RGB value. 0.5 * 255 = 127.5 is cut to 7F, yet 0.999
    // must give FF rather than the FE that cutting 254.7 would leave, and -1 gives FF too. The
    // width is kept in tenths.
    const Case cases[] = {
        {0x112233, 2.0f, 0.999f, 0x112233FF, 20, true},
        {0xFFFFFF, 1.0f, 0.5f, static_cast<int32_t>(0xFFFFFF7Fu), 10, true},
        {0x0000FF, 0.5f, -1.0f, 0x0000FFFF, 5, false},
        {0x010203, 1.5f, 0.0f, 0x01020300, 15, true},
    };
    for (const Case& c : cases) {
        canvas.setLineStyle(c.rgb, c.width, c.alpha);
        EXPECT_EQ(canvas.getLineColor(), c.color) << std::hex << c.rgb;
        EXPECT_EQ(canvas.getMainRenderData()->renderState.lineWidth10, c.width10);
        EXPECT_EQ((canvas.flags & Object3D::kDrawable) != 0, c.drawable) << c.width;
    }
    canvas.setTexture("anything.png");
    EXPECT_EQ(canvas.getTextureName(), "");
}

TEST(Canvas, CulledOutsideTheView)
{
    auto* root = new TestLayer();
    auto* camera = new Camera(root);
    camera->setScreenSize(480.0f, 320.0f);
    root->setCameraForTest(camera);
    auto* canvas = new Canvas();
    root->addChild(canvas);
    canvas->setDrawDistance(3600.0f);
    canvas->moveTo(100, 100, 0);
    canvas->lineTo(200, 150, 0);
    canvas->updateWorldTransform();
    EXPECT_FALSE(canvas->isCulled());
    // The line now spans x from -300 to -200; at -150 it spans -50 to 50 and crosses the view's
    // left edge.
    canvas->setPosition(-400.0f, 0.0f, 0.0f);
    canvas->updateWorldTransform();
    EXPECT_TRUE(canvas->isCulled());
    canvas->setPosition(-150.0f, 0.0f, 0.0f);
    canvas->updateWorldTransform();
    EXPECT_FALSE(canvas->isCulled()) << "partly on screen";
    root->removeChild(canvas);
    delete canvas;
    delete root;
}

}  // namespace
