/*
 * Builds the game's models in code, out of boxes, cylinders, cones and spheres. A table maps each
 * bare model name to a function that fills a ModelBuilder; many of these call shared helpers for
 * bodies, guns, helmets and turrets and then add their own details. A caller takes file names from
 * contentModelFiles and hands one to buildContentModel, which looks up the function, runs it on a
 * new builder and returns the finished source. Sizes are full extents and positions are centres,
 * with y up and the front towards -z. Calls that name no part, such as tilt and alpha, depend on
 * their place in the sequence.
 */
#include "tools/modelgen/ContentModels.h"

#include <cmath>
#include <functional>
#include <map>

#include "tools/modelgen/ModelBuilder.h"

namespace {

using Build = std::function<void(ModelBuilder&)>;

// The palette: families share colours so a player learns them.
const Rgb gunmetal{0.32f, 0.34f, 0.37f};
const Rgb steel{0.62f, 0.64f, 0.68f};
const Rgb dark{0.12f, 0.12f, 0.14f};
const Rgb black{0.05f, 0.05f, 0.06f};
const Rgb white{0.92f, 0.92f, 0.9f};
const Rgb gold{0.95f, 0.75f, 0.2f};
const Rgb wood{0.55f, 0.36f, 0.18f};
const Rgb leaf{0.22f, 0.55f, 0.2f};
const Rgb red{0.85f, 0.15f, 0.12f};
const Rgb orange{0.95f, 0.5f, 0.1f};
const Rgb yellow{0.98f, 0.88f, 0.2f};
const Rgb cyan{0.3f, 0.85f, 0.95f};
const Rgb blue{0.2f, 0.4f, 0.9f};
const Rgb purple{0.55f, 0.25f, 0.75f};
const Rgb green{0.3f, 0.8f, 0.3f};
const Rgb creepSkin{0.45f, 0.7f, 0.25f};
const Rgb goblinSkin{0.55f, 0.6f, 0.35f};
const Rgb humanSkin{0.93f, 0.76f, 0.62f};
const Rgb cloth{0.45f, 0.3f, 0.18f};

// The clips every non-player character's body answers to.
const std::vector<std::string> npcClips = {"idle",      "walk",       "attack",      "attack2",     "climb",
                                           "climbidle", "climbattack", "climbtowalk", "walktoclimb", "jump",
                                           "jumpidle",  "land",       "ranged_walk", "ranged_idle", "walkwithshield",
                                           "shoot"};

// The defaults give a person 40 units tall, so a caller sets just what differs: the soldier
// changes two colours and nothing else. The colour defaults read palette constants, which
// therefore have to be defined above this struct.
struct Figure {
    float height = 40.0f;
    Rgb skin = humanSkin;
    Rgb shirt = blue;
    Rgb pants = dark;
    // Multiplies the width of the body box and the sideways distance of arms and legs from the
    // middle. Limb thickness, depth and head size depend on the height alone.
    float width = 1.0f;     // shoulders and hips
    // Scales the head's edge, which is 0.22 of the height at 1.0. The neck stays where it is, so a
    // larger head grows upwards and outwards from it.
    float headSize = 1.0f;
    bool roundHead = false;
    // Leaving out the head or the arms drops their shapes only. figure still sets their pivots and
    // attachment points, so other items keep a place to attach.
    bool withHead = true;
    bool withArms = true;
};

// Legs, body, arms and head with the points worn and held items attach to.
void figure(ModelBuilder& b, const Figure& f)
{
    float h = f.height, w = f.width;
    // Joint heights are fixed shares of the total height. At 40 units the hip is at 16.8, the
    // shoulder at 30.4 and the neck at 32.
    float hip = 0.42f * h, shoulder = 0.76f * h, neck = 0.8f * h;
    // Each pivot lies at the joint where its limb meets the body, at the same sideways offset as
    // the limb's box below. Change one without the other and the limb turns about a spot beside
    // itself.
    b.rolePivot(Role::LegLeft, -0.09f * h * w, hip, 0);
    b.rolePivot(Role::LegRight, 0.09f * h * w, hip, 0);
    b.rolePivot(Role::ArmLeft, -0.25f * h * w, shoulder, 0);
    b.rolePivot(Role::ArmRight, 0.25f * h * w, shoulder, 0);
    b.rolePivot(Role::Head, 0, neck, 0);
    // The leg's height equals the hip height and its centre is half of that, so the feet stand
    // exactly on y = 0.
    b.box("leg_l", 0.14f * h, hip, 0.15f * h, -0.09f * h * w, hip * 0.5f, 0, f.pants, Role::LegLeft);
    b.box("leg_r", 0.14f * h, hip, 0.15f * h, 0.09f * h * w, hip * 0.5f, 0, f.pants, Role::LegRight);
    // Centred at 0.61 of the height and 0.38 tall, the body runs from 0.42 to 0.8, which are the
    // hip and the neck. Moving either joint means working out both numbers again.
    b.box("body", 0.38f * h * w, 0.38f * h, 0.2f * h, 0, 0.61f * h, 0, f.shirt, Role::Body);
    if (f.withArms) {
        // Arm centres are a quarter of the height from the middle, the body's side is at 0.19 and
        // the arm is 0.11 thick, so at width 1 a gap of 0.005 of the height is left between them.
        b.box("arm_l", 0.11f * h, 0.36f * h, 0.11f * h, -0.25f * h * w, shoulder - 0.17f * h, 0, f.shirt, Role::ArmLeft);
        b.box("arm_r", 0.11f * h, 0.36f * h, 0.11f * h, 0.25f * h * w, shoulder - 0.17f * h, 0, f.shirt, Role::ArmRight);
        b.box("hand_l", 0.1f * h, 0.08f * h, 0.1f * h, -0.25f * h * w, shoulder - 0.38f * h, 0, f.skin, Role::ArmLeft);
        b.box("hand_r", 0.1f * h, 0.08f * h, 0.1f * h, 0.25f * h * w, shoulder - 0.38f * h, 0, f.skin, Role::ArmRight);
    }
    if (f.withHead) {
        // The edge of the head, used for all three dimensions. At 40 units and head size 1 it is
        // 8.8, which puts the top of the head at 40.8, slightly over the nominal height.
        float s = 0.22f * h * f.headSize;
        b.part("head", f.roundHead ? "sphere" : "box", s, s, s, 0, neck + s * 0.5f, 0, f.skin, Role::Head);
        // The eyes are centred on the front face of the head, at half its edge towards -z, so half
        // their depth stands out and stays visible.
        b.box("eyes", s * 0.7f, s * 0.15f, s * 0.1f, 0, neck + s * 0.6f, -s * 0.5f, black, Role::Head);
    }
    // The point names are plain strings and have to match exactly wherever they are looked up. The
    // hovering bot and the dog set the same head, body, legs and hand names, so they offer the
    // same places as this body.
    b.point("head", 0, neck, 0);
    b.point("body", 0, 0.62f * h, 0.1f * h, Role::Body);
    b.point("legs", 0, hip, 0, Role::Body);
    // The hand points carry the arm roles, which makes a held item belong to the arm and not to
    // the body. They sit 0.02 of the height below the centre of the hand box.
    b.point("right hand", 0.25f * h * w, shoulder - 0.4f * h, -0.02f * h, Role::ArmRight);
    b.point("left hand", -0.25f * h * w, shoulder - 0.4f * h, -0.02f * h, Role::ArmLeft);
    b.point("r_shoulder", 0.2f * h * w, shoulder + 0.03f * h, 0, Role::Body);
    b.point("l_shoulder", -0.2f * h * w, shoulder + 0.03f * h, 0, Role::Body);
}

// Tall pointed ears: the goblins' mark.
void pointedEars(ModelBuilder& b, float h, Rgb skin)
{
    // The sum is simply the full height: neck plus 0.2. The ears are centred there, 0.14 of the
    // height to each side, so with head size 1 their inner edges just touch the sides of the head,
    // at 0.11.
    float y = 0.8f * h + 0.2f * h;
    b.part("ear_l", "cone", 0.06f * h, 0.16f * h, 0.06f * h, -0.14f * h, y, 0, skin, Role::Head);
    b.part("ear_r", "cone", 0.06f * h, 0.16f * h, 0.06f * h, 0.14f * h, y, 0, skin, Role::Head);
}

// The goblin kinds: short, stocky, grey-green, told apart by their clothes.
void goblinBody(ModelBuilder& b, Rgb shirt, Rgb pants)
{
    Figure f;
    // Fixed for the goblins that use this helper. It puts the neck at 24 and the face at z = -3.3,
    // and the gear modelled at goblin scale has its coordinates typed in to suit, so a new height
    // means moving that gear as well.
    f.height = 30;
    f.skin = goblinSkin;
    f.shirt = shirt;
    f.pants = pants;
    f.width = 1.2f;
    figure(b, f);
}

// The zizedir: green skin and tall pointed ears.
void zizedirBody(ModelBuilder& b, float height, Rgb shirt, Rgb pants, float width, float headSize)
{
    Figure f;
    f.height = height;
    f.skin = creepSkin;
    f.shirt = shirt;
    f.pants = pants;
    f.width = width;
    f.headSize = headSize;
    figure(b, f);
    // Called after figure has set up the body. The ears get the height but neither the width nor
    // the head size, so they do not move outwards for a bigger head; at size 1.2 they partly sink
    // into it.
    pointedEars(b, height, creepSkin);
}

// Returns the shared clip list followed by the extra names, and leaves the shared list unchanged.
// Names are not checked for repeats, so pass only those that npcClips lacks.
std::vector<std::string> npcClipsWith(std::vector<std::string> more)
{
    std::vector<std::string> clips = npcClips;
    clips.insert(clips.end(), more.begin(), more.end());
    return clips;
}

// A gun held at its grip, barrel along -z, its muzzle the "shoot" point.
void gun(ModelBuilder& b, float length, float thick, Rgb body, Rgb accent)
{
    b.box("grip", thick * 0.6f, thick * 1.4f, thick * 0.8f, 0, -thick * 0.6f, 0, dark);
    // The receiver reaches from slightly behind the grip to 0.425 of the length in front of it.
    // The barrel starts at 0.3, so the two overlap and no gap shows at any length.
    b.box("receiver", thick, thick, length * 0.45f, 0, 0, -length * 0.2f, body);
    // A cylinder's second size is its length and axis says which way that length lies, so the
    // barrel is given as thick, long, thick and then laid along z. It is centred at 0.6 of the
    // length and ends at 0.9, where the shoot point is set; for a length of 8 that is z = -7.2.
    b.part("barrel", "cylinder", thick * 0.45f, length * 0.6f, thick * 0.45f, 0, thick * 0.1f, -length * 0.6f, accent)
        .axis = 'z';
    b.point("shoot", 0, thick * 0.1f, -length * 0.9f);
}

void energyGun(ModelBuilder& b, float length, float thick, Rgb body, Rgb glow)
{
    b.box("grip", thick * 0.6f, thick * 1.4f, thick * 0.8f, 0, -thick * 0.6f, 0, dark);
    // The casing runs from the grip to 0.7 of the length, and the glowing ball is centred just
    // beyond it at 0.75. The shoot point lies a tenth of the length in front of the ball's centre:
    // for a length of 16 the ball is at -12 and the point at -13.6.
    b.part("casing", "cylinder", thick * 1.2f, length * 0.7f, thick * 1.2f, 0, 0, -length * 0.35f, body).axis = 'z';
    b.part("emitter", "sphere", thick * 0.9f, thick * 0.9f, thick * 0.9f, 0, 0, -length * 0.75f, glow);
    b.point("shoot", 0, 0, -length * 0.85f);
}

// A helmet that sits on a head whose neck is the origin.
void helmet(ModelBuilder& b, float size, Rgb color, bool withBand)
{
    // At size 10 the shell is 11.5 wide and spans y 3 to 12 above the neck. The band is given a
    // slightly larger factor, 1.2 against 1.15, or it would vanish inside the shell.
    b.part("shell", "sphere", size * 1.15f, size * 0.9f, size * 1.15f, 0, size * 0.75f, 0, color);
    if (withBand)
        b.part("headband", "cylinder", size * 1.2f, size * 0.18f, size * 1.2f, 0, size * 0.45f, 0, white);
}

void turretBase(ModelBuilder& b, Rgb accent, float height)
{
    // The three pieces add up to the height passed in: the plinth takes the lower 0.6 and the ring
    // the upper 0.4. For 24 they meet at 14.4 and the ring ends at 24. The trim is 2 wider than
    // the plinth so that it shows all round.
    b.box("plinth", 44, height * 0.6f, 44, 0, height * 0.3f, 0, gunmetal);
    b.box("trim", 46, 3, 46, 0, height * 0.6f, 0, accent);
    b.part("ring", "cylinder", 30, height * 0.4f, 30, 0, height * 0.8f, 0, steel);
}

// A turret gun: a housing on the pivot and barrels along -z.
void turretGun(ModelBuilder& b, Rgb housing, Rgb barrel, int barrels, float length, float thick)
{
    b.box("housing", 22, 14, 22, 0, 0, 0, housing);
    float spacing = thick * 1.5f;
    for (int i = 0; i < barrels; ++i) {
        // Spreads the barrels evenly about x = 0. With two barrels 3 thick the spacing is 4.5 and
        // they land at -2.25 and 2.25; a single barrel gets exactly 0.
        float x = (float(i) - float(barrels - 1) * 0.5f) * spacing;
        // The 11 is half the housing's depth of 22, so barrels begin at its front face and end at
        // -11 - length. Change the housing and this number has to follow, here and in the shoot
        // point below.
        b.part("barrel" + std::to_string(i + 1), "cylinder", thick, length, thick, x, 0, -11 - length * 0.5f, barrel)
            .axis = 'z';
    }
    // One point for the whole gun, on the centre line at the muzzles. With two barrels it lies
    // between them, so a gun that needs a point for each barrel adds its own.
    b.point("shoot", 0, 0, -11 - length);
}

// A rare mineral: a double-pointed crystal in the mineral's colour.
void crystal(ModelBuilder& b, Rgb color)
{
    b.part("crystal", "cone", 8, 14, 8, 0, 11, 0, color);
    // Turned over by the tilt, this cone forms the lower tip. It spans y -2 to 6 and the upper
    // cone 4 to 18, so their wide ends overlap and no seam is left open.
    b.part("crystal_base", "cone", 8, 8, 8, 0, 2, 0, color);
    b.tilt(180, 0, 0);
}

void spawnPad(ModelBuilder& b, Rgb accent)
{
    // The layers rest on one another: pad 0 to 4, glow 4 to 5, beacon 5 to 19. A thicker layer
    // means raising those above it.
    b.part("pad", "cylinder", 46, 4, 46, 0, 2, 0, gunmetal);
    b.part("glow", "cylinder", 34, 1, 34, 0, 4.5f, 0, accent);
    b.part("beacon", "cone", 10, 14, 10, 0, 12, 0, accent);
}

void bot(ModelBuilder& b, float h, Rgb shell, Rgb trim, bool legs)
{
    // These settings serve the legged form only. The hovering form below takes shell, trim and
    // steel directly and returns no use of the figure.
    Figure f;
    f.height = h;
    f.shirt = shell;
    f.pants = trim;
    f.skin = steel;
    f.roundHead = true;
    if (legs) {
        figure(b, f);
        return;
    }
    // A hovering bot: a round body over a thruster, arms as gun pods.
    float lift = 0.25f * h;
    // Only arms and head get pivots here. A hovering bot has no leg parts, so nothing in it
    // carries a leg role, though it still offers a "legs" point on the body.
    b.rolePivot(Role::ArmLeft, -0.32f * h, lift + 0.45f * h, 0);
    b.rolePivot(Role::ArmRight, 0.32f * h, lift + 0.45f * h, 0);
    b.rolePivot(Role::Head, 0, lift + 0.7f * h, 0);
    b.part("body", "sphere", 0.55f * h, 0.5f * h, 0.55f * h, 0, lift + 0.45f * h, 0, shell, Role::Body);
    b.part("thruster", "cone", 0.3f * h, 0.3f * h, 0.3f * h, 0, lift + 0.1f * h, 0, trim);
    b.tilt(180, 0, 0);
    b.box("arm_l", 0.12f * h, 0.3f * h, 0.12f * h, -0.32f * h, lift + 0.32f * h, 0, trim, Role::ArmLeft);
    b.box("arm_r", 0.12f * h, 0.3f * h, 0.12f * h, 0.32f * h, lift + 0.32f * h, 0, trim, Role::ArmRight);
    b.part("head", "sphere", 0.28f * h, 0.22f * h, 0.28f * h, 0, lift + 0.78f * h, 0, steel, Role::Head);
    b.box("visor", 0.2f * h, 0.06f * h, 0.05f * h, 0, lift + 0.79f * h, -0.13f * h, cyan, Role::Head);
    b.point("head", 0, lift + 0.7f * h, 0);
    b.point("body", 0, lift + 0.45f * h, 0.2f * h, Role::Body);
    b.point("legs", 0, lift + 0.2f * h, 0, Role::Body);
    // The hand points lie just under the arm boxes. For height 30 this is (9.6, 12, 0), and the
    // extra parts of several bots below repeat such values as plain numbers, so changing these
    // shares or a bot's height means updating them too.
    b.point("right hand", 0.32f * h, lift + 0.15f * h, 0, Role::ArmRight);
    b.point("left hand", -0.32f * h, lift + 0.15f * h, 0, Role::ArmLeft);
}

// Adds the number without padding. Where a name needs two digits, the zero belongs to the stem, as
// in "shoot0" with 3 giving "shoot03"; from 10 on, that would give three digits.
std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

// The table is made on the first call and kept for the rest of the run, so the returned reference
// stays valid. Its functions capture nothing and run only when a model is requested. Keys have no
// extension and are case-sensitive. A key entered twice raises no error: the map keeps just one of
// the two entries.
const std::map<std::string, Build>& builders()
{
    static const std::map<std::string, Build> table = {
        // The player's third-person body, head, hand, hats and worn gear.
        {"3rdperson_torso", [](ModelBuilder& b) {
             Figure f;
             // Head and arms are separate models here, so just legs and body are drawn. At the
             // default height the points still mark the neck at y = 32 and the right hand at (10,
             // 14.4, -0.8).
             f.withHead = false;
             f.withArms = false;
             f.shirt = {0.3f, 0.45f, 0.3f};
             f.pants = {0.3f, 0.28f, 0.22f};
             figure(b, f);
             b.clips({"idle", "walk", "walk_right", "crouching_walk", "crouching_walk_right", "idle_to_crouch",
                      "crouch_to_idle", "jump", "jumpidle", "land", "climb", "pistol"});
         }},
        {"3rdperson_head", [](ModelBuilder& b) {
             // The origin is the neck: the head rises from y = 0 to 9. The hat and helmet models
             // use the same origin, so all of them fit when placed at one point.
             b.box("head", 9, 9, 9, 0, 4.5f, 0, humanSkin);
             b.box("eyes", 6, 1.4f, 1, 0, 5.5f, -4.6f, black);
             b.box("hair", 9.4f, 3, 9.4f, 0, 8.5f, 0.3f, wood);
         }},
        {"3rdperson_arms", [](ModelBuilder& b) {
             // The origin lies level with the shoulders, midway between them, and the arms hang
             // from y = 0 down to -14. The hands overlap the arm ends by a quarter unit.
             b.rolePivot(Role::ArmLeft, -7, 0, 0);
             b.rolePivot(Role::ArmRight, 7, 0, 0);
             const Rgb sleeve{0.3f, 0.45f, 0.3f};
             b.box("arm_l", 4, 14, 4, -7, -7, 0, sleeve, Role::ArmLeft);
             b.box("arm_r", 4, 14, 4, 7, -7, 0, sleeve, Role::ArmRight);
             b.box("hand_l", 4.4f, 3.5f, 4.4f, -7, -15.5f, 0, humanSkin, Role::ArmLeft);
             b.box("hand_r", 4.4f, 3.5f, 4.4f, 7, -15.5f, 0, humanSkin, Role::ArmRight);
             b.point("right hand", 7, -16, 0, Role::ArmRight);
             b.point("left hand", -7, -16, 0, Role::ArmLeft);
             // Sits on the left forearm, 4 units above the hand point and 3 in front of it, and
             // carries the left arm's role so that it goes where the arm goes.
             b.point("shield", -7, -12, -3, Role::ArmLeft);
             b.clips({"rifle", "pistol", "sword", "hammer", "shield", "empty_idle", "climb", "rifle_shoot",
                      "shotgun_shoot", "pistol_shoot", "hammer_attack", "sword_attack", "shield_attack"});
         }},
        {"3rdperson_hat", [](ModelBuilder& b) {
             b.part("brim", "cylinder", 14, 1, 14, 0, 7, 0, cloth);
             b.part("crown", "cylinder", 9.5f, 5, 9.5f, 0, 10, 0, cloth);
             b.part("headband", "cylinder", 10, 1.5f, 10, 0, 8.2f, 0, white);
         }},
        {"3rdperson_helmet", [](ModelBuilder& b) { helmet(b, 10, {0.35f, 0.42f, 0.3f}, true); }},
        {"human_equip_backpack", [](ModelBuilder& b) {
             b.box("pack", 12, 14, 6, 0, 0, 3, {0.5f, 0.42f, 0.3f});
             b.box("flap", 12.4f, 4, 6.4f, 0, 6, 3, cloth);
         }},
        {"human_equip_jetpack", [](ModelBuilder& b) {
             b.part("tank_l", "cylinder", 5, 14, 5, -3.5f, 0, 4, steel);
             b.part("tank_r", "cylinder", 5, 14, 5, 3.5f, 0, 4, steel);
             // Centred at y = -10 and 6 long, the cone begins at -7, exactly where the two tanks
             // end. The tilt below turns its point downwards.
             b.part("Box083", "cone", 4, 6, 4, 0, -10, 4, orange).axis = 'y';
             b.tilt(180, 0, 0);
         }},
        {"human_equip_jumppack", [](ModelBuilder& b) {
             b.box("pack", 11, 10, 5, 0, 0, 3, red);
             b.part("nozzle_l", "cone", 3, 4, 3, -3, -7, 3, dark);
             // tilt names no part, so it is called once after each nozzle. Adding both nozzles
             // first and then tilting would not give each its own turn.
             b.tilt(180, 0, 0);
             b.part("nozzle_r", "cone", 3, 4, 3, 3, -7, 3, dark);
             b.tilt(180, 0, 0);
         }},
        {"human_equip_l_shoulder_mount", [](ModelBuilder& b) {
             b.box("plate", 6, 2, 6, 0, 1, 0, gunmetal);
             b.part("post", "cylinder", 2, 4, 2, 0, 4, 0, steel);
             // The swivel point is the top of the post: the plate is 2 thick and the post 4 tall,
             // which makes 6. The other shoulder's mount has the same measurements.
             b.point("swivel", 0, 6, 0);
         }},
        {"human_equip_r_shoulder_mount", [](ModelBuilder& b) {
             b.box("plate", 6, 2, 6, 0, 1, 0, gunmetal);
             b.part("post", "cylinder", 2, 4, 2, 0, 4, 0, steel);
             b.point("swivel", 0, 6, 0);
         }},
        {"human_equip_zipline_hook", [](ModelBuilder& b) {
             b.part("shaft", "cylinder", 1.2f, 8, 1.2f, 0, 4, 0, steel);
             b.part("hook", "cone", 4, 3, 4, 0, 9, 0, gunmetal);
         }},
        {"human_equip_bodyarmor", [](ModelBuilder& b) { b.box("vest", 17, 16, 10, 0, 0, 0, {0.3f, 0.35f, 0.3f}); }},
        {"human_equip_headlight", [](ModelBuilder& b) {
             b.part("lamp", "cylinder", 3, 3, 3, 0, 7, -5, steel).axis = 'z';
             b.part("lens", "sphere", 2.4f, 2.4f, 1, 0, 7, -6.6f, yellow);
         }},
        {"human_equip_riotshield", [](ModelBuilder& b) {
             b.box("shield", 14, 22, 1.5f, 0, 0, -3, steel);
             // Slightly thicker than the shield at the same depth, 1.7 against 1.5, so it stands
             // out by 0.1 on both faces. With equal thickness the faces would lie in one plane and
             // flicker when drawn.
             b.box("window", 8, 3, 1.7f, 0, 6, -3, cyan);
             b.alpha(0.6f);
         }},
        {"human_equip_sword", [](ModelBuilder& b) {
             b.box("hilt", 1.5f, 4, 1.5f, 0, 0, 0, wood);
             b.box("guard", 6, 1, 1.5f, 0, 2.5f, 0, gold);
             b.box("blade", 1.6f, 18, 0.6f, 0, 12, 0, cyan);
         }},
        {"human_equip_hammer", [](ModelBuilder& b) {
             b.part("handle", "cylinder", 1.4f, 16, 1.4f, 0, 6, 0, wood);
             b.box("head", 9, 5, 5, 0, 15, 0, steel);
         }},
        {"human_equip_spotter", [](ModelBuilder& b) {
             b.part("tube_l", "cylinder", 2.5f, 6, 2.5f, -1.5f, 1, -3, dark).axis = 'z';
             b.part("tube_r", "cylinder", 2.5f, 6, 2.5f, 1.5f, 1, -3, dark).axis = 'z';
             b.point("shoot", 0, 1, -6);
         }},
        {"human_equip_pistol", [](ModelBuilder& b) { gun(b, 8, 2.2f, gunmetal, dark); }},
        {"human_equip_plasmapistol", [](ModelBuilder& b) { energyGun(b, 8, 2.4f, white, blue); }},
        {"human_equip_shotgun", [](ModelBuilder& b) { gun(b, 18, 2.6f, wood, gunmetal); }},
        {"human_equip_mg", [](ModelBuilder& b) { gun(b, 16, 2.8f, gunmetal, dark); }},
        {"human_equip_sniper", [](ModelBuilder& b) {
             gun(b, 26, 2.4f, {0.25f, 0.3f, 0.22f}, dark);
             b.part("scope", "cylinder", 1.8f, 7, 1.8f, 0, 2.6f, -5, black).axis = 'z';
         }},
        {"human_equip_plasmarifle", [](ModelBuilder& b) { energyGun(b, 18, 3, white, blue); }},
        {"human_equip_rocketlauncher", [](ModelBuilder& b) {
             b.box("grip", 1.6f, 3.5f, 2, 0, -2.5f, 0, dark);
             b.part("tube", "cylinder", 5, 24, 5, 0, 1.5f, -6, {0.35f, 0.4f, 0.25f}).axis = 'z';
             // The tube is 24 long and centred at z = -6, so its front end is at -18. The point
             // does not follow by itself when the tube is moved or resized.
             b.point("shoot", 0, 1.5f, -18);
         }},
        {"human_equip_freezegun", [](ModelBuilder& b) { energyGun(b, 16, 3, steel, cyan); }},
        {"human_equip_minigun", [](ModelBuilder& b) {
             b.box("grip", 1.6f, 3.5f, 2, 0, -2.5f, 0, dark);
             for (int i = 0; i < 6; ++i) {
                 // A full turn in radians split into six, placing the barrels on a circle of
                 // radius 2 about y = 1.5. The first lies at x = 2 and the fourth, half a turn on,
                 // at x = -2.
                 float a = 6.28318531f * float(i) / 6.0f;
                 b.part(numbered("barrel", i + 1), "cylinder", 1.2f, 18, 1.2f, 2 * std::cos(a), 1.5f + 2 * std::sin(a), -9,
                        gunmetal)
                     .axis = 'z';
             }
             b.point("shoot", 0, 1.5f, -18);
         }},
        {"human_equip_heavyplasma", [](ModelBuilder& b) { energyGun(b, 22, 4.5f, gunmetal, purple); }},
        {"human_equip_multirocket", [](ModelBuilder& b) {
             b.box("grip", 1.6f, 3.5f, 2, 0, -2.5f, 0, dark);
             b.box("pod", 8, 8, 14, 0, 2, -6, red);
             b.point("shoot", 0, 2, -13);
         }},
        {"human_equip_heavymg", [](ModelBuilder& b) { gun(b, 22, 4, dark, gunmetal); }},
        {"human_equip_antigravgun", [](ModelBuilder& b) { energyGun(b, 14, 3.5f, purple, white); }},
        {"human_equip_shrinkgun", [](ModelBuilder& b) {
             energyGun(b, 12, 3, yellow, green);
             b.part("dish", "cone", 5, 3, 5, 0, 0, -10, yellow).axis = 'z';
         }},
        {"human_equip_grenade_launcher", [](ModelBuilder& b) {
             gun(b, 14, 3, {0.35f, 0.4f, 0.25f}, dark);
             b.part("drum", "cylinder", 5, 4, 5, 0, 0, -4, gunmetal).axis = 'z';
         }},
        {"human_equip_flamer", [](ModelBuilder& b) {
             gun(b, 16, 2.6f, red, gunmetal);
             b.part("tank", "cylinder", 3.5f, 8, 3.5f, 0, -3.5f, -4, orange).axis = 'z';
         }},
        {"human_equip_devestator", [](ModelBuilder& b) {
             energyGun(b, 20, 4, black, {0.9f, 0.2f, 0.6f});
             b.part("coil", "cylinder", 5.5f, 3, 5.5f, 0, 0, -10, gold).axis = 'z';
         }},
        {"gun_drone", [](ModelBuilder& b) {
             b.part("body", "sphere", 10, 6, 10, 0, 0, 0, gunmetal);
             // The spin role sets the rotor apart from the body and the barrel, which carry no
             // role and stay still relative to each other.
             b.part("rotor", "cylinder", 16, 0.6f, 3, 0, 4, 0, dark, Role::Spin);
             b.part("barrel", "cylinder", 1.6f, 8, 1.6f, 0, -2, -6, dark).axis = 'z';
             b.point("shoot", 0, -2, -10);
             b.clips({"idle"});
         }},

        // Enemies: green goblins with pointed ears, the stocky goblin kinds, a beast and two heroes.
        {"zizedir_creep", [](ModelBuilder& b) {
             zizedirBody(b, 34, cloth, {0.35f, 0.25f, 0.15f}, 1.0f, 1.2f);
             b.clips(npcClips);
         }},
        {"zizedir_beast", [](ModelBuilder& b) {
             Figure f;
             f.height = 64;
             f.skin = {0.45f, 0.25f, 0.2f};
             f.shirt = {0.4f, 0.22f, 0.18f};
             f.pants = {0.25f, 0.15f, 0.12f};
             f.width = 1.5f;
             f.headSize = 0.8f;
             figure(b, f);
             // The height is worked out from the figure: 64 * 0.8 is the neck, and 13 more puts
             // the horn's centre at 64.2. The head ends near 62.5, so the horns are rooted in it.
             // Both 64s must match the height set above.
             b.part("horn_l", "cone", 3, 10, 3, -5, 64 * 0.8f + 13, 0, white, Role::Head);
             b.part("horn_r", "cone", 3, 10, 3, 5, 64 * 0.8f + 13, 0, white, Role::Head);
             b.clips(npcClips);
         }},
        {"zizedir_hero_general", [](ModelBuilder& b) {
             zizedirBody(b, 42, purple, dark, 1.0f, 1.1f);
             // The head, with its size of 1.1, ends at about 43.8 and the crown covers 42.6 to
             // 46.6, so it sits a little over the head. The head role keeps it in place when the
             // head turns.
             b.part("crown", "cylinder", 9, 4, 9, 0, 42 * 0.8f + 11, 0, gold, Role::Head);
             b.box("cape", 16, 20, 1.5f, 0, 24, 5, red, Role::Body);
             b.clips(npcClips);
         }},
        {"zizedir_hero_gunner", [](ModelBuilder& b) {
             zizedirBody(b, 42, {0.2f, 0.35f, 0.2f}, dark, 1.2f, 1.0f);
             // 12.6 is the arm's offset for this body: 0.25 * 42 * 1.2. The cannon is 20 long
             // about z = -6, which puts its muzzle at -16, and the shoot point shares the arm's
             // role so that it stays at the muzzle as the arm moves.
             b.part("cannon", "cylinder", 5, 20, 5, 12.6f, 17, -6, gunmetal, Role::ArmRight).axis = 'z';
             b.point("shoot", 12.6f, 17, -16, Role::ArmRight);
             b.clips(npcClipsWith({"shoot2"}));
         }},
        {"goblin", [](ModelBuilder& b) {
             goblinBody(b, {0.4f, 0.4f, 0.45f}, cloth);
             b.box("nose", 2.5f, 2.5f, 5, 0, 27, -5.5f, {0.6f, 0.5f, 0.3f}, Role::Head);
             b.clips(npcClips);
         }},
        {"goblin_pistol", [](ModelBuilder& b) {
             goblinBody(b, {0.2f, 0.3f, 0.5f}, dark);
             b.clips(npcClipsWith({"shoot2"}));
         }},
        {"goblin_rocket", [](ModelBuilder& b) {
             goblinBody(b, {0.5f, 0.3f, 0.2f}, dark);
             // Given the body's role, the launcher rests on the shoulder and does not swing with
             // the arm. It reaches from z = 9 at the back to -13 in front, where the shoot point
             // is.
             b.part("launcher", "cylinder", 5, 22, 5, 7, 25, -2, {0.35f, 0.4f, 0.25f}, Role::Body).axis = 'z';
             b.point("shoot", 7, 25, -13, Role::Body);
             b.clips(npcClips);
         }},
        {"goblin_shadow", [](ModelBuilder& b) {
             Figure f;
             f.height = 32;
             f.skin = {0.15f, 0.1f, 0.2f};
             f.shirt = black;
             f.pants = black;
             figure(b, f);
             // Reaches forward to z = -4.5, ahead of the black eyes that figure has already set,
             // whose front is near -3.9. Further back, it would be hidden inside the head.
             b.box("glow_eyes", 5, 1.2f, 1, 0, 29, -4, {0.9f, 0.1f, 0.9f}, Role::Head);
             b.clips(npcClips);
         }},
        {"soldier", [](ModelBuilder& b) {
             Figure f;
             f.shirt = {0.3f, 0.38f, 0.5f};
             f.pants = {0.2f, 0.24f, 0.3f};
             figure(b, f);
             // The head of this 40 unit figure ends at 40.8 and is 8.8 wide. The helmet is wider
             // and starts at 37.5, so it covers the top and leaves the eyes free.
             b.part("helmet", "sphere", 10.5f, 7, 10.5f, 0, 41, 0, {0.3f, 0.38f, 0.3f}, Role::Head);
             b.clips(npcClips);
         }},

        // Enemy add-ons and gear (zizedir_* at the goblin's scale).
        {"goblin_special_addons", [](ModelBuilder& b) {
             // A set of alternatives in one model. Some fill the same place, such as the pistol
             // and the plasma pistol at (7.5, 12, -4) or the two masks, so the part name is what
             // tells them apart and must stay unique.
             b.box("shoulder_r", 6, 3, 6, 8, 23, 0, steel);
             b.box("shoulder_l", 6, 3, 6, -8, 23, 0, steel);
             b.box("cyborg eye", 2.5f, 2.5f, 1, 2, 28, -3.8f, red);
             b.box("doctor mask", 6, 3, 1, 0, 26, -3.8f, white);
             b.box("lab coat", 13, 14, 8, 0, 15, 0, white);
             b.box("pistol", 2, 2.5f, 6, 7.5f, 12, -4, gunmetal);
             b.box("bone saw", 1, 4, 8, -7.5f, 12, -4, steel);
             b.part("syringe", "cylinder", 1.5f, 6, 1.5f, -6, 18, 4, cyan);
             b.part("standard", "cylinder", 1, 30, 1, 0, 30, 5, wood);
             b.box("doctor banner", 8, 10, 0.5f, 4, 40, 5, green);
             b.box("tech mask", 6, 4, 1, 0, 27, -3.8f, cyan);
             b.box("techpriest pack", 10, 12, 5, 0, 18, 5, {0.6f, 0.1f, 0.1f});
             b.box("breastplate", 12, 8, 7, 0, 19, -1, gold);
             b.part("plasma pistol", "cylinder", 2.5f, 7, 2.5f, 7.5f, 12, -4, blue).axis = 'z';
             // Each weapon has a shoot point of its own, half a unit in front of its muzzle: the
             // pistol ends at -7 and the plasma pistol at -7.5.
             b.point("pistol shoot", 7.5f, 12, -7.5f);
             b.point("plasma pistol shoot", 7.5f, 12, -8);
         }},
        {"goblin_shadow_addons", [](ModelBuilder& b) {
             b.box("big sword", 2, 26, 1, 9, 16, -6, {0.6f, 0.1f, 0.7f});
             b.part("standard", "cylinder", 1, 30, 1, 0, 30, 5, dark);
             b.box("big sword2", 2, 26, 1, -9, 16, -6, {0.6f, 0.1f, 0.7f});
             b.box("shadow banner", 8, 10, 0.5f, 4, 40, 5, purple);
         }},
        {"zizedir_elf_hat", [](ModelBuilder& b) {
             b.part("hat", "cone", 9, 12, 9, 0, 14, 0, red);
             b.part("bobble", "sphere", 2.5f, 2.5f, 2.5f, 0, 20.5f, 0, white);
         }},
        {"zizedir_equip_helmet", [](ModelBuilder& b) { helmet(b, 9, steel, false); }},
        {"zizedir_equip_army_helmet", [](ModelBuilder& b) { helmet(b, 9, {0.3f, 0.38f, 0.25f}, false); }},
        {"zizedir_equip_armor", [](ModelBuilder& b) { b.box("plate", 14, 13, 9, 0, 0, -1, steel); }},
        {"zizedir_equip_shoulders", [](ModelBuilder& b) {
             b.part("pad_l", "sphere", 6, 4, 6, -8, -2, 0, steel);
             b.part("pad_r", "sphere", 6, 4, 6, 8, -2, 0, steel);
         }},
        {"zizedir_equip_backpack", [](ModelBuilder& b) { b.box("pack", 10, 10, 5, 0, -8, 6, cloth); }},
        {"zizedir_equip_jetpack", [](ModelBuilder& b) {
             // Centred at (0, -8, 6), like the plain backpack, the laser pack and the kamikaze
             // barrel, so these are interchangeable on the back. Move one and the others should
             // move with it.
             b.part("tank", "cylinder", 5, 11, 5, 0, -8, 6, orange);
             b.part("flame", "cone", 4, 5, 4, 0, -16, 6, yellow);
             b.tilt(180, 0, 0);
         }},
        {"zizedir_equip_laserpack", [](ModelBuilder& b) {
             b.box("pack", 10, 10, 5, 0, -8, 6, gunmetal);
             b.part("cell", "cylinder", 3, 8, 3, 0, -8, 9, cyan);
         }},
        {"zizedir_equip_kamikaze", [](ModelBuilder& b) {
             b.part("barrel", "cylinder", 9, 12, 9, 0, -8, 6, red);
             b.part("fuse", "cylinder", 0.8f, 4, 0.8f, 0, 0, 6, yellow);
         }},
        {"zizedir_equip_bannerpole", [](ModelBuilder& b) {
             b.part("pole", "cylinder", 1, 30, 1, 0, 6, 6, wood);
             // 9 wide and centred at x = 4.5, the banner has its edge on the middle of the pole
             // and flies to one side. The three bannerpole models share these measurements and
             // differ in the banner's colour.
             b.box("banner", 9, 11, 0.5f, 4.5f, 15, 6, red);
         }},
        {"zizedir_equip_bannerpole_ranged", [](ModelBuilder& b) {
             b.part("pole", "cylinder", 1, 30, 1, 0, 6, 6, wood);
             b.box("banner", 9, 11, 0.5f, 4.5f, 15, 6, blue);
         }},
        {"zizedir_equip_banner_decoy", [](ModelBuilder& b) {
             b.part("pole", "cylinder", 1, 30, 1, 0, 6, 6, wood);
             b.box("banner", 9, 11, 0.5f, 4.5f, 15, 6, white);
         }},
        {"zizedir_equip_sword", [](ModelBuilder& b) {
             b.box("hilt", 1.2f, 3, 1.2f, 0, 0, 0, wood);
             b.box("blade", 1.4f, 12, 0.5f, 0, 7.5f, 0, steel);
         }},
        {"zizedir_equip_axe", [](ModelBuilder& b) {
             b.part("handle", "cylinder", 1.2f, 13, 1.2f, 0, 5, 0, wood);
             b.box("blade", 0.8f, 5, 6, 0, 10, -3, steel);
         }},
        {"zizedir_equip_hammer", [](ModelBuilder& b) {
             b.part("handle", "cylinder", 1.2f, 13, 1.2f, 0, 5, 0, wood);
             b.box("head", 7, 4, 4, 0, 12, 0, gunmetal);
         }},
        {"zizedir_equip_mace", [](ModelBuilder& b) {
             b.part("handle", "cylinder", 1.2f, 12, 1.2f, 0, 5, 0, wood);
             b.part("head", "sphere", 5, 5, 5, 0, 12, 0, gunmetal);
         }},
        {"zizedir_equip_smallshield", [](ModelBuilder& b) {
             b.part("shield", "cylinder", 10, 1, 10, 0, 0, -2, wood).axis = 'z';
             b.part("boss", "sphere", 3, 3, 1.5f, 0, 0, -2.8f, steel);
         }},
        {"zizedir_equip_shield", [](ModelBuilder& b) {
             b.box("shield", 12, 18, 1.2f, 0, 2, -3, steel);
             b.box("stripe", 2, 18.2f, 1.4f, 0, 2, -3, red);
         }},
        {"zizedir_equip_decoy_shield", [](ModelBuilder& b) {
             b.box("shield", 16, 24, 1.5f, 0, 4, -3, gold);
             b.box("emblem", 6, 6, 1.7f, 0, 6, -3, red);
         }},
        {"zizedir_equip_mg", [](ModelBuilder& b) { gun(b, 12, 2.2f, gunmetal, dark); }},
        {"zizedir_equip_laser", [](ModelBuilder& b) { energyGun(b, 16, 2.6f, dark, red); }},
        {"zizedir_equip_sergeant_rifle", [](ModelBuilder& b) { gun(b, 16, 2.6f, gold, dark); }},

        // Bots: hovering robots told apart by colour and what they carry.
        {"starter_bot", [](ModelBuilder& b) {
             bot(b, 30, blue, gunmetal, false);
             // The x and y are those of the right hand point for a hovering bot of height 30: 0.32
             // * 30 and 0.4 * 30.
             b.point("shoot", 9.6f, 12, -6);
             b.clips(npcClips);
         }},
        {"constructor_bot", [](ModelBuilder& b) {
             bot(b, 36, yellow, dark, true);
             b.box("wrench", 2, 2, 8, 9, 10, -4, steel, Role::ArmRight);
             b.clips(npcClipsWith({"tinker", "walltinker"}));
         }},
        {"attacker_bot", [](ModelBuilder& b) {
             bot(b, 32, red, dark, false);
             b.point("shoot01", -10.2f, 12, -6);
             b.point("shoot02", 10.2f, 12, -6);
             for (int n = 1; n <= 6; ++n) {
                 // Tubes 1 to 3 go on the left and 4 to 6 on the right, each side stacked upwards
                 // in steps of 2.5 from y = 26. Number 5 gives x = 6 and, from (5 - 1) % 3 = 1, y
                 // = 28.5.
                 float x = (n <= 3 ? -1.0f : 1.0f) * 6.0f;
                 float y = 26.0f + float((n - 1) % 3) * 2.5f;
                 b.part(numbered("missile_tube", n), "cylinder", 2, 5, 2, x, y, 4, steel).axis = 'z';
                 // A tube 5 long centred at z = 4 has its front end at 1.5, and the point is
                 // placed there.
                 b.point(numbered("missle0", n), x, y, 1.5f);
             }
             b.clips(npcClips);
         }},
        {"future_bot", [](ModelBuilder& b) {
             bot(b, 32, white, cyan, false);
             b.part("halo", "cylinder", 30, 1.5f, 30, 0, 22, 0, cyan);
             for (int n = 1; n <= 6; ++n) {
                 // Counts from 1, so the first node is 60 degrees round, at x = 7.5 and z = 13,
                 // and the sixth closes the circle at x = 15. The radius of 15 is half the halo's
                 // width, which puts the nodes on its rim.
                 float a = 6.28318531f * float(n) / 6.0f;
                 b.part(numbered("node", n), "sphere", 3, 3, 3, 15 * std::cos(a), 22, 15 * std::sin(a), blue);
                 b.point(numbered("shoot0", n), 15 * std::cos(a), 22, 15 * std::sin(a));
             }
             b.clips(npcClips);
         }},
        {"support_bot", [](ModelBuilder& b) {
             bot(b, 30, green, white, false);
             b.part("antenna_l", "cylinder", 1, 10, 1, -5, 34, 0, steel);
             b.part("antenna_r", "cylinder", 1, 10, 1, 5, 34, 0, steel);
             b.part("node_l", "sphere", 3, 3, 3, -5, 40, 0, cyan);
             b.part("node_r", "sphere", 3, 3, 3, 5, 40, 0, cyan);
             b.point("node01", -5, 40, 0);
             b.point("node02", 5, 40, 0);
             b.clips(npcClips);
         }},
        {"bruiser_bot", [](ModelBuilder& b) {
             bot(b, 40, gunmetal, orange, false);
             // 12.8 is 0.32 * 40, the arm offset at this bot's height. The arm role makes the fist
             // swing with the arm above it.
             b.part("fist_l", "sphere", 9, 9, 9, -12.8f, 12, 0, orange, Role::ArmLeft);
             b.part("fist_r", "sphere", 9, 9, 9, 12.8f, 12, 0, orange, Role::ArmRight);
             b.clips(npcClips);
         }},
        {"dog_bot", [](ModelBuilder& b) {
             // Four legs: the front pair answers to the arm poses, the back pair to the leg poses.
             const Rgb coat{0.85f, 0.55f, 0.2f};
             // All four legs are 12 tall and stand on the ground, so the pivots at y = 12 are at
             // their upper ends, each directly above its leg.
             b.rolePivot(Role::ArmLeft, -5, 12, -8);
             b.rolePivot(Role::ArmRight, 5, 12, -8);
             b.rolePivot(Role::LegLeft, -5, 12, 8);
             b.rolePivot(Role::LegRight, 5, 12, 8);
             b.rolePivot(Role::Head, 0, 16, -11);
             b.rolePivot(Role::Tail, 0, 16, 11);
             b.box("body", 14, 9, 24, 0, 15, 0, coat, Role::Body);
             b.box("leg_fl", 4, 12, 4, -5, 6, -8, gunmetal, Role::ArmLeft);
             b.box("leg_fr", 4, 12, 4, 5, 6, -8, gunmetal, Role::ArmRight);
             b.box("leg_bl", 4, 12, 4, -5, 6, 8, gunmetal, Role::LegLeft);
             b.box("leg_br", 4, 12, 4, 5, 6, 8, gunmetal, Role::LegRight);
             b.box("head", 9, 8, 10, 0, 21, -14, coat, Role::Head);
             b.box("snout", 5, 4, 4, 0, 19, -20, dark, Role::Head);
             b.part("tail", "cone", 2, 8, 2, 0, 19, 14, coat, Role::Tail);
             b.point("head", 0, 21, -14);
             b.point("body", 0, 19, 0, Role::Body);
             b.point("legs", 0, 12, 0, Role::Body);
             // The right hand is the mouth: the point is at the front of the snout, z = -22, and
             // has the head's role, so whatever is held there moves with the head. The left hand
             // is the left front paw.
             b.point("right hand", 0, 19, -22, Role::Head);
             b.point("left hand", -5, 0, -8, Role::ArmLeft);
             b.clips(npcClipsWith({"dig"}));
         }},
        {"sniper_bot", [](ModelBuilder& b) {
             bot(b, 30, {0.25f, 0.35f, 0.22f}, dark, false);
             b.part("rifle", "cylinder", 2, 24, 2, 9.6f, 12, -10, black, Role::ArmRight).axis = 'z';
             // The rifle is 24 long about z = -10, so its muzzle is at -22. Rifle and point share
             // the arm's role, which keeps them together while the arm moves.
             b.point("shoot", 9.6f, 12, -22, Role::ArmRight);
             b.clips(npcClips);
         }},
        {"light_bot", [](ModelBuilder& b) {
             bot(b, 24, yellow, white, false);
             b.part("lamp", "sphere", 7, 7, 7, 0, 28, 0, {1.0f, 1.0f, 0.6f});
             b.point("shoot", 0, 28, -4);
             b.clips(npcClips);
         }},
        {"rudolph_bot", [](ModelBuilder& b) {
             bot(b, 24, wood, {0.35f, 0.2f, 0.1f}, false);
             b.part("nose", "sphere", 3.5f, 3.5f, 3.5f, 0, 25, -4, red, Role::Head);
             b.part("antler_l", "cone", 1.5f, 9, 1.5f, -4, 33, 0, {0.8f, 0.7f, 0.5f}, Role::Head);
             b.part("antler_r", "cone", 1.5f, 9, 1.5f, 4, 33, 0, {0.8f, 0.7f, 0.5f}, Role::Head);
             b.point("shoot", 0, 25, -6);
             b.clips(npcClips);
         }},

        // Turret bases (a block each) and the guns that turn on them.
        {"turret_base", [](ModelBuilder& b) { turretBase(b, steel, 24); }},
        {"turret_base_flamer", [](ModelBuilder& b) { turretBase(b, orange, 24); }},
        {"turret_base_freeze", [](ModelBuilder& b) { turretBase(b, cyan, 24); }},
        {"turret_base_howitzer", [](ModelBuilder& b) { turretBase(b, {0.35f, 0.4f, 0.25f}, 20); }},
        {"turret_base_laser", [](ModelBuilder& b) { turretBase(b, red, 26); }},
        {"turret_base_missle", [](ModelBuilder& b) { turretBase(b, yellow, 18); }},
        {"turret_base_plasma", [](ModelBuilder& b) { turretBase(b, purple, 26); }},
        {"turret_base_plasma_light", [](ModelBuilder& b) { turretBase(b, blue, 24); }},
        {"turret_base_vortex", [](ModelBuilder& b) { turretBase(b, {0.4f, 0.1f, 0.5f}, 22); }},
        {"turret_MG", [](ModelBuilder& b) {
             turretGun(b, gunmetal, dark, 2, 24, 3);
             // These repeat what turretGun works out for two barrels 3 thick and 24 long: x = 2.25
             // to either side and z = -11 - 24. If the arguments above change, both points need
             // new values.
             b.point("shoot1", -2.25f, 0, -35);
             b.point("shoot2", 2.25f, 0, -35);
         }},
        {"turret_50cal", [](ModelBuilder& b) { turretGun(b, gunmetal, black, 1, 34, 5); }},
        {"turret_howitzer", [](ModelBuilder& b) {
             turretGun(b, {0.35f, 0.4f, 0.25f}, {0.3f, 0.33f, 0.22f}, 1, 26, 9);
             b.box("shield", 26, 12, 2, 0, 4, -12, {0.35f, 0.4f, 0.25f});
         }},
        {"turret_mortar", [](ModelBuilder& b) {
             // This weapon is built up from the ground at y = 0, unlike the guns made by
             // turretGun, whose origin is the middle of the housing. The electro, nerve gas,
             // orbital and zipline models also start at the ground.
             b.part("plate", "cylinder", 40, 6, 40, 0, 3, 0, gunmetal);
             b.part("tube", "cylinder", 10, 30, 10, 0, 20, -4, {0.35f, 0.4f, 0.25f});
             // Leans the tube forward. Half its length, 15, becomes about 14.1 up and 5.1 forward,
             // so the muzzle ends near y = 34.1, z = -9.1, and the shoot point is set just beyond.
             // Another angle needs another point.
             b.tilt(-20, 0, 0);
             b.point("shoot", 0, 34, -10);
         }},
        {"turret_MIRV", [](ModelBuilder& b) {
             b.box("launcher", 40, 20, 40, 0, 10, 0, gunmetal);
             // The remainder of i by 2 chooses the x side and the quotient the z side, which gives
             // the four corners: 0 is (-9, -9), 1 is (9, -9), 2 is (-9, 9) and 3 is (9, 9). The
             // cage posts and the armour rivets are placed in the same manner.
             for (int i = 0; i < 4; ++i)
                 b.part(numbered("cell", i + 1), "cone", 8, 12, 8, (i % 2 ? 9.0f : -9.0f), 26, (i / 2 ? 9.0f : -9.0f),
                        red);
             b.point("shoot", 0, 32, 0);
         }},
        {"turret_electro", [](ModelBuilder& b) {
             b.part("base", "cylinder", 36, 10, 36, 0, 5, 0, gunmetal);
             b.part("coil", "cylinder", 10, 24, 10, 0, 22, 0, gold);
             b.part("orb", "sphere", 18, 18, 18, 0, 42, 0, cyan);
             b.point("shoot", 0, 42, 0);
         }},
        {"turret_flamer", [](ModelBuilder& b) {
             turretGun(b, red, gunmetal, 1, 18, 6);
             // turretGun has already put the shoot point at the end of the barrel, z = -29. The
             // nozzle is fitted round that end and does not shift the point.
             b.part("nozzle", "cone", 10, 6, 10, 0, 0, -30, dark).axis = 'z';
             b.part("tank", "cylinder", 8, 18, 8, 0, 9, 4, orange).axis = 'x';
         }},
        {"turret_freeze", [](ModelBuilder& b) {
             turretGun(b, white, cyan, 1, 20, 6);
             b.part("dish", "cone", 16, 6, 16, 0, 0, -30, cyan).axis = 'z';
         }},
        {"turret_heavyplasma", [](ModelBuilder& b) {
             turretGun(b, gunmetal, purple, 2, 22, 7);
             b.part("core", "sphere", 16, 16, 16, 0, 8, 0, purple);
         }},
        {"turret_plasma", [](ModelBuilder& b) {
             turretGun(b, white, blue, 1, 20, 5);
             b.part("core", "sphere", 12, 12, 12, 0, 8, 0, blue);
         }},
        {"turret_laser", [](ModelBuilder& b) {
             turretGun(b, dark, steel, 1, 30, 3);
             // Centred on the shoot point: a barrel 30 long ends at -11 - 30 = -41.
             b.part("lens", "sphere", 6, 6, 6, 0, 0, -41, red);
         }},
        {"turret_nerve_gas", [](ModelBuilder& b) {
             b.part("base", "cylinder", 36, 8, 36, 0, 4, 0, gunmetal);
             // Stacked without gaps: the base ends at 8, the canisters at 32 and the vent at 40,
             // where the shoot point is set.
             b.part("canister_l", "cylinder", 10, 24, 10, -8, 20, 0, green);
             b.part("canister_r", "cylinder", 10, 24, 10, 8, 20, 0, green);
             b.part("vent", "cone", 8, 8, 8, 0, 36, 0, dark);
             b.point("shoot", 0, 40, 0);
         }},
        {"turret_obliterator", [](ModelBuilder& b) {
             turretGun(b, black, {0.8f, 0.1f, 0.1f}, 1, 44, 12);
             b.box("fins", 30, 4, 10, 0, 0, -20, red);
         }},
        {"turret_orbital", [](ModelBuilder& b) {
             b.part("base", "cylinder", 40, 10, 40, 0, 5, 0, gunmetal);
             b.part("mast", "cylinder", 6, 20, 6, 0, 20, 0, steel);
             b.part("dish", "cone", 34, 10, 34, 0, 34, 0, white);
             // A cone points up by default. Turning it over puts the wide end on top, so that it
             // opens towards the sky.
             b.tilt(180, 0, 0);
             b.point("shoot", 0, 40, 0);
         }},
        {"turret_vortex", [](ModelBuilder& b) {
             turretGun(b, purple, dark, 1, 14, 8);
             b.part("ring", "cylinder", 24, 3, 24, 0, 0, -28, {0.8f, 0.3f, 1.0f}).axis = 'z';
         }},
        {"turret_zipline", [](ModelBuilder& b) {
             b.part("pole", "cylinder", 5, 44, 5, 0, 22, 0, steel);
             b.box("arm", 4, 4, 16, 0, 42, -6, gunmetal);
             b.point("shoot", 0, 42, -14);
         }},
        {"projectile_nuke", [](ModelBuilder& b) {
             b.part("body", "cylinder", 10, 30, 10, 0, 20, 0, white);
             b.part("nose", "cone", 10, 12, 10, 0, 41, 0, red);
             // Two thin boxes crossing at right angles make four fins around the body.
             b.box("fins", 22, 8, 2, 0, 8, 0, red);
             b.box("fins2", 2, 8, 22, 0, 8, 0, red);
         }},

        // Blocks with models, structures and things lying about.
        {"block", [](ModelBuilder& b) { b.box("block", 50, 50, 50, 0, 25, 0, {0.6f, 0.6f, 0.58f}); }},
        {"block_glass", [](ModelBuilder& b) {
             b.box("pane", 49, 49, 49, 0, 25, 0, {0.7f, 0.9f, 1.0f});
             // Has to come before the frame and sill are added, since it is meant for the pane and
             // names no part. The pane is also 1 smaller than the frame, which keeps their faces
             // out of the same plane.
             b.alpha(0.35f);
             b.box("frame", 50, 3, 50, 0, 48.5f, 0, steel);
             b.box("sill", 50, 3, 50, 0, 1.5f, 0, steel);
         }},
        {"block_cage", [](ModelBuilder& b) {
             // Posts 4 thick centred at 23 have their outer faces at 25, level with the sides of a
             // block 50 wide.
             for (int i = 0; i < 4; ++i)
                 b.box(numbered("post", i + 1), 4, 50, 4, (i % 2 ? 23.0f : -23.0f), 25, (i / 2 ? 23.0f : -23.0f),
                       gunmetal);
             b.box("top", 50, 4, 50, 0, 48, 0, gunmetal);
             b.box("floor", 50, 4, 50, 0, 2, 0, gunmetal);
         }},
        {"block_generator", [](ModelBuilder& b) {
             b.box("housing", 46, 40, 46, 0, 20, 0, gunmetal);
             // 6 units taller than the housing, so the core shows above it as a yellow top.
             b.part("core", "cylinder", 20, 46, 20, 0, 23, 0, yellow);
             b.box("vents", 48, 4, 48, 0, 36, 0, dark);
         }},
        {"block_genbooster", [](ModelBuilder& b) {
             b.box("plinth", 44, 16, 44, 0, 8, 0, gunmetal);
             b.part("coil", "cylinder", 16, 30, 16, 0, 31, 0, gold);
             b.part("spark", "sphere", 10, 10, 10, 0, 50, 0, yellow);
         }},
        {"block_genbooster2", [](ModelBuilder& b) {
             b.box("plinth", 44, 16, 44, 0, 8, 0, gunmetal);
             b.part("coil_l", "cylinder", 12, 30, 12, -10, 31, 0, gold);
             b.part("coil_r", "cylinder", 12, 30, 12, 10, 31, 0, gold);
             b.part("spark", "sphere", 10, 10, 10, 0, 50, 0, cyan);
         }},
        {"block_equip_spawn", [](ModelBuilder& b) { spawnPad(b, orange); }},
        {"block_player_spawn", [](ModelBuilder& b) { spawnPad(b, green); }},
        {"barracks", [](ModelBuilder& b) {
             const Rgb wall{0.6f, 0.55f, 0.45f};
             b.box("walls", 130, 60, 130, 0, 30, 0, wall);
             b.box("roof", 140, 8, 140, 0, 64, 0, {0.5f, 0.2f, 0.15f});
             b.box("flag_pole", 2, 30, 2, 0, 83, 0, steel);
             b.box("flag", 14, 8, 1, 8, 93, 0, blue);
             // Doors on the four sides: 1 at -z, 2 at -x, 3 at +z, 4 at +x; "open" lifts them.
             const Rgb doorColor{0.35f, 0.25f, 0.15f};
             // The walls end at 65, and a door 3 thick centred at 66 stands half a unit inside
             // them and 2.5 outside. It cannot be flush, or the wall would hide it.
             b.box("door1", 30, 40, 3, 0, 20, -66, doorColor, Role::DoorLift);
             b.box("door2", 3, 40, 30, -66, 20, 0, doorColor, Role::DoorLift);
             b.box("door3", 30, 40, 3, 0, 20, 66, doorColor, Role::DoorLift);
             b.box("door4", 3, 40, 30, 66, 20, 0, doorColor, Role::DoorLift);
             b.clips({"idle", "open"});
         }},
        {"barracks_christmas_addon", [](ModelBuilder& b) {
             // In the order of the barracks doors: -z, -x, +z, +x. Doors are 40 tall and a wreath
             // 12 across centred at 48 begins at 42, just over the door. Moving a door means
             // moving its entry here.
             const float spots[4][3] = {{0, 48, -68}, {-68, 48, 0}, {0, 48, 68}, {68, 48, 0}};
             for (int n = 1; n <= 4; ++n) {
                 const float* s = spots[n - 1];
                 // Turns each wreath flat against its wall: odd numbers are on the z sides and
                 // face along z, even ones on the x sides and face along x.
                 b.part(numbered("wreath", n), "cylinder", 12, 2, 12, s[0], s[1], s[2], leaf).axis =
                     n % 2 ? 'z' : 'x';
             }
             // Strings of lights along the front and back eaves.
             b.box("green_lights", 132, 2, 2, 0, 59, -67, green);
             b.box("red_lights", 132, 2, 2, 0, 59, 67, red);
             // Odd numbers go to +x and even to -x, while 1 and 2 are at -z and 3 and 4 at +z. So
             // light 1 is at (67, 60, -67) and light 4 at (-67, 60, 67).
             for (int n = 1; n <= 4; ++n)
                 b.point(numbered("light", n), (n % 2 ? 67.0f : -67.0f), 60, (n > 2 ? 67.0f : -67.0f));
         }},
        {"door", [](ModelBuilder& b) {
             // The hinge is one unit outside the door's left edge at x = -23. The handle has the
             // same role as the door, so both turn about this line together.
             b.rolePivot(Role::DoorSwing, -24, 0, 0);
             b.box("door", 46, 96, 6, 0, 48, 0, {0.45f, 0.3f, 0.18f}, Role::DoorSwing);
             b.part("handle", "sphere", 4, 4, 4, 17, 48, -4, gold, Role::DoorSwing);
             b.clips({"open"});
         }},
        {"ladder", [](ModelBuilder& b) {
             // Placed near the -z side of a 50 unit cell whose middle is the origin, as are the
             // wall armour and the side light. The rungs follow at heights 5, 15, 25, 35 and 45,
             // the same 5 units from either end.
             b.box("rail_l", 3, 50, 3, -16, 25, -22, wood);
             b.box("rail_r", 3, 50, 3, 16, 25, -22, wood);
             for (int i = 0; i < 5; ++i)
                 b.box(numbered("rung", i + 1), 32, 2, 2, 0, 5 + 10 * float(i), -22, wood);
         }},
        {"wall_armor", [](ModelBuilder& b) {
             b.box("plate", 48, 48, 3, 0, 25, -24, steel);
             for (int i = 0; i < 4; ++i)
                 b.part(numbered("rivet", i + 1), "sphere", 3, 3, 2, (i % 2 ? 20.0f : -20.0f),
                        (i / 2 ? 45.0f : 5.0f), -25.6f, gunmetal);
         }},
        {"light", [](ModelBuilder& b) {
             b.part("post", "cylinder", 4, 36, 4, 0, 18, 0, dark);
             b.part("lamp", "sphere", 12, 12, 12, 0, 40, 0, {1.0f, 0.95f, 0.6f});
         }},
        {"sidelight2", [](ModelBuilder& b) {
             b.box("bracket", 6, 6, 8, 0, 30, -21, dark);
             b.part("lamp", "sphere", 9, 9, 9, 0, 30, -16, {1.0f, 0.95f, 0.6f});
         }},
        {"spotlight_base", [](ModelBuilder& b) {
             b.part("base", "cylinder", 30, 10, 30, 0, 5, 0, gunmetal);
             b.box("yoke", 24, 16, 4, 0, 18, 0, dark);
         }},
        {"spotlight", [](ModelBuilder& b) {
             b.part("drum", "cylinder", 18, 20, 18, 0, 0, -4, steel).axis = 'z';
             // The drum is 20 long about z = -4 and ends at -14, and the lens, 1 thick, covers -15
             // to -14, directly on its front. The skinny version does the same at -19.
             b.part("lens", "cylinder", 16, 1, 16, 0, 0, -14.5f, yellow).axis = 'z';
         }},
        {"spotlight_skinny", [](ModelBuilder& b) {
             b.part("drum", "cylinder", 10, 26, 10, 0, 0, -6, steel).axis = 'z';
             b.part("lens", "cylinder", 8, 1, 8, 0, 0, -19.5f, yellow).axis = 'z';
         }},
        {"lookout", [](ModelBuilder& b) {
             b.part("pole", "cylinder", 5, 40, 5, 0, 20, 0, wood);
             b.box("platform", 30, 3, 30, 0, 41, 0, wood);
             b.part("eye", "sphere", 10, 10, 10, 0, 48, 0, red);
         }},
        {"teleporter", [](ModelBuilder& b) {
             b.part("pad", "cylinder", 46, 6, 46, 0, 3, 0, gunmetal);
             b.part("ring", "cylinder", 36, 2, 36, 0, 7, 0, purple);
             // Stands on the ring and runs from y = 8 to 48. It is added last, with the call to
             // alpha right after it, so that the beam is see-through while pad and ring stay
             // solid.
             b.part("beam", "cylinder", 28, 40, 28, 0, 28, 0, {0.7f, 0.5f, 1.0f});
             b.alpha(0.3f);
         }},
        {"mine", [](ModelBuilder& b) {
             b.part("disc", "cylinder", 16, 4, 16, 0, 2, 0, {0.3f, 0.35f, 0.25f});
             b.part("trigger", "cylinder", 4, 2, 4, 0, 5, 0, red);
         }},
        {"depthcharge", [](ModelBuilder& b) {
             b.part("drum", "cylinder", 18, 22, 18, 0, 11, 0, gunmetal);
             b.part("band", "cylinder", 19, 3, 19, 0, 11, 0, yellow);
         }},
        {"mining_drill", [](ModelBuilder& b) {
             b.box("frame", 40, 8, 40, 0, 4, 0, orange);
             b.part("tower", "cylinder", 10, 40, 10, 0, 28, 0, steel);
             // Turned point down by the tilt, the bit runs from y = 10 to -6, so its tip is below
             // the ground.
             b.part("bit", "cone", 14, 16, 14, 0, 2, 0, gunmetal);
             b.tilt(180, 0, 0);
         }},
        {"mining_shaft", [](ModelBuilder& b) {
             b.box("leg_l", 4, 46, 4, -18, 23, 0, wood);
             b.box("leg_r", 4, 46, 4, 18, 23, 0, wood);
             b.box("beam", 40, 4, 4, 0, 46, 0, wood);
             b.part("wheel", "cylinder", 18, 3, 18, 0, 46, 0, gunmetal).axis = 'z';
         }},
        {"mining_lumber", [](ModelBuilder& b) {
             b.box("bench", 44, 14, 30, 0, 7, 0, wood);
             // The blade is 26 across and centred at y = 20, so it reaches down to 7, into the
             // bench that ends at 14. The log, 10 thick at y = 19, rests on the bench top.
             b.part("saw", "cylinder", 26, 1.5f, 26, 0, 20, 0, steel).axis = 'x';
             b.part("log", "cylinder", 10, 40, 10, 0, 19, 10, {0.45f, 0.3f, 0.15f}).axis = 'x';
         }},
        {"farm_berrytree", [](ModelBuilder& b) {
             b.part("trunk", "cylinder", 6, 20, 6, 0, 10, 0, wood);
             b.part("bush", "sphere", 30, 24, 30, 0, 30, 0, leaf);
             for (int i = 0; i < 5; ++i) {
                 // Five berries 72 degrees apart, alternating between y = 28 and 34. Their circle
                 // of radius 14 keeps the centres just inside the bush's surface, so that they are
                 // half sunk and remain visible.
                 float a = 6.28318531f * float(i) / 5.0f;
                 b.part(numbered("berry", i + 1), "sphere", 4, 4, 4, 14 * std::cos(a), 28 + float(i % 2) * 6,
                        14 * std::sin(a), red);
             }
         }},
        {"farm_rice", [](ModelBuilder& b) {
             b.box("water", 48, 2, 48, 0, 1, 0, {0.3f, 0.5f, 0.7f});
             // A three by three grid: the remainder gives the column and the quotient the row,
             // each lowered by 1 to give -1, 0 or 1 while still whole numbers. Stalk 6, with i =
             // 5, is at x = 14, z = 0. The wheat uses the same grid.
             for (int i = 0; i < 9; ++i)
                 b.part(numbered("stalk", i + 1), "cylinder", 2, 16, 2, float(i % 3 - 1) * 14, 9,
                        float(i / 3 - 1) * 14, {0.5f, 0.8f, 0.3f});
         }},
        {"farm_wheat", [](ModelBuilder& b) {
             for (int i = 0; i < 9; ++i) {
                 float x = float(i % 3 - 1) * 14, z = float(i / 3 - 1) * 14;
                 b.part(numbered("stalk", i + 1), "cylinder", 1.5f, 22, 1.5f, x, 11, z, {0.8f, 0.7f, 0.3f});
                 b.part(numbered("ear", i + 1), "sphere", 3.5f, 7, 3.5f, x, 24, z, gold);
             }
         }},
        {"tree", [](ModelBuilder& b) {
             b.part("trunk", "cylinder", 10, 40, 10, 0, 20, 0, wood);
             // Begins at y = 35, 5 below the top of the trunk, so that the two join without a gap.
             b.part("crown", "cone", 50, 60, 50, 0, 65, 0, leaf);
         }},
        {"flare", [](ModelBuilder& b) {
             b.part("stick", "cylinder", 3, 16, 3, 0, 8, 0, red);
             b.part("flame", "sphere", 5, 7, 5, 0, 19, 0, orange);
         }},
        {"coin", [](ModelBuilder& b) {
             // Laying the cylinder's axis along z stands the coin on its edge, with its lowest
             // point 2 above the ground. The spin role marks it as the turning part.
             b.part("coin", "cylinder", 12, 2, 12, 0, 8, 0, gold, Role::Spin).axis = 'z';
             b.clips({"idle"});
         }},
        {"rare1", [](ModelBuilder& b) { crystal(b, blue); }},
        {"rare3", [](ModelBuilder& b) { crystal(b, green); }},
        {"rare4", [](ModelBuilder& b) { crystal(b, white); }},
        {"harpoon", [](ModelBuilder& b) {
             b.part("shaft", "cylinder", 1.5f, 20, 1.5f, 0, 0, 0, wood).axis = 'z';
             // The shaft ends at z = -10 and the tip, 6 long about -13, starts there.
             b.part("tip", "cone", 4, 6, 4, 0, 0, -13, steel).axis = 'z';
             b.tilt(0, 180, 0);  // the tip points forward
         }},
        {"zizedir_turret_tunnel", [](ModelBuilder& b) {
             // Centred on the ground, so half of the ball is below it and a mound 15 high remains.
             b.part("mound", "sphere", 50, 30, 50, 0, 0, 0, {0.45f, 0.32f, 0.2f});
             b.part("hole", "cylinder", 22, 2, 22, 0, 14, -10, black).axis = 'z';
         }},
    };
    return table;
}

}  // namespace

