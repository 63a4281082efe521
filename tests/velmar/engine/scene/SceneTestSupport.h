#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer.h"

// A graphics object without GL for the scene logic that asks the front for
// capabilities, switches and the scissor conversion. Installed as the one
// graphics object for its lifetime, over a 480 x 320 viewport.
class FakeGraphics : public IGraphics {
public:
    FakeGraphics()
    {
        previous = graphics;
        graphics = this;
        savedMetrics = screenMetrics;
        screenMetrics = ScreenMetrics{};
        screenMetrics.viewportWidth = screenMetrics.surfaceWidth = 480;
        screenMetrics.viewportHeight = screenMetrics.surfaceHeight = 320;
    }
    ~FakeGraphics() override
    {
        graphics = previous;
        screenMetrics = savedMetrics;
    }
    void setFogOn(bool on) { renderFlags.fogOn = on ? 1 : 0; }
    RenderFlags& flags() { return renderFlags; }

    void setAspectLimits(float, float) override {}
    void clearAspectLimits() override {}
    bool hasPendingResize() override { return false; }
    void setPendingSize(int, int) override {}
    void applyPendingResize() override {}
    uint32_t genTexture() override { return 0; }
    void addLight(ShaderLight*, bool) override {}
    void printInfo() override {}
    uint32_t genBuffer() override { return 0; }
    void useProgram(Shader*) override {}
    void warmUpShader(const std::string&, ShaderFeatureKey) override {}
    ShaderUniformBinding* createUniformBinding(int) override { return nullptr; }
    void drawElements(RenderData*, uint32_t, int, uint32_t, int, const void*, int) override {}
    void drawVertexArray(RenderData*) override { ++vertexArrayDraws; }
    bool applyRenderState(RenderState*, RenderData*) override { return false; }
    void bindRenderbuffer(uint32_t) override {}
    void createViewFramebuffer(uint32_t) override {}
    void destroyViewFramebuffer() override {}
    bool bindDrawFramebuffer(FrameBuffer*) override { return false; }
    bool bindReadFramebuffer(FrameBuffer*) override { return false; }
    bool bindFramebuffer(FrameBuffer*) override { return false; }
    void flushDeletions() override {}

    int32_t vertexArrayDraws = 0;

private:
    IGraphics* previous;
    ScreenMetrics savedMetrics;
};

// A bare layer as the root of a test tree: no camera unless a test says so.
class TestLayer : public Layer {
public:
    explicit TestLayer(const std::string& label = "layer", bool is3D = false)
    {
        name = label;
        if (is3D)
            flags |= kIn3DLayer;
    }
    void attachQueuesToPasses() override {}
    RenderQueue* getRenderQueueFor(DisplayObject*, uint32_t) override { return nullptr; }
    // The layer owns it from now on.
    void setCameraForTest(Camera* newCamera)
    {
        delete camera;
        camera = newCamera;
    }
    // Stand-ins for the camera angles that billboards read.
    bool hasCamera = false;
    float cameraX = 0.0f;
    float cameraY = 0.0f;

protected:
    bool getCameraRotation(float& outX, float& outY) const override
    {
        outX = cameraX;
        outY = cameraY;
        return hasCamera;
    }
};

inline DisplayObject* makeNode(const std::string& label)
{
    auto* node = new DisplayObject();
    node->name = label;
    return node;
}

inline std::vector<std::string> displayOrder(const DisplayObject* head)
{
    std::vector<std::string> names;
    for (const DisplayObject* n = head; n; n = n->getDisplayListNext())
        names.push_back(n->name);
    return names;
}

inline std::vector<std::string> renderOrder(const DisplayObject* head)
{
    std::vector<std::string> names;
    for (const DisplayObject* n = head; n; n = n->getRenderListNext())
        names.push_back(n->name);
    return names;
}

namespace scene_test_detail {

inline void preorder(DisplayObject* node, std::vector<DisplayObject*>& out)
{
    out.push_back(node);
    for (DisplayObject* child : node->getChildList())
        preorder(child, out);
}

// The render sublist a node should own: itself, then the sublists of its
// member children, whatever the node's own membership.
inline void renderSublist(DisplayObject* node, std::vector<DisplayObject*>& out)
{
    out.push_back(node);
    for (DisplayObject* child : node->getChildList())
        if (child->flags & Object3D::kInRenderList)
            renderSublist(child, out);
}

}  // namespace scene_test_detail

// Recomputes both chains of a whole tree from its child lists and compares
// every link the incremental updates maintain.
inline void expectListsConsistent(DisplayObject* root)
{
    using namespace scene_test_detail;
    ASSERT_EQ(root->getParent(), nullptr);
    std::vector<DisplayObject*> order;
    preorder(root, order);
    EXPECT_EQ(root->getDisplayListPrevious(), nullptr) << root->name;
    for (size_t i = 0; i < order.size(); ++i) {
        DisplayObject* n = order[i];
        EXPECT_EQ(n->getDisplayListNext(), i + 1 < order.size() ? order[i + 1] : nullptr) << n->name;
        if (i > 0) {
            EXPECT_EQ(n->getDisplayListPrevious(), order[i - 1]) << n->name;
        }
        std::vector<DisplayObject*> subtree;
        preorder(n, subtree);
        EXPECT_EQ(n->getDisplayListLast(), subtree.back()) << n->name;
        EXPECT_EQ((n->flags & Object3D::kHasDescendants) != 0, subtree.size() > 1) << n->name;

        std::vector<DisplayObject*> sublist;
        renderSublist(n, sublist);
        EXPECT_EQ(n->getRenderListLast(), sublist.back()) << n->name;
        for (size_t k = 0; k + 1 < sublist.size(); ++k) {
            EXPECT_EQ(sublist[k]->getRenderListNext(), sublist[k + 1]) << n->name << " at " << sublist[k]->name;
            EXPECT_EQ(sublist[k + 1]->getRenderListPrevious(), sublist[k]) << n->name;
        }
        bool member = (n->flags & Object3D::kInRenderList) != 0;
        if (n != root && !member) {
            // A detached sublist is closed at both ends.
            EXPECT_EQ(n->getRenderListPrevious(), nullptr) << n->name;
            EXPECT_EQ(sublist.back()->getRenderListNext(), nullptr) << n->name;
        }
    }
    std::vector<DisplayObject*> reachable;
    renderSublist(root, reachable);
    EXPECT_EQ(reachable.back()->getRenderListNext(), nullptr);
}

// Owns the nodes of one test: at the end every node is detached and deleted.
class SceneTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (DisplayObject* n : nodes)
            n->removeAllChildren();
        for (DisplayObject* n : nodes)
            delete n;
        nodes.clear();
        flushReleasedObjects();
        DisplayObject::validateInvalidatedObjects();
    }
    template <class T>
    T* own(T* n)
    {
        nodes.push_back(n);
        return n;
    }
    DisplayObject* node(const std::string& label) { return own(makeNode(label)); }
    TestLayer* layer(const std::string& label = "layer", bool is3D = false) { return own(new TestLayer(label, is3D)); }
    // For a node the test releases itself.
    void forget(DisplayObject* n) { nodes.erase(std::remove(nodes.begin(), nodes.end(), n), nodes.end()); }

    std::vector<DisplayObject*> nodes;
};
