/*
 * Keeps the position, rotation in degrees, scale and registration point of a scene object and
 * turns the angles into a rotation matrix on demand. Setters only store values and raise dirty
 * bits in flags; rotation and scale changes also queue the object in one of two static lists.
 * updateRotationMatrix later refreshes the sines and cosines whose bits are set, composes the
 * matrix and clears those bits. Code that writes the angles directly must therefore raise the
 * matching bits too, or the cached values stay in use.
 */
#include "velmar/engine/scene/Object3D.h"

#include <cmath>

#include "velmar/engine/math/Rotation.h"
#include "velmar/io/Data.h"

// constinit has the lists ready before any dynamic initialiser runs, so objects created during
// start-up can queue themselves. Each list links through its own member of the object, which lets
// one object wait in both.
constinit IntrusiveList<Object3D> Object3D::cumulativeInvalidatedList(&Object3D::cumulativeInvalidatedListObject);
constinit IntrusiveList<Object3D> Object3D::rotationInvalidatedObjects(&Object3D::rotationInvalidatedListObject);

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr uint32_t kRotationDirtyBits =
    Object3D::kRotationChanged | Object3D::kRotationXChanged | Object3D::kRotationYChanged | Object3D::kRotationZChanged;

// Row-major 3x3 helpers for composing the rotation orders.
struct Rows {
    float r[3][3];
};

// With column vectors the right-hand factor acts first, so the order of the arguments is the
// reverse of the order of the turns.
Rows multiply(const Rows& a, const Rows& b)
{
    Rows out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
    return out;
}

// Right-handed rotations by the negated angles, acting on column vectors.
Rows rotationXNegated(float s, float c)
{
    return Rows{{{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}}};
}

