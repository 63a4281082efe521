/*
 * Manages GL vertex array names together with the index buffer and attribute records that belong
 * to them. A binding joins a file-wide linked registry when constructed and leaves it when
 * destroyed. The binding made current last is remembered beside that registry, and no lock guards
 * this shared state.
 */
#include "velmar/engine/graphics/VertexArrayBinding.h"

#include <cstring>

#include "velmar/engine/core/LinkedNodes.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"

namespace {

VertexArrayBinding* registryHead = nullptr;
VertexArrayBinding* registryTail = nullptr;
int32_t registryCount = 0;
VertexArrayBinding* currentBinding = nullptr;

}  // namespace

VertexArrayBinding::VertexArrayBinding(uint32_t name) : vertexArrayName(name)
{
    VertexArrayBindingRegistry::append(this);
}

VertexArrayBinding::~VertexArrayBinding()
{
    VertexArrayBindingRegistry::remove(this);
    // The binding owns the name it was given and queues it for deletion here.
    if (vertexArrayName != 0 && graphics != nullptr)
        graphics->deleteVertexArrayLater(vertexArrayName);
    delete[] attributes;
    attributes = nullptr;
    // Keeps getCurrentVertexArrayBinding() from returning a destroyed object.
    if (currentBinding == this)
        currentBinding = nullptr;
}

void VertexArrayBinding::bind()
{
    if (graphicsDriver != nullptr)
        graphicsDriver->bindVertexArray(vertexArrayName);
    currentBinding = this;
}

void VertexArrayBinding::bindWithIndexBuffer(uint32_t buffer)
{
    // The vertex array has to be bound first, because GL stores the element buffer binding in it;
    // otherwise the call below would alter another array.
    bind();
    if (elementBuffer != buffer) {
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        elementBuffer = buffer;
    }
}

void VertexArrayBinding::reserveAttributes(int count)
{
    // Only grows: asking for 4 when 8 exist keeps all 8.
    if (count <= attributeCount)
        return;
    Attribute* grown = new Attribute[count];
    // Growing from 4 to 8 copies the first four records, and this must happen before the old array
    // is deleted.
    if (attributes != nullptr)
        std::memcpy(static_cast<void*>(grown), attributes, sizeof(Attribute) * static_cast<size_t>(attributeCount));
    delete[] attributes;
    attributes = grown;
    attributeCount = count;
}

void VertexArrayBinding::clear()
{
    // Resets only the records kept here; the GL name and the registry link stay. The next nonzero
    // index buffer is then bound again.
    elementBuffer = 0;
    delete[] attributes;
    attributes = nullptr;
    attributeCount = 0;
}

void VertexArrayBindingRegistry::append(VertexArrayBinding* binding)
{
    // The linked flag prevents a second insertion, which would corrupt the list and the count.
    if (binding == nullptr || binding->linked)
        return;
    linkAtEnd(binding, registryHead, registryTail);
    binding->linked = true;
    ++registryCount;
}

void VertexArrayBindingRegistry::remove(VertexArrayBinding* binding)
{
    if (binding == nullptr || !binding->linked)
        return;
    unlinkNode(binding, registryHead, registryTail);
    binding->linked = false;
    --registryCount;
}

VertexArrayBinding* VertexArrayBindingRegistry::head()
{
    return registryHead;
}

VertexArrayBinding* VertexArrayBindingRegistry::tail()
{
    return registryTail;
}

int32_t VertexArrayBindingRegistry::count()
{
    return registryCount;
}

VertexArrayBinding* getCurrentVertexArrayBinding()
{
    return currentBinding;
}

void setCurrentVertexArrayBinding(VertexArrayBinding* binding)
{
    // Changes the record only and binds nothing in GL.
    currentBinding = binding;
}
