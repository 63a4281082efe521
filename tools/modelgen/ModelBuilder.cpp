/*
 * Collects coloured primitives, named points and clip names, then bakes the poses into per-frame
 * turns and moves that a ModelSource can hold. Parts and points carry a Role, and poseOf is a pure
 * function of clip name, role and phase, so parts sharing a role move together. pivot, tilt and
 * alpha act on the part added last, so they must follow it directly. rolePivot must come before
 * the parts that are to inherit it. finish samples the clips last, working on a copy of the
 * collected source.
 */
#include "tools/modelgen/ModelBuilder.h"

#include <cmath>

namespace {

// Every clip is twelve frames long, stored at four of them.
const int clipLength = 12;
// Offsets run from 0 to clipLength - 1, so the first and last poses are stored exactly. Divided by
// 11 they give phases 0, 0.36, 0.73 and 1.
const int storedOffsets[4] = {0, 4, 8, 11};

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The enum value indexes pivots and pivotSet directly, so both must have room for every Role.
int roleIndex(Role role) { return static_cast<int>(role); }

// What the body carries along: the head, the arms and a tail move with it.
bool ridesOnBody(Role role)
{
    // Legs are left out, so the feet stay put while the body bobs or crouches.
    return role == Role::Head || role == Role::ArmLeft || role == Role::ArmRight || role == Role::Tail;
}

void fullPose(const std::string& clip, Role role, float t, float turn[3], float move[3])
{
    poseOf(clip, role, t, turn, move);
    if (!ridesOnBody(role))
        return;
    float bodyTurn[3], bodyMove[3];
    // Only the body's move is passed on. poseOf never turns Body, so dropping bodyTurn loses
    // nothing.
    poseOf(clip, Role::Body, t, bodyTurn, bodyMove);
    for (int i = 0; i < 3; ++i)
        move[i] += bodyMove[i];
}

}  // namespace

// Turns are in degrees and moves are fractions of a height that finish multiplies in. t runs from
// 0 to 1 over the clip. The branches are tried in order and the first match wins; within one,
// later assignments override earlier ones.
void poseOf(const std::string& clip, Role role, float t, float turn[3], float move[3])
{
    // Roles or clips that no branch handles keep this rest pose.
    for (int i = 0; i < 3; ++i)
        turn[i] = move[i] = 0.0f;
    const float pi = 3.14159265f;
    // swing is a full wave, zero at both ends, so cyclic clips join up. arc rises once and
    // returns, for single actions; the stored phases catch it at about 0.91 and 0.76, not at its
    // peak of 1.
    float swing = std::sin(2.0f * pi * t);
    float arc = std::sin(pi * t);
    bool left = role == Role::ArmLeft || role == Role::LegLeft;
    bool arm = role == Role::ArmLeft || role == Role::ArmRight;
    bool leg = role == Role::LegLeft || role == Role::LegRight;
    // Opposite signs put left and right limbs half a cycle apart.
    float side = left ? 1.0f : -1.0f;

    if (role == Role::Spin) {
        turn[1] = 360.0f * t;
        return;
    }
    if (role == Role::DoorLift) {
        if (clip == "open")
            move[1] = 0.9f * t;  // a fraction of the door's height; the builder scales it
        return;
    }
    if (role == Role::DoorSwing) {
        if (clip == "open")
            turn[1] = -95.0f * t;
        return;
    }
    if (role == Role::Tail) {
        turn[1] = 25.0f * swing;
        return;
    }

    // Climbing is tested first because climbtowalk and walktoclimb also contain "walk".
    bool climbing = contains(clip, "climb") || clip == "walktoclimb";
    bool walking = !climbing && (contains(clip, "walk") || clip == "run");
    bool crouched = contains(clip, "crouch");
    if (climbing) {
        if (arm)
            turn[0] = 160.0f + 20.0f * swing * side;
        if (leg)
            turn[0] = 25.0f + 20.0f * swing * side;
        if (clip == "climbattack" && role == Role::ArmRight)
            turn[0] = 90.0f + 60.0f * arc;
        if (clip == "climbtowalk" || clip == "walktoclimb") {
            // k fades the climbing pose in or out. At k = 1 it gives 160 and 25 degrees, the
            // middle of the climbing cycle, so the clips meet without a jump.
            float k = clip == "climbtowalk" ? 1.0f - t : t;
            if (arm)
                turn[0] = 160.0f * k;
            if (leg)
                turn[0] = 25.0f * k;
        }
    } else if (walking) {
        float stride = crouched ? 18.0f : 30.0f;
        if (contains(clip, "_right")) {
            if (leg)
                turn[2] = 20.0f * swing * side;
        } else if (leg) {
            // Arms take the opposite sign below, so each arm counters the leg on its side. In
            // "walk" at phase 4/11, swing is 0.76: the left leg turns about 23 degrees and the
            // left arm about -19.
            turn[0] = stride * swing * side;
        }
        if (arm)
            turn[0] = -25.0f * swing * side;
        // The absolute value lifts the body twice per cycle, once for each step. The crouched
        // offset equals the end of idle_to_crouch.
        if (role == Role::Body)
            move[1] = (crouched ? -0.15f : 0.0f) + 0.02f * std::fabs(swing);
        if (clip == "ranged_walk" && role == Role::ArmRight)
            turn[0] = 80.0f;
        if (clip == "walkwithshield" && role == Role::ArmLeft)
            turn[0] = 70.0f;
    } else if (clip == "jump" || clip == "jumpidle") {
        // jumpidle holds the last pose of jump.
        float k = clip == "jump" ? t : 1.0f;
        if (arm)
            turn[0] = 50.0f * k;
        if (leg)
            turn[0] = (left ? 35.0f : -10.0f) * k;
    } else if (clip == "land") {
        if (role == Role::Body)
            move[1] = -0.12f * arc;
        if (arm)
            turn[0] = 30.0f * arc;
    } else if (clip == "idle_to_crouch" || clip == "crouch_to_idle") {
        if (role == Role::Body)
            move[1] = -0.15f * (clip == "idle_to_crouch" ? t : 1.0f - t);
    } else if (contains(clip, "shoot")) {
        // Aimed forward, kicked back by the shot.
        if (role == Role::ArmRight || (arm && (contains(clip, "rifle") || contains(clip, "shotgun"))))
            turn[0] = 85.0f - 12.0f * arc;
        // Models face -z, so a positive z move is backwards.
        if (role == Role::Body)
            move[2] = 0.02f * arc;
    } else if (contains(clip, "attack") || clip == "tinker" || clip == "walltinker" || clip == "dig") {
        bool both = clip == "attack2" || clip == "dig" || clip == "hammer_attack";
        if (clip == "shield_attack") {
            if (role == Role::ArmLeft)
                turn[0] = 80.0f + 10.0f * arc;
        } else if (role == Role::ArmRight || (both && arm)) {
            turn[0] = clip == "dig" ? 40.0f + 40.0f * swing : 140.0f * arc;
        }
        if (clip == "walltinker" && arm)
            turn[0] = 150.0f + 15.0f * swing;
    } else {
        // Idles and the hand's holding poses.
        if (arm)
            turn[0] = 4.0f * swing;
        if (role == Role::Head)
            turn[0] = 3.0f * swing;
        if (role == Role::Body)
            move[1] = 0.01f * swing;
        // Holding poses replace the idle sway set above for the arms they use.
        if (clip == "rifle" && arm)
            turn[0] = 85.0f;
        if ((clip == "pistol" || clip == "ranged_idle") && role == Role::ArmRight)
            turn[0] = 85.0f;
        if ((clip == "sword" || clip == "hammer") && role == Role::ArmRight)
            turn[0] = 60.0f;
        if (clip == "shield" && role == Role::ArmLeft)
            turn[0] = 80.0f;
    }
}

