#pragma once

#include <cstdint>

class VelmarModel;

// The static area that file parts are read into; one model file is read at a time.
constexpr int32_t kModelScratchSize = 131072;
uint8_t* modelScratchBuffer();

// ModelTypeCode n stands for GL type 5120 + n (GL_BYTE .. GL_FLOAT).
constexpr int32_t kModelTypeCodeCount = 7;
bool isModelTypeCode(int32_t code);
// The type codes a vertex stream may use (the 32-bit integer types have no
// element size in the vertex-array layer).
bool isStreamTypeCode(int32_t code);
uint32_t glTypeOfCode(int32_t code);
// -1 for a type outside the table.
int32_t codeOfGLType(uint32_t glType);

// ModelStreamKind of the file to attribute slot, -1 when the mesh does not use it.
int32_t streamKindToSlot(int32_t kind, const VelmarModel& mesh);
// Attribute slot to ModelStreamKind, -1 when the slot has no kind.
int32_t slotToStreamKind(int32_t slot, const VelmarModel& mesh);
