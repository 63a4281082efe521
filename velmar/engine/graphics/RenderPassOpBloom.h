#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/graphics/RenderPassOp.h"

// Bloom: the pass renders into the input frame buffer; a bright pass and a
// separable Gaussian blur run at a reduced size in two ping-pong buffers,
// and the final blend adds the blurred light to the scene in the target.
class RenderPassOpBloom : public RenderPassOp {
public:
    static constexpr int kMaxKernel = 22;

    RenderPassOpBloom();
    ~RenderPassOpBloom() override;

    FrameBuffer* getTarget() override;
    void process() override;
    void finish(FrameBuffer* target) override;
    bool drawsFinalImage() const override { return false; }
    virtual void setRadius(float r);
    // Clamped to 0.1..1.0; a change below 0.01 is ignored.
    virtual void setDownscale(float s);

    float getRadius() const { return radius; }
    float getDownscale() const { return downscale; }
    int getKernelSize() const { return kernelSize; }
    const std::vector<float>& getBlurWeights() const { return blurWeights; }
    const std::vector<float>& getBlurOffsets() const { return blurOffsets; }
    FrameBuffer* getInputFrameBuffer() const { return input; }
    FrameBuffer* getPingPongFrameBuffer(int index) const { return pingPong[index & 1]; }
    // The ping-pong buffer the last blur step wrote.
    FrameBuffer* getLastBlurred() const { return lastBlurred; }

    int32_t blurPasses = 1;
    float strength = 4.0f;

private:
    // Binds the next ping-pong buffer with a clear and flips the index.
    FrameBuffer* bindNextPingPong();
    void drawStage(uint64_t keyBits, uint32_t sourceTexture);

    FrameBuffer* input;
    FrameBuffer* pingPong[2];
    FrameBuffer* lastBlurred = nullptr;
    int32_t nextPingPong = 0;
    float downscale = 0.5f;
    float radius = 0.0f;
    int32_t kernelSize = 0;
    std::vector<float> blurWeights;
    std::vector<float> blurOffsets;
};
