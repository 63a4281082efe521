#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/drawables/Particle.h"
#include "velmar/engine/scene/DisplayObject.h"

class Event;
class IndexBuffer;
class RenderData;

// The blend mode new particle systems start with (0 alpha, 1 additive,
// 2 reverse subtract).
extern uint8_t defaultParticleBlendMode;

// A display node that keeps a list of particles and draws every live one as
// a quad, built on the processor in camera space each frame and streamed
// into a ring of dynamic buffers; one shared 16-bit index list serves every
// system. It has no emitter: owners and subclasses create the particles.
class ParticleSystem : public DisplayObject {
public:
    static constexpr int32_t kDefaultMaxQuads = 5000;
    static constexpr int32_t kRaisedMaxQuads = 7500;

    ParticleSystem();
    ~ParticleSystem() override;

    // Quads drawn per system at most: 5000, 7500 on devices above tier 2.
    static int32_t getMaxQuads();
    // The shared list's indices for quad q: 4q, 4q+1, 4q+2, 4q+3, 4q, 4q+2.
    static const uint16_t* getSharedIndices();
    static uint32_t getSharedIndexBufferName();

    virtual void stopFrameUpdates(bool onDemand);
    virtual void setUpdateOnDemand(bool on);
    virtual void requestUpdate();
    virtual Particle* createParticle();
    virtual Particle* addParticle(int16_t type);
    virtual Particle* cloneParticle(const Particle* source, bool resetVelocities);
    virtual void addParticles(int32_t count);
    virtual void addParticlesOfType(int32_t count, int16_t type);
    virtual void updateParticle(Particle* particle, int32_t index);
    virtual void moveParticleToFront(Particle* particle);
    virtual void moveParticleToBack(Particle* particle);
    virtual void removeAllParticles();
    virtual void removeParticlesOfType(int16_t type);
    virtual void removeParticle(Particle* particle);
    virtual void update(Event* event = nullptr);
    // Four vertices per particle into each stream that is given (any may be
    // null); returns the quads written.
    virtual int32_t buildVertices(float* positions, float* uvs, uint8_t* colors, int8_t* normals);

    void setBlendMode(uint8_t mode);
    uint8_t getBlendMode() const { return blendMode; }
    int32_t getParticleCount() const { return particleCount; }
    void linkParticle(Particle* particle);

    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;
    void setFrameLayout(int32_t animationFrames, int32_t sheetFrames, int32_t sheetFramesPerRow) override;
    // The mode new particles take; the node itself never turns to the camera.
    void setBillboardMode(int32_t mode) override;
    int32_t getBillboardMode() const override;
    void onTextureLoaded() override;
    void onTextureUnloaded() override;
    void releaseRenderData() override;
    bool isCulled() override;
    void render() override;
    void prepareRenderData(RenderData* data) override;
    void submitRenderData(RenderData* data) override;
    void drawRenderData(RenderData* data) override;
    BatchedGeometry drawTriangles(RenderQueue* queue, RenderData* data) override;

    Particle* getFirstParticle() const { return head; }
    Particle* getLastParticle() const { return tail; }
    const std::vector<Particle*>& getVisibleParticles() const { return visible; }
    int32_t getVisibleQuadCount() const { return visibleCount; }
    int32_t getDrawnCount() const { return drawnCount; }
    float getSystemTime() const { return systemTime; }
    bool isUpdateOnDemand() const { return onDemand; }
    bool isUpdateRequested() const { return updateRequested; }
    bool areVerticesStale() const { return verticesStale; }
    bool isListeningToUpdates() const { return listeningToUpdates; }
    // Four floats per atlas frame: u and v low, u and v high.
    const std::vector<float>& getFrameTable() const { return frameTable; }

protected:
    // Where every record of the system is made and freed: a subclass whose
    // records extend Particle overrides both, and empties its list in its own
    // destructor (the base one frees through the base hooks).
    virtual Particle* newParticleRecord();
    virtual void deleteParticleRecord(Particle* particle);

public:
    bool killFaded = false;  // also remove particles whose alpha reaches 0
    bool frozen = false;     // time goes on, particles stand still
    uint8_t motionMode = 0;  // velocities per update (0), per second (1), per 1/30 second (2)
    float floatParameter = 20.0f;  // for subclasses
    float alphaMultiplier = 1.0f;

private:
    bool isLinkedHere(const Particle* particle) const;
    void unlinkParticle(Particle* particle);
    void stopParticleTweens(const Particle* particle);
    void freeParticle(Particle* particle);
    void refreshDrawable();
    void rebuildFrameTable();
    // The counts of a system that is never culled: every particle up to the limit.
    void countForDirectMode();
    bool particleVisible(const Particle* particle) const;
    // Builds the quads of the particles to draw; the visible list, or the
    // whole list for a system that is never culled.
    template <class F>
    void forEachDrawn(F&& action);

    Particle* head = nullptr;
    Particle* tail = nullptr;
    int32_t particleCount = 0;
    float systemTime = 0.0f;
    uint8_t blendMode;
    int32_t defaultBillboard = 0;
    std::vector<Particle*> visible;
    int32_t visibleCount = 0;
    int32_t drawnCount = 0;
    bool onDemand = false;
    bool updateRequested = false;
    bool verticesStale = true;
    std::vector<float> frameTable;
    bool frameTableStale = true;
    int32_t sheetFrames = 1;
    int32_t sheetFramesPerRow = 1;
    bool listeningToUpdates = false;
    // Where the streams of the last build lie in the dynamic buffer.
    struct StreamLayout {
        int32_t uv = -1, color = -1, normal = -1;
        int32_t quads = 0;
    } layout;
};
