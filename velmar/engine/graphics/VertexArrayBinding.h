#pragma once

#include <cstdint>

// One vertex array object with what was last set in it: its element buffer
// and, per attribute index, the pointer, buffer and format, so that
// unchanged attributes cost no GL call. Every live record is in a registry.
class VertexArrayBinding {
public:
    // 16 bytes per attribute index.
    struct Attribute {
        uint64_t pointer = 0;  // client address or buffer offset
        uint32_t buffer = 0;
        // GL type's low byte in bits 0-7, components 8-15, stride 16-23,
        // normalised bit 24, enabled bit 25.
        uint32_t format = 0;
    };
    static constexpr uint32_t kNormalizedBit = 1u << 24;
    static constexpr uint32_t kEnabledBit = 1u << 25;

    explicit VertexArrayBinding(uint32_t vertexArrayName);
    ~VertexArrayBinding();
    VertexArrayBinding(const VertexArrayBinding&) = delete;
    VertexArrayBinding& operator=(const VertexArrayBinding&) = delete;

    void bind();
    // Binds, then the element buffer when it differs from the one this
    // vertex array holds (the element binding belongs to the array).
    void bindWithIndexBuffer(uint32_t elementBuffer);
    // Grows the table to count entries; new entries are zero.
    void reserveAttributes(int count);
    // Forgets everything after the GL objects were released.
    void clear();

    uint32_t getName() const { return vertexArrayName; }
    uint32_t getElementBuffer() const { return elementBuffer; }
    int32_t getAttributeCount() const { return attributeCount; }
    Attribute* getAttributes() { return attributes; }
    const Attribute* getAttributes() const { return attributes; }

    // Set when a name it refers to is deleted.
    void forgetElementBuffer() { elementBuffer = 0; }

    VertexArrayBinding* previous = nullptr;
    VertexArrayBinding* next = nullptr;

private:
    uint32_t vertexArrayName;
    uint32_t elementBuffer = 0;
    int32_t attributeCount = 0;
    Attribute* attributes = nullptr;
    bool linked = false;

    friend struct VertexArrayBindingRegistry;
};

// All live records, and the one whose vertex array is bound.
struct VertexArrayBindingRegistry {
    // A linked record is not appended twice; an unlinked one is not removed.
    static void append(VertexArrayBinding* binding);
    static void remove(VertexArrayBinding* binding);
    static VertexArrayBinding* head();
    static VertexArrayBinding* tail();
    static int32_t count();
};

VertexArrayBinding* getCurrentVertexArrayBinding();
void setCurrentVertexArrayBinding(VertexArrayBinding* binding);
