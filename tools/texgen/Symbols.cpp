/*
 * Draws the symbol named by a key into a square of an image. drawSymbol wraps the image, the font
 * and the square in a Pen, which maps coordinates from 0 to 1 onto that square, so one set of
 * numbers serves each size. Keys with a known prefix go to the drawings for turrets, rare
 * resources, spawn points and equipment, and the rest are matched as whole names. Shapes are
 * painted in the order written and cover what lies beneath, so that order is part of each drawing.
 */
#include "tools/texgen/Symbols.h"

#include <cmath>

#include "tools/common/GlyphRaster.h"

namespace {

constexpr float kPi = 3.14159265f;

// Drawing in a unit square mapped onto the icon's square.
struct Pen {
    // The references tie a Pen to the image and font it was made from, so it must not outlive
    // them. They are also why the drawing methods can be const: they change the image, not the
    // Pen.
    Image& img;
    const GlyphRaster& font;
    float x0, y0, s;
    // Positions are scaled and shifted: in a 56-pixel square starting at x0 = 132, u = 0.5 becomes
    // 160. Values outside 0 to 1 land outside the square.
    float X(float u) const { return x0 + u * s; }
    float Y(float v) const { return y0 + v * s; }
    // Thicknesses, radii and box sizes are scaled by s but not shifted: a thickness of 0.08 is
    // 4.48 pixels in a 56-pixel square.
    void line(float a, float b, float c, float d, float t, const Colour& k) const { img.line(X(a), Y(b), X(c), Y(d), t * s, k); }
    void circle(float a, float b, float r, const Colour& k) const { img.circle(X(a), Y(b), r * s, k); }
    void ring(float a, float b, float r, float t, const Colour& k) const { img.ring(X(a), Y(b), r * s, t * s, k); }
    void box(float a, float b, float w, float h, float r, const Colour& k) const { img.roundedBox(X(a), Y(b), w * s, h * s, r * s, k); }
    void tri(float a, float b, float c, float d, float e, float f, const Colour& k) const { img.triangle(X(a), Y(b), X(c), Y(d), X(e), Y(f), k); }
    void text(const std::string& t, float a, float b, float h, const Colour& k) const
    {
        // Image::text takes whole pixels, so the height is rounded to the nearest: 0.32 of a
        // 20-pixel square is 6.4 and becomes 6.
        img.text(font, t, X(a), Y(b), static_cast<int32_t>(std::lround(h * s)), k);
    }
};

const Colour kInk = rgb(0x1A1A1A);
const Colour kWhite = rgb(0xFFFFFF);
const Colour kSteel = rgb(0x9AA4AE);
const Colour kDark = rgb(0x3A4048);
const Colour kGold = rgb(0xF2C230);
const Colour kOrange = rgb(0xF08A24);
const Colour kRed = rgb(0xE03A2A);
const Colour kBlue = rgb(0x4AA8F0);
const Colour kGreen = rgb(0x5AC84A);
const Colour kCyan = rgb(0x50E0F0);

// A lightning bolt reaching 0.21 x k above and below its centre.
void bolt(const Pen& p, float cx, float cy, float k, const Colour& c)
{
    // The offsets below are written for twice the size, hence the halving: k = 1.8 becomes 0.9,
    // and 0.42 x 0.9 puts the ends 0.378 from the centre.
    k *= 0.5f;
    // The second triangle is the first turned half round about the centre, with both signs
    // flipped. The two overlap in a band around cy, which joins them into one zigzag.
    p.tri(cx + 0.08f * k, cy - 0.42f * k, cx - 0.22f * k, cy + 0.06f * k, cx + 0.02f * k, cy + 0.06f * k, c);
    p.tri(cx - 0.08f * k, cy + 0.42f * k, cx + 0.22f * k, cy - 0.06f * k, cx - 0.02f * k, cy - 0.06f * k, c);
}

// Two triangles share the edge at 0.42, the upper one lighter. The dark line goes on last, over
// the seam between them.
void crystal(const Pen& p, const Colour& c)
{
    p.tri(0.5f, 0.08f, 0.18f, 0.42f, 0.82f, 0.42f, shade(c, 1.2f));
    p.tri(0.18f, 0.42f, 0.82f, 0.42f, 0.5f, 0.94f, c);
    p.line(0.18f, 0.42f, 0.82f, 0.42f, 0.05f, shade(c, 0.6f));
}

// The legs start at 0.7, just above the torso's lower edge at 0.72, so that no gap shows.
// drawSymbol also draws this figure in smaller squares, for spawn points and the zip line.
void person(const Pen& p, const Colour& c)
{
    p.circle(0.5f, 0.24f, 0.14f, c);
    p.box(0.32f, 0.4f, 0.36f, 0.32f, 0.08f, c);
    p.line(0.42f, 0.7f, 0.38f, 0.92f, 0.12f, c);
    p.line(0.58f, 0.7f, 0.62f, 0.92f, 0.12f, c);
}

// The rays stand 45 degrees apart and run from 0.28 to 0.42, starting clear of the disc's radius
// of 0.2 so that a gap shows.
void sun(const Pen& p, const Colour& c)
{
    p.circle(0.5f, 0.5f, 0.2f, c);
    for (int i = 0; i < 8; ++i) {
        const float a = i * kPi / 4;
        p.line(0.5f + 0.28f * std::cos(a), 0.5f + 0.28f * std::sin(a), 0.5f + 0.42f * std::cos(a), 0.5f + 0.42f * std::sin(a), 0.08f, c);
    }
}

// A hand-held weapon, muzzle to the right: barrel length, body depth and extras.
void gun(const Pen& p, const std::string& kind)
{
    // The kind first adjusts these defaults, then the shared shape is drawn from them, and the
    // extras of the kind go on top. The tests are separate ifs, so several can apply:
    // "heavy_plasma" gets its colours from one and its depth from another. A kind that matches
    // none, such as "mg", comes out as a plain steel gun.
    Colour body = kSteel, accent = kDark;
    float barrel = 0.3f, depth = 0.18f;
    // The substring search takes in "plasma_pistol" and "heavy_plasma" as well, and would give
    // these colours to a new kind with "plasma" in its name.
    if (kind.find("plasma") != std::string::npos || kind == "devastator") { body = rgb(0x7A6AD8); accent = kCyan; }
    if (kind == "cryo_gun" || kind == "shrink_gun" || kind == "antigravity_gun") { body = rgb(0x6AB8E0); accent = kWhite; }
    if (kind == "flame_thrower") { body = kRed; accent = kOrange; }
    if (kind == "pistol" || kind == "plasma_pistol") barrel = 0.16f;
    if (kind == "sniper_rifle") { barrel = 0.42f; depth = 0.12f; }
    if (kind == "heavy_mg" || kind == "minigun" || kind == "heavy_plasma" || kind == "devastator") depth = 0.24f;
    // The two pistols start further right, which makes their bodies 0.35 long against 0.55 for the
    // others.
    const float y = 0.44f, left = kind == "pistol" || kind == "plasma_pistol" ? 0.3f : 0.1f;
    // left cancels out of the right end, so the body stops at 0.65 for each kind. That is 0.03
    // past the start of the barrel, and the overlap hides the joint.
    p.box(left, y - depth / 2, 0.55f - left + 0.1f, depth, 0.04f, body);                  // body
    p.box(0.62f, y - 0.04f, barrel, 0.08f, 0.02f, shade(body, 0.8f));                    // barrel
    // The grip hangs from the underside of the body and moves with its depth: it starts at 0.53
    // for a depth of 0.18 and at 0.56 for 0.24.
    p.line(left + 0.14f, y + depth / 2, left + 0.08f, y + depth / 2 + 0.26f, 0.12f, accent);  // grip
    if (kind == "sniper_rifle") p.box(0.3f, y - 0.2f, 0.28f, 0.08f, 0.04f, kInk);
    if (kind == "minigun") for (int i = -1; i <= 1; ++i) p.line(0.6f, y + i * 0.07f, 0.95f, y + i * 0.07f, 0.05f, kDark);
    if (kind == "shotgun") p.box(0.5f, y + 0.06f, 0.3f, 0.07f, 0.02f, rgb(0x8A5A30));
    // The tube is 0.26 high and runs from 0.1 to 0.9, which hides the standard body; of the shared
    // shape the grip still shows below it.
    if (kind == "bazooka" || kind == "grenade_launcher") { p.box(0.1f, y - 0.13f, 0.8f, 0.26f, 0.1f, rgb(0x5A7A3A)); p.circle(0.9f, y, 0.1f, kDark); }
    if (kind == "flame_thrower") { p.circle(0.28f, y + 0.2f, 0.12f, kOrange); p.tri(0.9f, y, 1.0f, y - 0.12f, 1.0f, y + 0.12f, kGold); }
    if (kind.find("plasma") != std::string::npos || kind == "devastator") p.circle(0.86f, y, 0.08f, kCyan);
    if (kind == "cryo_gun") p.circle(0.86f, y, 0.07f, kWhite);
    if (kind == "shrink_gun") p.ring(0.88f, y, 0.08f, 0.04f, kWhite);
    if (kind == "antigravity_gun") p.ring(0.86f, y, 0.1f, 0.03f, kCyan);
    if (kind == "autogun") p.box(0.38f, y - 0.26f, 0.2f, 0.12f, 0.03f, kGreen);
}

// A turret: a base with a head and the barrels of its kind.
void turret(const Pen& p, const std::string& kind)
{
    // The stand goes first so that the head and barrels lie over it.
    p.tri(0.2f, 0.92f, 0.8f, 0.92f, 0.5f, 0.6f, kDark);
    p.box(0.18f, 0.84f, 0.64f, 0.1f, 0.02f, kSteel);
    Colour head = rgb(0xB8B0A0);
    if (kind == "freeze") head = kBlue;
    if (kind == "flamer") head = kRed;
    if (kind == "nerve_gas") head = rgb(0x7AA030);
    // "vortex" has no round head; it uses this colour for the first and third of its rings.
    if (kind == "laser" || kind == "plasma" || kind == "heavy_plasma" || kind == "vortex") head = rgb(0x7A6AD8);
    // Kinds with a shape of their own are drawn by this chain, and the others share the round head
    // and barrel of its last branch, where they differ by head colour, barrels and muzzle marks.
    if (kind == "mortar" || kind == "mirv") { p.line(0.45f, 0.7f, 0.7f, 0.2f, 0.18f, head); p.circle(0.45f, 0.66f, 0.16f, head); }
    else if (kind == "howitzer") { p.circle(0.45f, 0.55f, 0.2f, head); p.line(0.5f, 0.5f, 0.95f, 0.28f, 0.14f, kDark); }
    else if (kind == "electro_orb") { p.line(0.5f, 0.7f, 0.5f, 0.45f, 0.08f, kDark); p.circle(0.5f, 0.32f, 0.2f, kCyan); bolt(p, 0.5f, 0.32f, 1.0f, kWhite); }
    else if (kind == "nuke") { p.box(0.36f, 0.1f, 0.28f, 0.62f, 0.14f, kSteel); p.circle(0.5f, 0.4f, 0.1f, kGold); p.circle(0.5f, 0.4f, 0.04f, kInk); }
    else if (kind == "orbital") { p.ring(0.5f, 0.4f, 0.22f, 0.06f, kSteel); p.line(0.5f, 0.4f, 0.5f, 0.05f, 0.05f, kRed); p.circle(0.5f, 0.4f, 0.06f, kRed); }
    else if (kind == "vortex") { for (int i = 0; i < 3; ++i) p.ring(0.5f, 0.42f, 0.08f + i * 0.08f, 0.04f, i % 2 ? kCyan : head); }
    else {
        p.circle(0.45f, 0.52f, 0.18f, head);
        const int barrels = kind == "heavy_mg" ? 2 : 1;
        for (int b = 0; b < barrels; ++b) {
            // A pair of barrels sits 0.06 either side of the middle, at 0.44 and 0.56; a single
            // one runs along 0.5.
            const float y = 0.5f + (barrels == 2 ? (b ? 0.06f : -0.06f) : 0.0f);
            p.line(0.55f, y, 0.95f, y, kind == "heavy_plasma" ? 0.14f : 0.08f, kDark);
        }
        // The marks from here on come after the barrels because they overlap them. The beam is
        // half as thick as the barrel, so a dark edge stays visible on both sides.
        if (kind == "laser") p.line(0.6f, 0.5f, 0.98f, 0.5f, 0.04f, kRed);
        if (kind == "plasma" || kind == "heavy_plasma") p.circle(0.92f, 0.5f, 0.07f, kCyan);
        if (kind == "freeze") p.circle(0.92f, 0.5f, 0.06f, kWhite);
        if (kind == "flamer") p.tri(0.9f, 0.5f, 1.0f, 0.38f, 1.0f, 0.62f, kOrange);
        if (kind == "nerve_gas") p.circle(0.88f, 0.36f, 0.1f, rgb(0xA8E040, 0.8f));
    }
}

}  // namespace

