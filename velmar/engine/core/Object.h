#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ReferenceObject.h"

class Data;
class DataBindings;
class ReferenceBase;

// Base of nearly every engine and game class: an id, a class name, a 16-bit
// state, deferred deletion, weak references and named observable properties
// (int, float, double, string), optionally bound to a subclass variable.
// The property container is created on first use.
class Object : public ReferenceObject {
public:
    Object();
    ~Object() override;

    virtual void release(int flags);
    virtual std::string toString() const;
    virtual std::string getClassName() const;
    virtual void applyData(Data* data);
    // Subclasses may refuse a state change; the base always accepts.
    virtual bool setState(int16_t newState);
    virtual int16_t getState() const;
    virtual std::string getIdString() const;
    virtual void clearBindings();
    virtual void reapplyProperties();
    virtual void createBindings();
    virtual void removeProperty(const std::string& name);
    virtual void clearProperties();
    virtual ReferenceBase* setWeakReference(const std::string& name, ReferenceObject* target);

    virtual void addIntProperty(const std::string& name, int32_t value, bool overwrite);
    virtual void addFloatProperty(const std::string& name, float value, bool overwrite);
    virtual void addDoubleProperty(const std::string& name, double value, bool overwrite);
    virtual void addStringProperty(const std::string& name, const std::string& value, bool overwrite);

    virtual void bindIntProperty(const std::string& name, int32_t* variable, int32_t value, bool persistent, bool notifyOnly);
    virtual void bindFloatProperty(const std::string& name, float* variable, float value, bool persistent, bool notifyOnly);
    virtual void bindDoubleProperty(const std::string& name, double* variable, double value, bool persistent, bool notifyOnly);
    virtual void bindStringProperty(const std::string& name, std::string* variable, const std::string& value, bool persistent,
                                    bool notifyOnly);

    virtual void setIntProperty(const std::string& name, int32_t value, bool force = false);
    virtual void setFloatProperty(const std::string& name, float value, bool force = false);
    virtual void setDoubleProperty(const std::string& name, double value, bool force = false);
    virtual void setStringProperty(const std::string& name, const std::string& value, bool force = false);

    virtual int32_t getIntProperty(const std::string& name) const;
    virtual float getFloatProperty(const std::string& name) const;
    virtual double getDoubleProperty(const std::string& name) const;
    virtual std::string getStringProperty(const std::string& name) const;

    virtual void notifyAnyPropertyListeners();
    virtual void notifyIntPropertyListeners(const std::string& name, int32_t value);
    virtual void notifyFloatPropertyListeners(const std::string& name, float value);
    virtual void notifyDoublePropertyListeners(const std::string& name, double value);
    virtual void notifyStringPropertyListeners(const std::string& name, const std::string& value);

    // One any-property listener per target object; it takes no argument and
    // reads the changed object from propertyChangeSource.
    virtual void addAnyPropertyListener(const FunctorWrapper& listener);
    virtual void addPropertyListener(const std::string& name, const FunctorWrapper& listener);
    // A null target stands for every listener.
    virtual void removeAllPropertyListenersOf(const Object* target);
    virtual void removePropertyListener(const std::string& name, const FunctorWrapper& listener);
    virtual void removePropertyListenersOf(const std::string& name, const Object* target);
    virtual void removeAnyPropertyListenersOf(const Object* target);
    // A null target matches the plain-function listeners.
    virtual bool hasPropertyListenerOf(const std::string& name, const Object* target) const;
    virtual bool hasAnyPropertyListenerOf(const Object* target) const;

    virtual Object* getLinkedObject(const std::string& name) const;
    virtual void setLinkedObject(const std::string& name, Object* object);
    // *variable = value, and nulled again when that object dies.
    virtual void setObjectReference(Object** variable, Object* value);
    virtual void clearLinkedObjectsWithId(int32_t objectId);
    virtual void clearObjectReferencesWithId(int32_t objectId);
    virtual void unlinkAll();

    virtual std::string saveProperties();
    virtual void loadProperties(const std::string& text);

    // The same tracking for a variable of a derived pointer type.
    template <class T, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>, int> = 0>
    void setObjectReference(T** variable, T* value)
    {
        trackReference(
            variable, value, [](void* v) -> Object* { return *static_cast<T**>(v); },
            [](void* v, Object* o) { *static_cast<T**>(v) = static_cast<T*>(o); });
    }

    int32_t getId() const { return id; }
    bool isReleased() const { return released; }
    // Null until the first property, listener or link operation.
    DataBindings* getBindings() const { return bindings; }

    // Reads and writes one tracked pointer variable.
    using ReferenceReader = Object* (*)(void* variable);
    using ReferenceWriter = void (*)(void* variable, Object* value);

protected:
    const char* className = "Object";  // each subclass constructor stores its own

private:
    template <class V>
    void addProperty(const std::string& name, const V& value, bool overwrite);
    template <class V>
    void bindProperty(const std::string& name, V* variable, const V& value, bool persistent, bool notifyOnly);
    template <class V>
    void setProperty(const std::string& name, const V& value, bool force);
    template <class V>
    V getProperty(const std::string& name) const;
    template <class V>
    void notifyProperty(const std::string& name, const V& value);
    template <class V>
    void notifyNumberListeners(const std::string& name, V value);
    void trackReference(void* variable, Object* value, ReferenceReader read, ReferenceWriter write);
    bool linkedElsewhere(const Object* object) const;

    int16_t state = -1;
    bool released = false;
    uint8_t spareFlag = 0;
    int32_t id;
    DataBindings* bindings = nullptr;
};

// Deleted by the next flushReleasedObjects, within the current update step.
void releaseLater(Object* object);
// Deletes every released object in release order, including those released by
// the destructors it runs, then empties the list.
void flushReleasedObjects();

// The object whose property changed; set before each any-property listener runs.
extern Object* propertyChangeSource;

// Set by the tween and follow managers once they exist, so that no tween or
// follow item outlives the object it drives.
extern void (*stopAnimationsOfHook)(Object* target, bool includeDelayed);
extern void (*stopFollowItemsOfHook)(Object* target);
