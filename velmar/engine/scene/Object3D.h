#pragma once

#include <cstdint>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/IntrusiveList.h"

// The transform half of every scene node. Setters only write the value, set
// flag bits and queue the node on an invalidation list; the validation pass
// and the draw walk recompute the derived state once per frame.
class Object3D : public EventDispatcher {
public:
    // Bits of the flags word.
    static constexpr uint32_t kRegistrationInUse = 0x1;
    static constexpr uint32_t kInRenderList = 0x2;
    static constexpr uint32_t kDrawable = 0x4;
    static constexpr uint32_t kHasDescendants = 0x8;
    static constexpr uint32_t kBillboard = 0x10;
    static constexpr uint32_t kBillboardYOnly = 0x20;
    static constexpr uint32_t kIn3DLayer = 0x40;
    static constexpr uint32_t kRotationChanged = 0x80;
    static constexpr uint32_t kRotationXChanged = 0x100;
    static constexpr uint32_t kRotationYChanged = 0x200;
    static constexpr uint32_t kRotationZChanged = 0x400;
    static constexpr uint32_t kLocalTransform = 0x1000;
    static constexpr uint32_t kChildFrame = 0x2000;
    static constexpr uint32_t kMeshScaleInUse = 0x4000;
    static constexpr uint32_t kDisplayNode = 0x8000;
    static constexpr uint32_t kClipped = 0x10000;
    static constexpr uint32_t kRenderDataSplit = 0x20000;
    static constexpr uint32_t kOpaqueFirst = 0x40000;
    // What the rotation setters mark, per axis and for all three.
    static constexpr uint32_t kRotatedX = 0x1180;
    static constexpr uint32_t kRotatedY = 0x1280;
    static constexpr uint32_t kRotatedZ = 0x1480;
    static constexpr uint32_t kRotatedAll = 0x1780;

    // Drained by DisplayObject::validateInvalidatedObjects.
    static IntrusiveList<Object3D> cumulativeInvalidatedList;
    static IntrusiveList<Object3D> rotationInvalidatedObjects;

    Object3D();
    ~Object3D() override;

    void setPosition(float px, float py, float pz);
    void setPositionVector(const Vec3& position);
    void setPosition2D(const Vec2& position);
    void setPositionFrom(const Object3D* other);
    void translate(float dx, float dy, float dz);
    void translateVector(const Vec3& delta);
    // Moves by distance towards the target, passing it when the gap is smaller.
    void moveTowards(float tx, float ty, float tz, float distance);
    void rotate(float dx, float dy, float dz);
    void setRotationVector(const Vec3& degrees);
    void setRotationZ(float degrees);
    void setScale(float sx, float sy, float sz);
    void setScaleFrom(const Object3D* other);
    void setRegistration(float rx, float ry, float rz);
    void setRegistrationX(float rx);
    void setRegistrationY(float ry);
    void setRegistrationZ(float rz);

    virtual Vec3 getPosition() const;
    virtual void lookAtFrom(float fromX, float fromY, float fromZ, float toX, float toY, float toZ);
    virtual void lookAtPosition(const Vec3& target);
    virtual void lookAt(float tx, float ty, float tz);
    virtual void pointInDirectionVector(const Vec3& direction);
    // Turns the node's local minus-Z axis along the direction; rotationZ becomes 0.
    virtual void pointInDirection(float dx, float dy, float dz);
    virtual Vec3 getLookAtRotationVector(const Vec3& target);
    // The angles lookAt would give; the node keeps its own.
    virtual Vec3 getLookAtRotation(float tx, float ty, float tz);

    void applyData(Data* data) override;

    // The direction the node faces (its local minus-Z axis) in its parent's frame.
    Vec3 getForwardVector();
    // Rebuilds the rotation matrix from the angles whose change bits are set.
    void updateRotationMatrix();

    IntrusiveLink<Object3D> rotationInvalidatedListObject;
    IntrusiveLink<Object3D> cumulativeInvalidatedListObject;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    uint32_t flags = kInRenderList;
    float registrationX = 0.0f, registrationY = 0.0f, registrationZ = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;
    // Sines and cosines of the last rebuild.
    float sinX = 0.0f, sinY = 0.0f, sinZ = 0.0f;
    float cosX = 1.0f, cosY = 1.0f, cosZ = 1.0f;
    Matrix3 rotation;  // local rotation, column 0 is the image of the local x axis
    Matrix4 world;     // local-to-world matrix of the node's own geometry
    Vec3 childZeroPoint;
    float childScale = 1.0f;
    float meshScale = 1.0f;
    float meshOffset = 0.0f;
    int32_t rotationOrder = 7;  // 7: Y X Z, 8: X Z Y, 9: Z Y X (outermost first)

protected:
    // The billboard step of updateRotationMatrix; false when the node has no
    // layer, in which case the rotation is left entirely alone.
    virtual bool applyBillboardAngles();

private:
    void updateRegistrationFlag();
};

// Table sine and cosine at 32768 steps per turn; any angle, negative included.
void tableSinCos(float degrees, float& sine, float& cosine);

void appendCumulativeInvalidated(Object3D* node);
void appendRotationInvalidated(Object3D* node);
void removeCumulativeInvalidated(Object3D* node);
void removeRotationInvalidated(Object3D* node);