ModelBuilder::ModelBuilder()
{
    source.quantOffset = 0.0f;
    source.quantScale = 64.0f;
    ModelSourceMaterial solid;
    solid.name = "painted";
    solid.glossiness = 0.2f;
    solid.specularIntensity = 0.3f;
    ModelSourceMaterial glass;
    glass.name = "glass";
    glass.glossiness = 0.8f;
    glass.hasAlpha = 1;
    // The order matters: alpha selects glass by its index, 1.
    source.materials = {solid, glass};
}

// The returned reference lasts only until the next part is added, since the vector may then
// reallocate.
ModelSourceMesh& ModelBuilder::part(const std::string& name, const std::string& shape, float sx, float sy, float sz,
                                    float x, float y, float z, Rgb color, Role role)
{
    ModelSourceMesh mesh;
    mesh.name = name;
    mesh.shape = shape;
    mesh.size[0] = sx;
    mesh.size[1] = sy;
    mesh.size[2] = sz;
    mesh.centre[0] = x;
    mesh.centre[1] = y;
    mesh.centre[2] = z;
    mesh.color[0] = color.r;
    mesh.color[1] = color.g;
    mesh.color[2] = color.b;
    mesh.colors = true;
    mesh.uvs2 = false;  // coloured, not textured
    source.meshes.push_back(mesh);
    // The mesh is remembered by index, which stays valid as the vector grows.
    roles.push_back({source.meshes.size() - 1, role, {0, 0, 0}, false});
    ModelSourceMesh& added = source.meshes.back();
    int r = roleIndex(role);
    if (pivotSet[r])
        for (int i = 0; i < 3; ++i)
            added.pivot[i] = pivots[r][i];
    return added;
}

ModelSourceMesh& ModelBuilder::box(const std::string& name, float sx, float sy, float sz, float x, float y, float z,
                                   Rgb color, Role role)
{
    return part(name, "box", sx, sy, sz, x, y, z, color, role);
}

void ModelBuilder::pivot(float x, float y, float z)
{
    ModelSourceMesh& mesh = source.meshes.back();
    mesh.pivot[0] = x;
    mesh.pivot[1] = y;
    mesh.pivot[2] = z;
}

