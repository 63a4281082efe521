#pragma once

#include <cstdint>

// A uniform of a program that shows a stored value of the graphics object:
// it keeps a copy of what it uploaded last and uploads only a change (bit
// patterns are compared, so -0.0 differs from 0.0). The subclasses differ
// only in element size and upload call.
class ShaderUniformBinding {
public:
    ShaderUniformBinding(const void* source, uint32_t count, uint32_t elementSize);
    virtual ~ShaderUniformBinding();
    ShaderUniformBinding(const ShaderUniformBinding&) = delete;
    ShaderUniformBinding& operator=(const ShaderUniformBinding&) = delete;

    virtual void prepare();
    virtual void uploadIfChanged(const void* value);

    // The program that owns the binding gives it a zero-filled copy.
    void allocateCache(uint32_t bytes);
    bool hasCache() const { return cache != nullptr; }
    uint32_t getCacheSize() const { return cacheSize; }
    uint32_t getElementSize() const { return elementSize; }

    uint8_t* cache = nullptr;
    const void* source;
    int32_t location = 0;
    uint32_t count;

protected:
    // Compares count elements with the copy and takes them when they differ.
    bool takeIfChanged(const void* value);

    uint32_t elementSize;
    uint32_t cacheSize = 0;
};

class ShaderUniformBinding_Float : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Float(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};

class ShaderUniformBinding_Vec2 : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Vec2(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};

class ShaderUniformBinding_Vec3 : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Vec3(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};

class ShaderUniformBinding_Vec4 : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Vec4(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};

class ShaderUniformBinding_Matrix3 : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Matrix3(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};

class ShaderUniformBinding_Matrix4 : public ShaderUniformBinding {
public:
    explicit ShaderUniformBinding_Matrix4(const void* source, uint32_t count = 1);
    void uploadIfChanged(const void* value) override;
};
