// An explosion, a lightning bolt and an aura drawn headless over a plain
// scene (a clear sky over a grey ground) at 30 frames per second: each shows
// while it lives and leaves exactly the clear picture once it has gone. The
// frames go to <build>/effect-pictures/<effect>_<frame>.png for a person to
// look at.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/effects/AuraEffect.h"
#include "game/effects/Effect.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "tests/game/effects/EffectFrameClock.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/images/TextureCache.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr float kSky[3] = {0.53f, 0.73f, 0.92f};
constexpr float kGroundY = -60.0f;

using Picture = std::vector<uint8_t>;

// Pixels whose colour differs from the other picture's by more than a step
// of rounding on some channel.
int changedPixels(const Picture& a, const Picture& b)
{
    int changed = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])) > 2) {
                ++changed;
                break;
            }
    return changed;
}

class EffectPicturesGL : public HeadlessGraphicsFixture {
protected:
    void SetUp() override
    {
        HeadlessSurface surface;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.setupOptions = true;
        startGraphics(surface);
        if (HasFatalFailure())
            return;
        world = new Layer3D();
        world->attachQueuesToPasses();
        world->getCamera()->setScreenSize(480.0f, 320.0f);
        world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        world->getCamera()->setFarDistance(3000.0f);
        // The plain scene: ground from just in front of the camera to far away.
        const float corners[12] = {-1500, kGroundY, -50, 1500, kGroundY, -50, 1500, kGroundY, -2500, -1500, kGroundY, -2500};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        auto* ground = new Quad(corners, uvs);
        ground->setColor(0x707060);
        ground->setUnlit(true);
        world->addChild(ground);
        folder = std::string(CV_EFFECT_PICTURES_DIR);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        if (world != nullptr) {
            world->detachQueuesFromPasses();
            delete world;
        }
        flushReleasedObjects();
        deleteAllTextures();
        // As when the application goes: caches and the particles' shared
        // index buffer give their GL objects back while the context lives.
        dispatchGlobalEvent(4);
        stopGraphics();
    }

    // One frame drawn and read back, top row first.
    Picture draw()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        world->prepareDraw();
        graphics->setClearColor(kSky[0], kSky[1], kSky[2], 1.0f);
        graphics->renderPasses();
        view->bind(false);
        Picture bottomUp(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        world->clearRenderQueues();
        graphics->clearShadowQueues();
        Picture picture(bottomUp.size());
        const size_t row = static_cast<size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&bottomUp[static_cast<size_t>(kHeight - 1 - y) * row], row, &picture[static_cast<size_t>(y) * row]);
        return picture;
    }

    void write(const std::string& name, int frame, const Picture& picture)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", frame);
        const std::string path = folder + name + "_" + number + ".png";
        EXPECT_TRUE(writeScreenshotPng(path, picture.data(), kWidth, kHeight)) << path;
    }

    struct Run {
        int mostChanged = 0;     // pixels changed at the frame the effect showed most
        int framesShown = 0;     // frames in which it changed the picture at all
        int changedAfter = -1;   // pixels changed once it had gone
        bool gone = false;
    };

    // Starts the effect, draws every frame until it is gone (or `seconds`
    // have passed) and one frame after; `windDown` runs at `windDownAt`
    // seconds for an effect that lasts until told.
    Run show(const std::string& name, Effect* effect, float seconds, float windDownAt = -1.0f,
             const std::function<void(Effect*)>& windDown = {})
    {
        Run run;
        // The frames of an earlier run, which may have lasted longer, go first.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(name + "_", 0) == 0)
                std::filesystem::remove(entry.path());
        EffectFrameClock clock(30);
        const Picture clear = draw();
        write(name, 0, clear);
        ReferenceBase alive;
        alive.setTarget(effect);
        world->addChild(effect);
        effect->start(0.0f);
        const int limit = clock.framesFor(seconds);
        int frame = 1;
        for (; frame <= limit; ++frame) {
            if (frame == clock.framesFor(windDownAt) && windDown)
                windDown(effect);
            clock.step();
            if (alive.getTarget() == nullptr) {
                run.gone = true;
                break;
            }
            // A stopped aura that has no particles left is gone from the picture.
            auto* live = static_cast<Effect*>(alive.getTarget());
            if (live->isFinished() && live->getParticleCount() == 0) {
                world->removeChildAndRelease(live);
                clock.step();
                run.gone = alive.getTarget() == nullptr;
                break;
            }
            const Picture picture = draw();
            const int changed = changedPixels(picture, clear);
            run.mostChanged = std::max(run.mostChanged, changed);
            run.framesShown += changed > 0 ? 1 : 0;
            if (frame % 3 == 0)
                write(name, frame, picture);
        }
        const Picture after = draw();
        write(name, frame, after);
        run.changedAfter = changedPixels(after, clear);
        return run;
    }

    Layer3D* world = nullptr;
    std::string folder;
};

TEST_F(EffectPicturesGL, AnExplosionShowsAndLeavesTheClearPicture)
{
    if (HasFatalFailure())
        return;
    auto* explosion = new ExplosionEffect(0, 1.0f);
    explosion->setPosition(0.0f, kGroundY, -600.0f);
    const Run run = show("explosion", explosion, 20.0f);
    EXPECT_TRUE(run.gone) << "the explosion did not finish";
    // Its ground ring alone is 500 units across at 600 units away.
    EXPECT_GT(run.mostChanged, kWidth * kHeight / 20);
    EXPECT_GT(run.framesShown, 15);
    EXPECT_EQ(run.changedAfter, 0);
}

TEST_F(EffectPicturesGL, ALightningBoltShowsAndLeavesTheClearPicture)
{
    if (HasFatalFailure())
        return;
    auto* bolt = new LightningEffect(-250.0f, 0.0f, 0.0f, 250.0f, 0.0f, 0.0f, 1.0f);
    bolt->setPosition(0.0f, 60.0f, -500.0f);
    // As the attack effects give it: broad enough to see, and jagged.
    bolt->boltWidth = 24.0f;
    bolt->displacement = 60.0f;
    bolt->addFlashes(2);
    const Run run = show("lightning", bolt, 10.0f);
    EXPECT_TRUE(run.gone) << "the bolt did not finish";
    // A line across most of the picture's width, some pixels thick.
    EXPECT_GT(run.mostChanged, kWidth);
    EXPECT_GT(run.framesShown, 1);
    EXPECT_EQ(run.changedAfter, 0);
}

TEST_F(EffectPicturesGL, AnAuraShowsWhileItHasAurasAndLeavesTheClearPicture)
{
    if (HasFatalFailure())
        return;
    auto* aura = new AuraEffect(1.5f);
    aura->setPosition(0.0f, kGroundY, -500.0f);
    aura->addAura("shield", 28, 109, 255, 240, 1.0f, -1.0f, -1.0f, 1.0f);
    aura->addAura("sergeant", 16, 255, 204, 51, 1.0f, -1.0f, -1.0f, 1.0f);
    const Run run = show("aura", aura, 10.0f, 3.0f, [](Effect* effect) {
        auto* auraEffect = static_cast<AuraEffect*>(effect);
        auraEffect->removeAllAuras();
        auraEffect->fadeOut();
    });
    EXPECT_TRUE(run.gone) << "the aura did not fade out";
    EXPECT_GT(run.mostChanged, 500);
    EXPECT_GT(run.framesShown, 30);
    EXPECT_EQ(run.changedAfter, 0);
}

} // namespace