// Lists the names without building anything. The map keeps its keys sorted, so the order is by
// character and is the same on each call, whatever the order in the table: in ASCII "turret_50cal"
// comes before "turret_MG", and that before "turret_base". The extension added here has to be the
// one that buildContentModel strips.
std::vector<std::string> contentModelFiles()
{
    std::vector<std::string> files;
    for (const auto& [name, build] : builders())
        files.push_back(name + ".vqb2");
    return files;
}

// Returns true and fills out, or returns false with a message in error that starts with the file
// name. On failure out is left as it was, and on success error is not touched, so callers should
// go by the result and not by whether error is empty.
bool buildContentModel(const std::string& file, ModelSource& out, std::string& error)
{
    const std::string suffix = ".vqb2";
    // The length is tested first because the subtraction after it is unsigned and would wrap round
    // for a shorter name. Using <= also turns away ".vqb2" alone, which has no model name in
    // front.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
        error = file + ": models are .vqb2 files";
        return false;
    }
    // For "coin.vqb2" the first 9 - 5 = 4 characters are looked up, giving "coin". The match is
    // exact, so a directory in front or different capitals lead to the error below.
    auto found = builders().find(file.substr(0, file.size() - suffix.size()));
    if (found == builders().end()) {
        error = file + ": no model is built under this name";
        return false;
    }
    // A new builder for each call, so parts, points and clips from one model cannot end up in the
    // next. finish is called once the function has added everything.
    ModelBuilder builder;
    found->second(builder);
    out = builder.finish();
    return true;
}