void ModelBuilder::tilt(float rx, float ry, float rz)
{
    // A fixed tilt turns the part about its own centre.
    ModelSourceMesh& mesh = source.meshes.back();
    // This replaces any pivot inherited from the role or set earlier.
    for (int i = 0; i < 3; ++i)
        mesh.pivot[i] = mesh.centre[i];
    PartRole& last = roles.back();
    last.tilt[0] = rx;
    last.tilt[1] = ry;
    last.tilt[2] = rz;
    last.tilted = true;
}

void ModelBuilder::alpha(float a)
{
    ModelSourceMesh& mesh = source.meshes.back();
    mesh.color[3] = a;
    mesh.material = 1;
}

void ModelBuilder::point(const std::string& name, float x, float y, float z, Role role)
{
    points.push_back({name, {x, y, z}, role});
}

// Parts copy this pivot when they are added, so earlier ones are unaffected. Points read it in
// finish.
void ModelBuilder::rolePivot(Role role, float x, float y, float z)
{
    int r = roleIndex(role);
    pivots[r][0] = x;
    pivots[r][1] = y;
    pivots[r][2] = z;
    pivotSet[r] = true;
}

// Replaces the whole list. A clip's position in it fixes its frame range.
void ModelBuilder::clips(const std::vector<std::string>& names) { clipNames = names; }

ModelSource ModelBuilder::finish()
{
    ModelSource out = source;
    // The model's height scales the moves of a pose, which are fractions of it.
    float top = 1.0f;
    // Tilts are not counted. A highest part centred at 60 and 40 tall gives 80, so a crouch of
    // -0.15 lowers the body by 12 units. The height never falls below 1.
    for (const ModelSourceMesh& mesh : out.meshes)
        top = std::max(top, mesh.centre[1] + mesh.size[1] * 0.5f);

    std::vector<float> phases;  // phase of every stored frame within its clip
    std::vector<std::string> clipOf;
    out.storedFrames.clear();
    for (size_t c = 0; c < clipNames.size(); ++c) {
        // The second clip spans frames 12 to 23 and stores 12, 16, 20 and 23.
        int start = int(c) * clipLength;
        out.animations[clipNames[c]] = {start, start + clipLength - 1};
        for (int offset : storedOffsets) {
            out.storedFrames.push_back(start + offset);
            phases.push_back(float(offset) / float(clipLength - 1));
            clipOf.push_back(clipNames[c]);
        }
    }
    // Without clips one frame is still needed to hold the turn of a tilted part.
    if (out.storedFrames.empty()) {
        out.storedFrames = {0};
        phases = {0.0f};
        clipOf = {std::string()};
    }
    size_t stored = out.storedFrames.size();

    for (const PartRole& r : roles) {
        ModelSourceMesh& mesh = out.meshes[r.mesh];
        bool moves = r.role != Role::None && !clipNames.empty();
        if (!moves && !r.tilted)
            continue;
        // Three floats per stored frame, with frame k starting at k * 3. A part that is only
        // tilted repeats its tilt and gets no motion.
        mesh.turn.assign(stored * 3, 0.0f);
        if (moves)
            mesh.motion.assign(stored * 3, 0.0f);
        for (size_t k = 0; k < stored; ++k) {
            float turn[3] = {r.tilt[0], r.tilt[1], r.tilt[2]};
            float move[3] = {0, 0, 0};
            if (moves) {
                fullPose(clipOf[k], r.role, phases[k], turn, move);
                // A lifting door rises by its own height, not the model's: one 100 tall opens by
                // 90.
                float scale = r.role == Role::DoorLift ? mesh.size[1] : top;
                for (int i = 0; i < 3; ++i)
                    mesh.motion[k * 3 + size_t(i)] = move[i] * scale;
            }
            for (int i = 0; i < 3; ++i)
                mesh.turn[k * 3 + size_t(i)] = turn[i];
        }
    }
    for (const Point& p : points) {
        ModelSourceDummy dummy;
        dummy.name = p.name;
        bool moves = p.role != Role::None && !clipNames.empty();
        // A still point needs one record; a moving one needs one per stored frame.
        for (size_t k = 0; k < (moves ? stored : 1); ++k) {
            float turn[3] = {0, 0, 0}, move[3] = {0, 0, 0};
            float at[3] = {p.position[0], p.position[1], p.position[2]};
            if (moves) {
                fullPose(clipOf[k], p.role, phases[k], turn, move);
                // The turn comes before the move because the pivot is given in the rest pose.
                turnPoint(turn, pivots[roleIndex(p.role)], at);
                for (int i = 0; i < 3; ++i)
                    at[i] += move[i] * top;
            }
            // Each record is six floats, position then turn.
            dummy.records.insert(dummy.records.end(), {at[0], at[1], at[2], turn[0], turn[1], turn[2]});
        }
        out.dummies.push_back(dummy);
    }
    return out;
}
