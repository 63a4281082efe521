#pragma once

#include <cstdint>

class FunctorWrapper;
class RenderState;

// What the model code asks of the graphics object and the GL driver. Without
// a graphics object (tools, tests without GL) the answers are the start-up
// defaults: no shadows, full lighting, no normal-map mixes.
int32_t modelShadowMode();
bool modelReducedLighting();
bool modelNormalMapMixesSupported();
bool modelShadowVolumesListedOnly();
bool modelPerPixelLighting();

// Listens to the graphics object's shadow-mode event; false without one.
bool addShadowModeListener(const FunctorWrapper& listener);
void removeShadowModeListener(const FunctorWrapper& listener);

// GL work; callers hold the graphics lock. Nothing goes to the GPU without a
// graphics object and its driver.
bool modelCanUpload();
uint32_t modelGenBuffer();
// A static-draw array buffer of that size mapped for writing, or null.
void* modelMapArrayBuffer(uint32_t buffer, uint32_t size);
void modelUnmapArrayBuffer(uint32_t buffer);
void modelDeleteBufferLater(uint32_t buffer);

// The built-in shader type 0 with its controller, as shadow meshes draw.
void applyShadowShader(RenderState& state);

void lockModelGraphics();
void unlockModelGraphics();
