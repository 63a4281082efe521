#pragma once

#include <cstdint>
#include <cstdlib>

// A pointer with how to release it: 0 borrowed, 1 one object, 2 an array
// of objects, 3 a raw memory block from malloc. Resetting releases an owned
// old pointer by its kind.
template <class T>
class OwningPointer {
public:
    static constexpr uint8_t kBorrowed = 0;
    static constexpr uint8_t kObject = 1;
    static constexpr uint8_t kArray = 2;
    static constexpr uint8_t kRawMemory = 3;

    OwningPointer() = default;
    ~OwningPointer() { reset(nullptr, kBorrowed, false); }
    OwningPointer(const OwningPointer&) = delete;
    OwningPointer& operator=(const OwningPointer&) = delete;

    void reset(T* newPointer, uint8_t newKind, bool newOwns)
    {
        if (owns && pointer != nullptr && pointer != newPointer) {
            switch (kind) {
            case kObject:
                delete pointer;
                break;
            case kArray:
                delete[] pointer;
                break;
            case kRawMemory:
                std::free(static_cast<void*>(pointer));
                break;
            default:
                break;
            }
        }
        pointer = newPointer;
        kind = newKind;
        owns = newOwns;
    }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    bool isOwned() const { return owns; }
    uint8_t getKind() const { return kind; }

private:
    T* pointer = nullptr;
    uint8_t kind = kBorrowed;
    bool owns = false;
};