// Returns false, having drawn nothing, when a key has no known prefix and matches no single
// symbol. Keys with a prefix return true whatever follows it, since each family has a fallback:
// the plain turret, a gun for equipment, a whitish crystal for rare resources, and a gun above the
// ring for spawn points. A true result therefore does not prove that the name was known.
bool drawSymbol(Image& img, const GlyphRaster& font, const std::string& key, float x, float y, float size)
{
    const Pen p{img, font, x, y, size};
    const std::string equipment = "equipment_", turretPrefix = "turret_", spawn = "spawn_", rare = "resource_rare_";
    // rfind from position 0 matches at the start alone, so "spawn_turret" is not taken for a
    // turret. None of the four prefixes begins another, so the order of these tests does not
    // matter.
    if (key.rfind(turretPrefix, 0) == 0) {
        turret(p, key.substr(turretPrefix.size()));
        return true;
    }
    if (key.rfind(rare, 0) == 0) {
        const std::string c = key.substr(rare.size());
        crystal(p, c == "blue" ? kBlue : c == "green" ? kGreen : rgb(0xF0F0FF));
        return true;
    }
    if (key.rfind(spawn, 0) == 0) {
        const std::string what = key.substr(spawn.size());
        p.ring(0.5f, 0.8f, 0.3f, 0.08f, kCyan);
        // The figure gets a Pen of its own, 0.6 of the size and centred across the upper part: for
        // a 64-pixel symbol at x = 0 it starts at 12.8 and is 38.4 wide. It reaches down over the
        // top of the ring, which is why the ring is drawn first.
        const Pen top{img, font, x + size * 0.2f, y, size * 0.6f};
        // "mg" has no special case in turret or gun, so those two calls give the plain form of
        // each.
        if (what == "player") person(top, kGreen);
        else if (what == "enemy") { person(top, kRed); }
        else if (what == "health") { top.box(0.38f, 0.15f, 0.24f, 0.7f, 0.04f, kRed); top.box(0.15f, 0.38f, 0.7f, 0.24f, 0.04f, kRed); }
        else if (what == "turret") turret(top, "mg");
        else gun(top, "mg");
        return true;
    }
    if (key.rfind(equipment, 0) == 0) {
        // With the prefix gone, names such as "spotlight" and "teleporter" equal plain keys
        // further down, yet they have separate drawings here. A change to one does not reach the
        // other.
        const std::string k = key.substr(equipment.size());
        if (k == "armor") { p.box(0.22f, 0.18f, 0.56f, 0.66f, 0.14f, kSteel); p.line(0.5f, 0.2f, 0.5f, 0.82f, 0.06f, kDark); }
        else if (k == "cloak") { p.tri(0.5f, 0.1f, 0.12f, 0.92f, 0.88f, 0.92f, rgb(0x6A5AA0, 0.7f)); p.circle(0.5f, 0.26f, 0.12f, rgb(0x3A2A60)); }
        else if (k == "grappling_hook") { p.line(0.5f, 0.08f, 0.5f, 0.7f, 0.08f, kSteel); p.ring(0.5f, 0.66f, 0.2f, 0.08f, kSteel); p.line(0.3f, 0.66f, 0.2f, 0.5f, 0.08f, kSteel); p.line(0.7f, 0.66f, 0.8f, 0.5f, 0.08f, kSteel); }
        else if (k == "jet_pack" || k == "jump_pack" || k == "missile_pack") {
            const Colour c = k == "missile_pack" ? rgb(0x5A7A3A) : kSteel;
            p.box(0.2f, 0.12f, 0.26f, 0.56f, 0.1f, c); p.box(0.54f, 0.12f, 0.26f, 0.56f, 0.1f, c);
            // Missiles get red tips above the tubes. The other two packs get flames below,
            // reaching 0.98 for the jet pack and 0.86 for the jump pack, which is all that tells
            // those two apart.
            if (k == "missile_pack") { p.tri(0.33f, 0.02f, 0.22f, 0.16f, 0.44f, 0.16f, kRed); p.tri(0.67f, 0.02f, 0.56f, 0.16f, 0.78f, 0.16f, kRed); }
            else { p.tri(0.24f, 0.7f, 0.42f, 0.7f, 0.33f, k == "jet_pack" ? 0.98f : 0.86f, kOrange); p.tri(0.58f, 0.7f, 0.76f, 0.7f, 0.67f, k == "jet_pack" ? 0.98f : 0.86f, kOrange); }
        }
        else if (k == "power_hammer") { p.line(0.3f, 0.9f, 0.6f, 0.35f, 0.1f, rgb(0x8A5A30)); p.box(0.38f, 0.08f, 0.5f, 0.3f, 0.05f, kSteel); bolt(p, 0.63f, 0.23f, 0.5f, kGold); }
        else if (k == "riot_shield") { p.box(0.22f, 0.1f, 0.56f, 0.8f, 0.1f, rgb(0x8AB8E0, 0.8f)); p.box(0.3f, 0.3f, 0.4f, 0.08f, 0.02f, kInk); }
        else if (k == "spotlight") { p.tri(0.15f, 0.35f, 0.15f, 0.65f, 0.95f, 0.9f, rgb(0xFFF4A0, 0.6f)); p.box(0.06f, 0.32f, 0.22f, 0.36f, 0.06f, kSteel); }
        else if (k == "spotter") { p.circle(0.32f, 0.5f, 0.18f, kDark); p.circle(0.68f, 0.5f, 0.18f, kDark); p.circle(0.32f, 0.5f, 0.1f, kCyan); p.circle(0.68f, 0.5f, 0.1f, kCyan); }
        else if (k == "stimpack") { p.line(0.2f, 0.8f, 0.7f, 0.3f, 0.18f, kWhite); p.line(0.7f, 0.3f, 0.88f, 0.12f, 0.04f, kSteel); p.line(0.3f, 0.7f, 0.6f, 0.4f, 0.1f, kGreen); }
        else if (k == "sword") { p.line(0.2f, 0.8f, 0.85f, 0.15f, 0.1f, kSteel); p.line(0.18f, 0.6f, 0.4f, 0.82f, 0.08f, kGold); }
        else if (k == "teleporter") { p.ring(0.5f, 0.5f, 0.3f, 0.1f, kCyan); p.circle(0.5f, 0.5f, 0.12f, kWhite); }
        else gun(p, k);
        return true;
    }

    // Single symbols, also used by the icon sheets.
    if (key == "block_armor") { p.box(0.15f, 0.15f, 0.7f, 0.7f, 0.04f, rgb(0x8A7A60)); p.box(0.3f, 0.22f, 0.4f, 0.56f, 0.12f, kSteel); }
    else if (key == "bot") { p.box(0.2f, 0.22f, 0.6f, 0.5f, 0.1f, kSteel); p.circle(0.38f, 0.45f, 0.07f, kCyan); p.circle(0.62f, 0.45f, 0.07f, kCyan); p.line(0.5f, 0.22f, 0.5f, 0.06f, 0.05f, kSteel); p.box(0.3f, 0.74f, 0.4f, 0.16f, 0.04f, kDark); }
    else if (key == "brightness" || key == "sun") sun(p, kGold);
    else if (key == "moon") { p.circle(0.5f, 0.5f, 0.36f, rgb(0xE8ECF4)); p.circle(0.68f, 0.38f, 0.3f, rgb(0x2A3A5A)); }
    else if (key == "buy") { p.line(0.1f, 0.2f, 0.25f, 0.2f, 0.07f, kWhite); p.box(0.25f, 0.3f, 0.6f, 0.35f, 0.05f, kWhite); p.circle(0.35f, 0.8f, 0.07f, kWhite); p.circle(0.72f, 0.8f, 0.07f, kWhite); }
    else if (key == "delete") { p.line(0.2f, 0.2f, 0.8f, 0.8f, 0.16f, kRed); p.line(0.8f, 0.2f, 0.2f, 0.8f, 0.16f, kRed); }
    else if (key == "dollar_sign") p.text("$", 0.5f, 0.5f, 1.1f, kGold);
    else if (key == "door") { p.box(0.25f, 0.08f, 0.5f, 0.86f, 0.04f, rgb(0x8A5A30)); p.circle(0.65f, 0.52f, 0.05f, kGold); }
    else if (key == "drill") { p.box(0.3f, 0.06f, 0.4f, 0.3f, 0.05f, kGold); p.tri(0.3f, 0.36f, 0.7f, 0.36f, 0.5f, 0.96f, kSteel); p.line(0.36f, 0.5f, 0.64f, 0.56f, 0.05f, kDark); }
    else if (key == "facebook") { p.box(0.05f, 0.05f, 0.9f, 0.9f, 0.15f, rgb(0x3B5998)); p.text("f", 0.56f, 0.55f, 0.9f, kWhite); }
    else if (key == "twitter") { p.circle(0.5f, 0.5f, 0.45f, rgb(0x1DA1F2)); p.text("t", 0.5f, 0.52f, 0.85f, kWhite); }
    else if (key == "games") { p.box(0.0f, 0.0f, 1.0f, 0.4f, 0.08f, rgb(0x3A8A3A)); p.text("GAMES", 0.5f, 0.2f, 0.32f, kWhite); }
    else if (key == "farm") { p.line(0.5f, 0.95f, 0.5f, 0.35f, 0.08f, kGreen); p.circle(0.34f, 0.42f, 0.16f, kGreen); p.circle(0.66f, 0.3f, 0.16f, kGreen); p.box(0.1f, 0.82f, 0.8f, 0.12f, 0.02f, rgb(0x6B4E2A)); }
    else if (key == "first_person") { p.circle(0.5f, 0.5f, 0.38f, kWhite); p.circle(0.5f, 0.5f, 0.2f, kBlue); p.circle(0.5f, 0.5f, 0.09f, kInk); }
    else if (key == "third_person") person(p, kWhite);
    else if (key == "flare") { p.box(0.42f, 0.4f, 0.16f, 0.56f, 0.04f, kRed); p.circle(0.5f, 0.3f, 0.16f, kOrange); p.circle(0.5f, 0.28f, 0.08f, kGold); }
    else if (key == "foot") { p.box(0.3f, 0.2f, 0.36f, 0.6f, 0.18f, kWhite); for (int i = 0; i < 4; ++i) p.circle(0.32f + i * 0.1f, 0.12f, 0.05f, kWhite); }
    else if (key == "gear") { for (int i = 0; i < 8; ++i) { const float a = i * kPi / 4; p.line(0.5f, 0.5f, 0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a), 0.16f, kSteel); } p.circle(0.5f, 0.5f, 0.28f, kSteel); p.circle(0.5f, 0.5f, 0.11f, kDark); }
    else if (key == "hammer") { p.line(0.3f, 0.9f, 0.58f, 0.35f, 0.1f, rgb(0x8A5A30)); p.box(0.36f, 0.12f, 0.48f, 0.22f, 0.04f, kSteel); }
    else if (key == "hand") { p.box(0.26f, 0.42f, 0.5f, 0.48f, 0.14f, rgb(0xF0C8A0)); for (int i = 0; i < 4; ++i) p.box(0.27f + i * 0.12f, 0.14f + (i == 0 || i == 3 ? 0.08f : 0.0f), 0.1f, 0.36f, 0.05f, rgb(0xF0C8A0)); }
    else if (key == "ladder") { p.line(0.3f, 0.05f, 0.3f, 0.95f, 0.08f, rgb(0xB08850)); p.line(0.7f, 0.05f, 0.7f, 0.95f, 0.08f, rgb(0xB08850)); for (int i = 0; i < 4; ++i) p.line(0.3f, 0.18f + i * 0.22f, 0.7f, 0.18f + i * 0.22f, 0.07f, rgb(0xB08850)); }
    else if (key == "light") { p.circle(0.5f, 0.4f, 0.28f, rgb(0xFFF0A0)); p.box(0.38f, 0.64f, 0.24f, 0.24f, 0.04f, kSteel); }
    else if (key == "lock") { p.ring(0.5f, 0.38f, 0.2f, 0.1f, kSteel); p.box(0.22f, 0.42f, 0.56f, 0.48f, 0.06f, kGold); p.circle(0.5f, 0.62f, 0.06f, kInk); }
    else if (key == "message") { p.box(0.1f, 0.14f, 0.8f, 0.54f, 0.14f, kWhite); p.tri(0.26f, 0.64f, 0.44f, 0.64f, 0.22f, 0.88f, kWhite); }
    else if (key == "mine") { p.box(0.14f, 0.56f, 0.72f, 0.26f, 0.1f, kDark); p.circle(0.5f, 0.52f, 0.12f, kRed); }
    else if (key == "mining") { p.line(0.25f, 0.9f, 0.62f, 0.3f, 0.09f, rgb(0x8A5A30)); p.line(0.2f, 0.3f, 0.5f, 0.12f, 0.09f, kSteel); p.line(0.5f, 0.12f, 0.86f, 0.3f, 0.09f, kSteel); }
    else if (key == "motion_detector") { p.circle(0.5f, 0.85f, 0.08f, kGreen); for (int i = 1; i <= 3; ++i) p.ring(0.5f, 0.85f, i * 0.22f, 0.06f, rgb(0x5AC84A, 1.0f - i * 0.2f)); }
    else if (key == "pause_menu") { p.box(0.25f, 0.2f, 0.16f, 0.6f, 0.03f, kWhite); p.box(0.59f, 0.2f, 0.16f, 0.6f, 0.03f, kWhite); }
    else if (key == "pointer") { p.tri(0.25f, 0.1f, 0.25f, 0.8f, 0.7f, 0.55f, kWhite); p.line(0.45f, 0.6f, 0.6f, 0.9f, 0.1f, kWhite); }
    else if (key == "power" || key == "power_small") bolt(p, 0.5f, 0.5f, key == "power" ? 1.8f : 1.3f, kGold);
    else if (key == "power_big") { p.circle(0.5f, 0.5f, 0.44f, rgb(0x806010)); bolt(p, 0.5f, 0.5f, 2.0f, kGold); }
    else if (key == "power_booster") { bolt(p, 0.5f, 0.6f, 1.4f, kGold); p.tri(0.5f, 0.02f, 0.3f, 0.22f, 0.7f, 0.22f, kGreen); }
    else if (key == "power_grid") { p.box(0.15f, 0.15f, 0.7f, 0.7f, 0.06f, kDark); bolt(p, 0.5f, 0.5f, 1.4f, kGold); }
    else if (key == "skip") { p.tri(0.12f, 0.2f, 0.12f, 0.8f, 0.5f, 0.5f, kWhite); p.tri(0.5f, 0.2f, 0.5f, 0.8f, 0.88f, 0.5f, kWhite); }
    else if (key == "spotlight") { p.tri(0.4f, 0.3f, 0.4f, 0.6f, 1.0f, 0.95f, rgb(0xFFF4A0, 0.7f)); p.box(0.08f, 0.3f, 0.36f, 0.3f, 0.06f, kSteel); p.line(0.26f, 0.6f, 0.26f, 0.92f, 0.08f, kDark); }
    else if (key == "storage") { p.box(0.12f, 0.2f, 0.76f, 0.66f, 0.04f, rgb(0xA07840)); p.line(0.12f, 0.2f, 0.88f, 0.86f, 0.06f, rgb(0x6A4A20)); p.line(0.88f, 0.2f, 0.12f, 0.86f, 0.06f, rgb(0x6A4A20)); }
    else if (key == "sword") { p.line(0.2f, 0.8f, 0.85f, 0.15f, 0.1f, kSteel); p.line(0.18f, 0.6f, 0.4f, 0.82f, 0.08f, kGold); }
    else if (key == "teleporter") { p.ring(0.5f, 0.7f, 0.34f, 0.1f, kCyan); p.line(0.5f, 0.2f, 0.5f, 0.6f, 0.16f, rgb(0xA0F0FF, 0.7f)); }
    else if (key == "tnt") { for (int i = 0; i < 3; ++i) p.box(0.18f + i * 0.22f, 0.25f, 0.2f, 0.65f, 0.05f, kRed); p.line(0.5f, 0.25f, 0.62f, 0.06f, 0.05f, kInk); p.circle(0.64f, 0.06f, 0.06f, kGold); }
    else if (key == "zip_line") { p.line(0.05f, 0.15f, 0.95f, 0.55f, 0.05f, kSteel); p.line(0.5f, 0.35f, 0.5f, 0.6f, 0.06f, kSteel); person(Pen{img, font, x + size * 0.3f, y + size * 0.45f, size * 0.4f}, kWhite); }
    // Icon sheet symbols (white where the game tints them).
    else if (key == "arrow_down") { p.line(0.5f, 0.1f, 0.5f, 0.6f, 0.22f, kWhite); p.tri(0.2f, 0.55f, 0.8f, 0.55f, 0.5f, 0.92f, kWhite); }
    else if (key == "no_power") { p.circle(0.5f, 0.5f, 0.44f, kRed); bolt(p, 0.5f, 0.5f, 1.6f, kGold); p.line(0.2f, 0.2f, 0.8f, 0.8f, 0.1f, kWhite); }
    else if (key == "wrench") { p.line(0.25f, 0.8f, 0.65f, 0.4f, 0.14f, kSteel); p.ring(0.7f, 0.32f, 0.15f, 0.1f, kSteel); }
    else if (key == "exclamation") { p.circle(0.5f, 0.5f, 0.44f, kGold); p.box(0.44f, 0.18f, 0.12f, 0.42f, 0.05f, kInk); p.circle(0.5f, 0.76f, 0.07f, kInk); }
    else if (key == "disc") p.circle(0.5f, 0.5f, 0.4f, kWhite);
    else if (key == "target") { p.ring(0.5f, 0.5f, 0.36f, 0.08f, kWhite); p.ring(0.5f, 0.5f, 0.18f, 0.08f, kWhite); p.circle(0.5f, 0.5f, 0.05f, kWhite); }
    else if (key == "snowflake") { for (int i = 0; i < 3; ++i) { const float a = i * kPi / 3; p.line(0.5f - 0.4f * std::cos(a), 0.5f - 0.4f * std::sin(a), 0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a), 0.08f, kWhite); } }
    else if (key == "stars") { for (int i = 0; i < 3; ++i) { const float a = i * 2 * kPi / 3; const float cx = 0.5f + 0.28f * std::cos(a), cy = 0.5f + 0.28f * std::sin(a); p.line(cx - 0.12f, cy, cx + 0.12f, cy, 0.06f, kWhite); p.line(cx, cy - 0.12f, cx, cy + 0.12f, 0.06f, kWhite); } }
    else if (key == "skull") { p.circle(0.5f, 0.42f, 0.32f, kWhite); p.box(0.34f, 0.6f, 0.32f, 0.26f, 0.05f, kWhite); p.circle(0.38f, 0.42f, 0.09f, kInk); p.circle(0.62f, 0.42f, 0.09f, kInk); }
    else if (key == "drop") { p.circle(0.5f, 0.62f, 0.26f, kWhite); p.tri(0.27f, 0.52f, 0.73f, 0.52f, 0.5f, 0.08f, kWhite); }
    else if (key == "heart") { p.circle(0.34f, 0.38f, 0.2f, kRed); p.circle(0.66f, 0.38f, 0.2f, kRed); p.tri(0.15f, 0.46f, 0.85f, 0.46f, 0.5f, 0.88f, kRed); }
    else if (key == "shield") { p.box(0.22f, 0.12f, 0.56f, 0.44f, 0.04f, kBlue); p.tri(0.22f, 0.54f, 0.78f, 0.54f, 0.5f, 0.92f, kBlue); }
    else if (key == "coin") { p.circle(0.5f, 0.5f, 0.4f, kGold); p.text("$", 0.5f, 0.5f, 0.6f, rgb(0x806010)); }
    else if (key == "crystal") crystal(p, kCyan);
    else if (key == "plus") { p.box(0.4f, 0.12f, 0.2f, 0.76f, 0.04f, kWhite); p.box(0.12f, 0.4f, 0.76f, 0.2f, 0.04f, kWhite); }
    else if (key == "star") {
        for (int i = 0; i < 5; ++i) {
            // Starting at -kPi / 2 puts the first tip at the top, since y grows downwards; the
            // others follow 72 degrees apart.
            const float a = -kPi / 2 + i * 2 * kPi / 5;
            // Each point is a triangle from a tip at radius 0.46 to a base at radius 0.2. 0.63 is
            // just over kPi / 5, half the angle between tips, so neighbouring bases meet.
            p.tri(0.5f + 0.46f * std::cos(a), 0.5f + 0.46f * std::sin(a), 0.5f + 0.2f * std::cos(a - 0.63f),
                  0.5f + 0.2f * std::sin(a - 0.63f), 0.5f + 0.2f * std::cos(a + 0.63f), 0.5f + 0.2f * std::sin(a + 0.63f), kGold);
        }
        // The triangles leave the middle open; a disc with the radius of their base corners fills
        // it.
        p.circle(0.5f, 0.5f, 0.2f, kGold);
    }
    else if (key == "flame") { p.circle(0.5f, 0.64f, 0.26f, kOrange); p.tri(0.26f, 0.58f, 0.74f, 0.58f, 0.5f, 0.06f, kOrange); p.circle(0.5f, 0.7f, 0.13f, kGold); }
    else if (key == "eye") { p.circle(0.5f, 0.5f, 0.34f, kWhite); p.circle(0.5f, 0.5f, 0.15f, kInk); }
    else if (key == "clock") { p.ring(0.5f, 0.5f, 0.36f, 0.08f, kWhite); p.line(0.5f, 0.5f, 0.5f, 0.24f, 0.07f, kWhite); p.line(0.5f, 0.5f, 0.7f, 0.5f, 0.07f, kWhite); }
    else if (key == "question") { p.circle(0.5f, 0.5f, 0.44f, kBlue); p.text("?", 0.5f, 0.52f, 0.75f, kWhite); }
    else
        return false;
    // Reached from each branch of the chain that matched, so a new symbol needs just a branch
    // ahead of the final else.
    return true;
}