Rows rotationYNegated(float s, float c)
{
    return Rows{{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

Rows rotationZNegated(float s, float c)
{
    return Rows{{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

void setIdentity(Matrix3& m)
{
    for (int i = 0; i < 9; ++i)
        m.m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

void setIdentity(Matrix4& m)
{
    for (int i = 0; i < 16; ++i)
        m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// A missing key gives 0 with present set to false, so callers must check present to tell it from a
// stored 0.
float readFloat(const Data& data, const char* key, bool& present)
{
    auto it = data.children.find(key);
    present = it != data.children.end();
    return present ? it->second.floatValue : 0.0f;
}

}  // namespace

// Looks up sine and cosine in a table that covers only the first quarter turn and mirrors it for
// the others. The index is cut off, not rounded. The table needs kQuarter + 1 entries, because a
// remainder of 0 reads table[kQuarter].
void tableSinCos(float degrees, float& sine, float& cosine)
{
    const float* table = cosineTable;
    constexpr int kQuarter = cosineTableSteps;
    float t = degrees / 360.0f;
    float f = t - std::trunc(t);
    // Negative angles move up by one turn: -90° gives -0.25, then 0.75, and lands at the start of
    // quadrant 3 with sine -table[0]. For -360° the sum is exactly 1, which is the full-turn case
    // handled in the default branch.
    if (t < 0.0f)
        f += 1.0f;
    int i = 0;
    if (f >= 0.0f && f <= 1.0f)  // NaN and infinities count as 0
        i = static_cast<int>(4.0f * f * static_cast<float>(kQuarter));
    int q = i / kQuarter;
    int r = i - kQuarter * q;
    switch (q) {
    case 0:
        cosine = table[r];
        sine = table[kQuarter - r];
        break;
    case 1:
        cosine = -table[kQuarter - r];
        sine = table[r];
        break;
    case 2:
        cosine = -table[r];
        sine = -table[kQuarter - r];
        break;
    default:  // quadrant 3, and a full turn that rounded up to 32768 steps
        // For 32768 steps the remainder would be a whole quarter, so it is held at the last step
        // before the full turn.
        r = i - kQuarter * 3;
        if (r > kQuarter - 1)
            r = kQuarter - 1;
        cosine = table[kQuarter - r];
        sine = -table[r];
        break;
    }
}

void appendCumulativeInvalidated(Object3D* node)
{
    Object3D::cumulativeInvalidatedList.append(node);
}

void appendRotationInvalidated(Object3D* node)
{
    Object3D::rotationInvalidatedObjects.append(node);
}

void removeCumulativeInvalidated(Object3D* node)
{
    Object3D::cumulativeInvalidatedList.remove(node);
}

void removeRotationInvalidated(Object3D* node)
{
    Object3D::rotationInvalidatedObjects.remove(node);
}

Object3D::Object3D()
{
    className = "Object3D";
    setIdentity(rotation);
    setIdentity(world);
}

Object3D::~Object3D()
{
    // The lists link through members of this object, so it must leave both before its memory goes
    // away.
    removeRotationInvalidated(this);
    removeCumulativeInvalidated(this);
}

// The other position setters end up here. Only the local transform bit is raised; unlike rotation
// and scale changes, a move queues the object in neither list.
void Object3D::setPosition(float px, float py, float pz)
{
    x = px;
    y = py;
    z = pz;
    flags |= kLocalTransform;
}

void Object3D::setPositionVector(const Vec3& position)
{
    setPosition(position.x, position.y, position.z);
}

void Object3D::setPosition2D(const Vec2& position)
{
    // z is reset to 0, not kept.
    setPosition(position.x, position.y, 0.0f);
}

void Object3D::setPositionFrom(const Object3D* other)
{
    setPosition(other->x, other->y, other->z);
}

void Object3D::translate(float dx, float dy, float dz)
{
    setPosition(x + dx, y + dy, z + dz);
}

void Object3D::translateVector(const Vec3& delta)
{
    translate(delta.x, delta.y, delta.z);
}

void Object3D::moveTowards(float tx, float ty, float tz, float distance)
{
    float dx = tx - x;
    float dy = ty - y;
    float dz = tz - z;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Already at the target: there is no direction, and dividing by the length would give NaN.
    if (length == 0.0f)
        return;
    // The step is not limited to the remaining way. Going from 0 towards 10 with a distance of 15
    // ends at 15, and a negative distance moves away.
    float step = distance / length;
    setPosition(x + dx * step, y + dy * step, z + dz * step);
}

void Object3D::rotate(float dx, float dy, float dz)
{
    // Angles add up without being wrapped; tableSinCos reduces them to one turn when they are
    // used.
    rotationX += dx;
    rotationY += dy;
    rotationZ += dz;
    flags |= kRotatedAll;
    appendRotationInvalidated(this);
}

void Object3D::setRotationVector(const Vec3& degrees)
{
    rotationX = degrees.x;
    rotationY = degrees.y;
    rotationZ = degrees.z;
    flags |= kRotatedAll;
    appendRotationInvalidated(this);
}

void Object3D::setRotationZ(float degrees)
{
    rotationZ = degrees;
    // Marks only the z angle, so the cached sine and cosine of x and y are kept.
    flags |= kRotatedZ;
    appendRotationInvalidated(this);
}

void Object3D::setScale(float sx, float sy, float sz)
{
    scaleX = sx;
    scaleY = sy;
    scaleZ = sz;
    flags |= kLocalTransform;
    appendCumulativeInvalidated(this);
}

void Object3D::setScaleFrom(const Object3D* other)
{
    setScale(other->scaleX, other->scaleY, other->scaleZ);
}

void Object3D::updateRegistrationFlag()
{
    constexpr float kMin = 0.001f;
    // Raised in both cases, since going back to zero changes the transform as well. The in-use bit
    // needs at least one axis of 0.001 or more in size; 0.0005 counts as none.
    flags |= kLocalTransform;
    if (std::fabs(registrationX) >= kMin || std::fabs(registrationY) >= kMin || std::fabs(registrationZ) >= kMin)
        flags |= kRegistrationInUse;
    else
        flags &= ~kRegistrationInUse;
}

void Object3D::setRegistration(float rx, float ry, float rz)
{
    registrationX = rx;
    registrationY = ry;
    registrationZ = rz;
    updateRegistrationFlag();
}

void Object3D::setRegistrationX(float rx)
{
    registrationX = rx;
    updateRegistrationFlag();
}

void Object3D::setRegistrationY(float ry)
{
    registrationY = ry;
    updateRegistrationFlag();
}

void Object3D::setRegistrationZ(float rz)
{
    registrationZ = rz;
    updateRegistrationFlag();
}

Vec3 Object3D::getPosition() const
{
    return Vec3{x, y, z};
}

void Object3D::lookAtFrom(float fromX, float fromY, float fromZ, float toX, float toY, float toZ)
{
    pointInDirection(toX - fromX, toY - fromY, toZ - fromZ);
}

void Object3D::lookAtPosition(const Vec3& target)
{
    lookAt(target.x, target.y, target.z);
}

void Object3D::lookAt(float tx, float ty, float tz)
{
    pointInDirection(tx - x, ty - y, tz - z);
}

void Object3D::pointInDirectionVector(const Vec3& direction)
{
    pointInDirection(direction.x, direction.y, direction.z);
}

// Finds the pitch and yaw that make getForwardVector return this direction under the default
// rotation order, with roll set to 0. A direction shorter than 0.0001 leaves the rotation as it
// was.
void Object3D::pointInDirection(float dx, float dy, float dz)
{
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length < 0.0001f)
        return;
    float nx = dx / length;
    float ny = dy / length;
    float nz = dz / length;
    // Rounding can push a unit component just past 1, where asin has no value.
    rotationX = -std::asin(std::fmin(1.0f, std::fmax(-1.0f, ny))) * kDegreesPerRadian;
    float h = std::sqrt(nx * nx + nz * nz);
    // Straight up or down leaves no horizontal part to take a yaw from, so 0 is used.
    if (std::fabs(ny) >= 1.0f || h == 0.0f) {
        rotationY = 0.0f;
    } else {
        // asin only covers -90° to 90°, the half facing -z. Directions with positive z are
        // mirrored into the other half: (1, 0, 1) gives a = 45 and a yaw of 135.
        float a = std::asin(std::fmin(1.0f, std::fmax(-1.0f, nx / h))) * kDegreesPerRadian;
        float zh = nz / h;
        if (zh >= 1.0f)
            rotationY = 180.0f;
        else if (zh > 0.0f)
            rotationY = a >= 0.0f ? 180.0f - a : -180.0f - a;
        else
            rotationY = a;
    }
    rotationZ = 0.0f;
    flags |= kRotatedAll;
    appendRotationInvalidated(this);
}

Vec3 Object3D::getLookAtRotationVector(const Vec3& target)
{
    return getLookAtRotation(target.x, target.y, target.z);
}

Vec3 Object3D::getLookAtRotation(float tx, float ty, float tz)
{
    // The answer comes from really turning the object and then restoring its angles. It is
    // therefore left marked dirty and queued although its rotation is unchanged. If the target is
    // too close to give a direction, the current angles are returned.
    Vec3 previous{rotationX, rotationY, rotationZ};
    lookAt(tx, ty, tz);
    Vec3 result{rotationX, rotationY, rotationZ};
    rotationX = previous.x;
    rotationY = previous.y;
    rotationZ = previous.z;
    flags |= kRotatedAll;
    appendRotationInvalidated(this);
    return result;
}

void Object3D::applyData(Data* data)
{
    EventDispatcher::applyData(data);
    if (!data)
        return;
    // Each key is optional and a missing one keeps the current value, which is why the setters
    // below are passed the other two axes unchanged.
    bool present = false;
    float value = readFloat(*data, "x", present);
    if (present)
        setPosition(value, y, z);
    value = readFloat(*data, "y", present);
    if (present)
        setPosition(x, value, z);
    value = readFloat(*data, "z", present);
    if (present)
        setPosition(x, y, value);
    value = readFloat(*data, "rotationX", present);
    if (present) {
        rotationX = value;
        flags |= kRotatedX;
        appendRotationInvalidated(this);
    }
    value = readFloat(*data, "rotationY", present);
    if (present) {
        rotationY = value;
        flags |= kRotatedY;
        appendRotationInvalidated(this);
    }
    value = readFloat(*data, "rotationZ", present);
    if (present)
        setRotationZ(value);
    value = readFloat(*data, "scaleX", present);
    if (present)
        setScale(value, scaleY, scaleZ);
    value = readFloat(*data, "scaleY", present);
    if (present)
        setScale(scaleX, value, scaleZ);
    value = readFloat(*data, "scaleZ", present);
    if (present)
        setScale(scaleX, scaleY, value);
    // Read last, so it overrides the single-axis scales. A value of 0 is ignored here, while the
    // single axes accept it.
    value = readFloat(*data, "scaleAll", present);
    if (present && value != 0.0f)
        setScale(value, value, value);
}

Vec3 Object3D::getForwardVector()
{
    // Brings the matrix up to date first, so pending angle changes are included. The result is the
    // negated third column: a yaw of 90° with no pitch gives (1, 0, 0).
    updateRotationMatrix();
    return Vec3{-rotation.m[6], -rotation.m[7], -rotation.m[8]};
}

bool Object3D::applyBillboardAngles()
{
    return false;  // a bare transform has no layer
}

void Object3D::updateRotationMatrix()
{
    // If a billboard cannot get its angles, the old matrix and the dirty bits both stay, so a
    // later call can still pick up the change.
    if ((flags & kBillboard) && !applyBillboardAngles())
        return;
    if (flags & kRotationXChanged)
        tableSinCos(rotationX, sinX, cosX);
    if (flags & kRotationYChanged)
        tableSinCos(rotationY, sinY, cosY);
    if (flags & kRotationZChanged)
        tableSinCos(rotationZ, sinZ, cosZ);

    Rows m;
    // Order 8 applies y, then z, then x to a column vector; order 9 applies x, then y, then z. Any
    // other value uses z, then x, then y, written out as a single product.
    if (rotationOrder == 8) {
        m = multiply(multiply(rotationXNegated(sinX, cosX), rotationZNegated(sinZ, cosZ)), rotationYNegated(sinY, cosY));
    } else if (rotationOrder == 9) {
        m = multiply(multiply(rotationZNegated(sinZ, cosZ), rotationYNegated(sinY, cosY)), rotationXNegated(sinX, cosX));
    } else {
        const float sx = sinX, sy = sinY, sz = sinZ, cx = cosX, cy = cosY, cz = cosZ;
        m = Rows{{{cy * cz - sy * sx * sz, cy * sz + sy * sx * cz, -sy * cx},
                  {-cx * sz, cx * cz, sx},
                  {sy * cz + cy * sx * sz, sy * sz - cy * sx * cz, cy * cx}}};
    }
    // Stored column by column, so m[6] to m[8] hold the third column that getForwardVector reads.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            rotation.m[c * 3 + r] = m.r[r][c];
    // Cleared only once the matrix is complete. The object is not taken off the rotation list
    // here.
    flags &= ~kRotationDirtyBits;
}
