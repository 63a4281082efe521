#pragma once

#include <string>
#include <vector>

#include "tools/modeltool/ModelDescription.h"

// Builds a model from primitives the way a content author would: coloured
// parts, attachment points, and animation clips whose poses turn the limbs.
// A part or point is given a role (a limb, a door, the hovering body); every
// clip poses each role by the clip's name ("walk" swings the legs, "shoot"
// raises the right arm, "open" swings or lifts the doors), and the points
// follow the role they hang on.

struct Rgb {
    float r, g, b;
};

enum class Role {
    None,
    Body,      // the whole body: bobs, crouches, lands
    Head,
    ArmLeft,   // limbs hang from their pivot; a turn of +90 about x raises them forward
    ArmRight,
    LegLeft,
    LegRight,
    DoorLift,  // slides up while "open" runs
    DoorSwing, // swings about its pivot while "open" runs
    Spin,      // turns about y in every clip
    Tail,
};

class ModelBuilder {
public:
    ModelBuilder();

    // Adds a part; returns its mesh so callers can set the axis, pivot or tilt.
    ModelSourceMesh& part(const std::string& name, const std::string& shape, float sx, float sy, float sz, float x,
                          float y, float z, Rgb color, Role role = Role::None);
    ModelSourceMesh& box(const std::string& name, float sx, float sy, float sz, float x, float y, float z, Rgb color,
                         Role role = Role::None);
    // A part's pivot: the point its role turns it about.
    void pivot(float x, float y, float z);
    // A fixed turn (degrees about x, y, z) of the last part about its centre, for a part with no role.
    void tilt(float rx, float ry, float rz);
    // A part drawn see-through.
    void alpha(float a);

    void point(const std::string& name, float x, float y, float z, Role role = Role::None);
    // The pivot of the roles' points: the same pivot as the role's parts.
    void rolePivot(Role role, float x, float y, float z);

    void clips(const std::vector<std::string>& names);

    ModelSource finish();

private:
    struct PartRole {
        size_t mesh;
        Role role;
        float tilt[3];
        bool tilted;
    };
    struct Point {
        std::string name;
        float position[3];
        Role role;
    };
    ModelSource source;
    std::vector<PartRole> roles;
    std::vector<Point> points;
    std::vector<std::string> clipNames;
    float pivots[12][3] = {};
    bool pivotSet[12] = {};
};

// The pose of a role at phase t (0 to 1) of a clip: turn in degrees and move.
void poseOf(const std::string& clip, Role role, float t, float turn[3], float move[3]);
