#pragma once

class ReferenceBase;

// Base of everything that weak references may track; its destructor clears them.
class ReferenceObject {
public:
    ReferenceObject() = default;
    virtual ~ReferenceObject();
    ReferenceObject(const ReferenceObject&) = delete;
    ReferenceObject& operator=(const ReferenceObject&) = delete;

private:
    friend class ReferenceBase;

    ReferenceBase* weakReferences = nullptr;  // head of the records tracking this object
};
