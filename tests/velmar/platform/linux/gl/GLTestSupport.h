#pragma once

#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <vector>

#include "velmar/platform/linux/GLContext.h"

// A view framebuffer as the engine builds one: a framebuffer object whose
// colour renderbuffer takes its storage from the drawable. Needs the
// context current; deletes its names on the thread that has it.
class ViewFramebuffer {
public:
    explicit ViewFramebuffer(GLContext& context)
    {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        storageOk = context.allocateDrawableStorage();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~ViewFramebuffer()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    ViewFramebuffer(const ViewFramebuffer&) = delete;
    ViewFramebuffer& operator=(const ViewFramebuffer&) = delete;

    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    bool storageOk = false;
    bool complete = false;
};

using Rgba = std::array<uint8_t, 4>;

// Every pixel of the bound read framebuffer's width x height area.
inline std::vector<Rgba> readPixels(int width, int height)
{
    std::vector<Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// How many pixels differ from `expected`.
inline int countOther(const std::vector<Rgba>& pixels, Rgba expected)
{
    int other = 0;
    for (const Rgba& p : pixels)
        other += p == expected ? 0 : 1;
    return other;
}
