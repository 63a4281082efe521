/*
 * Synthesises game sounds from nothing but their file names. synthesiseSound splits the name into
 * a Spec, picks a recipe by the words found in the stem, runs it and scales the result to 16-bit
 * samples. The recipes return float samples at any level, because the peak is normalised
 * afterwards. They share the Spec's noise generator, which advances with each draw, so changing
 * the number or order of draws changes the sound. The generator is seeded from the file name,
 * which makes the output repeatable.
 */
#include "tools/soundgen/SoundRecipes.h"

#include <cmath>
#include <functional>

namespace {

const float pi = 3.14159265f;
const float rate = float(soundSampleRate);

// A small deterministic noise source: the synthesis must not depend on the
// platform's random numbers.
struct Noise {
    // A zero state would stay zero through the shifts and exclusive-ors in next, so a zero seed is
    // replaced by a fixed non-zero one.
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    // A xorshift step, then the low 24 bits mapped to -1 up to just under 1: 0 gives -1 and
    // 0x800000 gives 0. A float holds 24-bit integers exactly, so the conversion does not round.
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state & 0xffffff) / float(0x800000) - 1.0f;
    }
    uint32_t state;
};

// 32-bit FNV-1a, relying on unsigned wrap-around. Reading the bytes as unsigned char gives the
// same hash whether or not plain char is signed.
uint32_t hashOf(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

// One-pole low-pass; cutoff in Hz.
struct LowPass {
    float value = 0.0f;
    float step(float input, float cutoff)
    {
        float a = 1.0f - std::exp(-2.0f * pi * cutoff / rate);
        value += a * (input - value);
        return value;
    }
};

// What a recipe knows about the sound it makes. shift turns the variant into -3 to +3 semitones:
// variant 1 gives 3 % 7 - 3 = 0 and a factor of 1, variant 2 gives +3 and about 1.19, and an
// unnumbered name gives -3 and about 0.84. The pattern repeats after seven variants.
struct Spec {
    std::string stem;  // the name without its extension and variant number
    int variant = 0;   // the trailing number, 0 when there is none
    bool caf = false;
    Noise noise{1};
    // Pitch factor of the variant: variants sit a few semitones apart.
    float shift() const { return std::pow(2.0f, float((variant * 3) % 7 - 3) / 12.0f); }
};

// Finds the word anywhere in the stem, even inside a longer word, so short words need care.
bool has(const std::string& stem, const char* word) { return stem.find(word) != std::string::npos; }

// Zero-filled, so recipes can add into the buffer as well as assign to it. The sample count is
// rounded down.
std::vector<float> silence(float seconds) { return std::vector<float>(size_t(seconds * rate), 0.0f); }

// Decaying noise through a falling low-pass, with a low thump under it.
std::vector<float> burst(Spec& s, float seconds, float cutoff, float thumpHz, float decay)
{
    std::vector<float> out = silence(seconds);
    LowPass lp;
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float env = std::exp(-t * decay);
        float noise = lp.step(s.noise.next(), cutoff * (0.3f + 0.7f * env));
        // The phase is accumulated rather than computed as frequency times t, so the thump can
        // glide down to half its pitch by the end without phase jumps. The other sweeping recipes
        // do the same.
        phase += 2.0f * pi * thumpHz * (1.0f - 0.5f * t / seconds) / rate;
        // The thump is multiplied by its own decay and by env, so it dies at 2.5 times the given
        // decay rate, well ahead of the noise.
        out[i] = (noise * 1.5f + 0.8f * std::sin(phase) * std::exp(-t * decay * 1.5f)) * env;
    }
    return out;
}

std::vector<float> explosion(Spec& s)
{
    // The first match wins, so "nuke" outranks "big". Size 1 gives 1.2 s with a 2500 Hz cutoff,
    // while size 3 gives 2.4 s, about 833 Hz, a deeper thump and a third of the decay rate. shift
    // is not applied, so numbered variants differ through their noise alone.
    float size = has(s.stem, "nuke") ? 3.0f : has(s.stem, "big") ? 2.0f : has(s.stem, "small") ? 0.6f : 1.0f;
    std::vector<float> out = burst(s, 0.6f + 0.6f * size, 2500.0f / size, 55.0f / std::sqrt(size), 5.0f / size);
    if (has(s.stem, "plasma") || has(s.stem, "anti_gravity") || has(s.stem, "gas")) {
        // A sweep over the blast tells the energy kinds from the plain ones.
        float phase = 0.0f;
        float from = has(s.stem, "gas") ? 300.0f : 900.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            float t = float(i) / rate;
            phase += 2.0f * pi * from * std::exp(-t * 3.0f) / rate;
            out[i] += 0.4f * std::sin(phase) * std::exp(-t * 4.0f);
        }
    }
    return out;
}

std::vector<float> gunshot(Spec& s)
{
    float heavy = has(s.stem, "heavy") || has(s.stem, "50cal") || has(s.stem, "sniper") || has(s.stem, "rifle") ? 1.6f
                                                                                                                : 1.0f;
    // Tested last so that it overrides the 1.6 of the other heavy weapons. A factor of 2 gives
    // 0.18 x 2 + 0.05 = 0.41 s, against 0.23 s for a light shot.
    if (has(s.stem, "shotgun"))
        heavy = 2.0f;
    std::vector<float> out = burst(s, 0.18f * heavy + 0.05f, 6000.0f / heavy * s.shift(), 120.0f / heavy, 28.0f / heavy);
    // A 40 Hz tremolo swings the level between 0.5 and 1.5, so one burst sounds like rapid fire.
    if (has(s.stem, "mg2") || has(s.stem, "turret_mg"))
        for (size_t i = 0; i < out.size(); ++i)
            out[i] *= 1.0f + 0.5f * std::sin(2.0f * pi * 40.0f * float(i) / rate);
    return out;
}

// A pitched sweep with a touch of buzz: lasers, plasma, zaps, freeze rays.
std::vector<float> zap(Spec& s)
{
    float seconds = has(s.stem, "short") ? 0.15f : has(s.stem, "disintegrator") || has(s.stem, "orbital") ? 0.7f : 0.35f;
    float from = 1800.0f, to = 250.0f;
    // These tests are not exclusive and a later one overwrites an earlier one: a stem with both
    // "plasma" and "anti_gravity" ends up with the rising 200 to 900 Hz sweep.
    if (has(s.stem, "plasma") || has(s.stem, "void") || has(s.stem, "vortex")) {
        from = 500.0f;
        to = 120.0f;
    }
    if (has(s.stem, "freeze") || has(s.stem, "shrink")) {
        from = 2400.0f;
        to = 1600.0f;
    }
    if (has(s.stem, "anti_gravity")) {
        from = 200.0f;
        to = 900.0f;
    }
    std::vector<float> out = silence(seconds);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float f = (from + (to - from) * t / seconds) * s.shift();
        phase += 2.0f * pi * f / rate;
        // The overtone sits slightly off three times the pitch, so it drifts against the
        // fundamental instead of locking to it.
        float tone = std::sin(phase) + 0.3f * std::sin(phase * 3.01f);
        if (has(s.stem, "zap") || has(s.stem, "electric"))
            tone = tone * 0.6f + 0.5f * s.noise.next() * (std::sin(phase * 0.5f) > 0 ? 1.0f : 0.2f);
        // The decay is scaled by the length, so a zap of any duration ends near 5% (e to the -3).
        // The ramp reaches full level after 2.5 ms and avoids a click at the start.
        out[i] = tone * std::exp(-t * 3.0f / seconds) * std::min(1.0f, t * 400.0f);
    }
    return out;
}

// Rockets and shells leaving a tube: a rising hiss over a thump.
std::vector<float> launch(Spec& s)
{
    float seconds = has(s.stem, "flame") ? 0.9f : 0.6f;
    std::vector<float> out = silence(seconds);
    LowPass lp;
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        // The hiss brightens with time, from 600 Hz to about 2400 Hz at 0.6 s, while flames keep a
        // steady 1200 Hz. The variant's shift moves this cutoff but not the 70 Hz thump.
        float hiss = lp.step(s.noise.next(), (has(s.stem, "flame") ? 1200.0f : 600.0f + 3000.0f * t) * s.shift());
        phase += 2.0f * pi * 70.0f / rate;
        out[i] = hiss * 1.5f * std::min(1.0f, t * 30.0f) * std::exp(-t * 2.5f) + 0.8f * std::sin(phase) * std::exp(-t * 18.0f);
    }
    return out;
}

// Metal on metal: inharmonic partials ringing down.
std::vector<float> clang(Spec& s)
{
    bool heavy = has(s.stem, "heavy") || has(s.stem, "hammering");
    float base = (heavy ? 220.0f : 520.0f) * s.shift();
    const float ratios[5] = {1.0f, 2.76f, 5.4f, 8.93f, 13.3f};
    std::vector<float> out = silence(heavy ? 0.9f : 0.5f);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float v = 0.0f;
        // Higher partials start quieter and fade faster, which leaves the base tone ringing last.
        // The top one is 520 x 13.3 = 6916 Hz before the shift, and has to stay below half the
        // sample rate to avoid aliasing.
        for (int k = 0; k < 5; ++k)
            v += std::sin(2.0f * pi * base * ratios[k] * t) * std::exp(-t * (4.0f + 3.0f * float(k))) / float(k + 1);
        v += s.noise.next() * std::exp(-t * 60.0f);
        out[i] = v;
    }
    if (has(s.stem, "hammering")) {
        // Three blows.
        std::vector<float> three = silence(1.2f);
        // Blows start 0.35 s apart and are added, so their 0.9 s tails overlap. The second bound
        // in the inner loop cuts the tails at 1.2 s; the third blow, starting at 0.7 s, keeps its
        // first 0.5 s.
        for (int blow = 0; blow < 3; ++blow)
            for (size_t i = 0; i < out.size() && size_t(blow) * size_t(0.35f * rate) + i < three.size(); ++i)
                three[size_t(blow) * size_t(0.35f * rate) + i] += out[i];
        return three;
    }
    return out;
}

// Something landing on a material: the material sets the brightness and ring.
std::vector<float> impact(Spec& s)
{
    // Later matches overwrite earlier ones, but only "metal" and "wood" set ring. A stem with both
    // "metal" and "fall" gets the dull fall settings and keeps the 1400 Hz ring.
    float cutoff = 900.0f, thump = 90.0f, decay = 25.0f, ring = 0.0f;
    if (has(s.stem, "sand")) { cutoff = 2500.0f; thump = 60.0f; decay = 18.0f; }
    if (has(s.stem, "rock")) { cutoff = 1800.0f; thump = 140.0f; decay = 35.0f; }
    if (has(s.stem, "metal")) { cutoff = 4000.0f; thump = 180.0f; decay = 20.0f; ring = 1400.0f; }
    if (has(s.stem, "wood")) { cutoff = 1200.0f; thump = 220.0f; decay = 30.0f; ring = 420.0f; }
    if (has(s.stem, "snow")) { cutoff = 3500.0f; thump = 50.0f; decay = 14.0f; }
    if (has(s.stem, "fall") || has(s.stem, "thud")) { cutoff = 500.0f; thump = 55.0f; decay = 12.0f; }
    std::vector<float> out = burst(s, 0.3f, cutoff * s.shift(), thump * s.shift(), decay);
    for (size_t i = 0; ring > 0.0f && i < out.size(); ++i) {
        float t = float(i) / rate;
        out[i] += 0.35f * std::sin(2.0f * pi * ring * s.shift() * t) * std::exp(-t * 14.0f);
    }
    return out;
}

// A short buzzy vowel with a pitch contour: bot chatter, hurt and death cries.
std::vector<float> voice(Spec& s)
{
    bool bot = has(s.stem, "bot_");
    bool death = has(s.stem, "die") || has(s.stem, "death");
    float seconds = death ? 0.9f : bot ? 0.45f : 0.35f;
    float pitch = (bot ? 300.0f : has(s.stem, "giant") ? 70.0f : has(s.stem, "zizedir") ? 260.0f : 160.0f) * s.shift();
    // Hashes the stem without its number, so variants of one voice share a wobble rate of 3 to 7
    // Hz and differ in pitch.
    uint32_t h = hashOf(s.stem);
    std::vector<float> out = silence(seconds);
    LowPass formant;
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float contour = death ? 1.0f - 0.5f * t / seconds : 1.0f + 0.2f * std::sin(2.0f * pi * t * (3.0f + float(h % 5)));
        phase += 2.0f * pi * pitch * contour / rate;
        // Keeps the fractional part of the phase in turns and stretches it to -1 to 1, which gives
        // a sawtooth; bots use a square wave instead.
        float saw = 2.0f * (phase / (2.0f * pi) - std::floor(phase / (2.0f * pi))) - 1.0f;
        float v = bot ? (std::sin(phase) > 0.0f ? 0.6f : -0.6f) : saw;
        // The cutoff swings between 300 and 1500 Hz twice a second, which makes the buzz change
        // like a vowel.
        v = formant.step(v, 900.0f + 600.0f * std::sin(2.0f * pi * t * 2.0f));
        // Fades in over 20 ms and out over the last 50 ms, so neither end clicks.
        out[i] = v * 2.0f * std::min(1.0f, t * 50.0f) * std::min(1.0f, (seconds - t) * 20.0f);
    }
    return out;
}

// Interface tones: a pair of short sine blips, the pitch from the name.
std::vector<float> blip(Spec& s)
{
    uint32_t h = hashOf(s.stem);
    // The name's hash picks one of twelve pitches from 600 to 1370 Hz, before the shift.
    float first = (600.0f + float(h % 12) * 70.0f) * s.shift();
    bool rising = has(s.stem, "level_up") || has(s.stem, "collect") || has(s.stem, "buy") || has(s.stem, "revive");
    int notes = has(s.stem, "level_up") ? 4 : has(s.stem, "beep") || has(s.stem, "button") ? 1 : 2;
    float noteLength = has(s.stem, "camera") ? 0.05f : 0.09f;
    std::vector<float> out = silence(noteLength * float(notes) + 0.05f);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        // The buffer has 0.05 s more than its notes need; the clamp gives that tail to the last
        // note instead of starting an extra one.
        int note = std::min(notes - 1, int(t / noteLength));
        float local = t - float(note) * noteLength;
        // The factors are about four semitones up or three down per note. The four rising notes of
        // "level_up" therefore run f, 1.26f, 1.59f and 2f, a full octave.
        float f = first * std::pow(rising ? 1.26f : 0.84f, float(note));
        out[i] = std::sin(2.0f * pi * f * t) * std::exp(-local * 30.0f);
        if (has(s.stem, "camera"))
            out[i] = s.noise.next() * std::exp(-local * 60.0f);
    }
    return out;
}

// Alarms: a wailing sweep.
std::vector<float> siren(Spec& s)
{
    std::vector<float> out = silence(1.6f);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        // Sweeps between 300 and 1000 Hz before the shift. At 1.25 Hz the 1.6 s buffer holds
        // exactly two wails.
        float f = (650.0f + 350.0f * std::sin(2.0f * pi * t * 1.25f)) * s.shift();
        phase += 2.0f * pi * f / rate;
        out[i] = (std::sin(phase) > 0.0f ? 0.5f : -0.5f) * std::min(1.0f, (1.6f - t) * 8.0f);
    }
    return out;
}

// Machinery: ratchets, servos, doors, power coming up, teleports.
std::vector<float> machine(Spec& s)
{
    bool sweepUp = has(s.stem, "power_up") || has(s.stem, "teleport") || has(s.stem, "windup") || has(s.stem, "cloak1") ||
                   has(s.stem, "latch");
    bool sweepDown = has(s.stem, "cloak2") || has(s.stem, "_end");
    float seconds = has(s.stem, "door") ? 1.0f : has(s.stem, "teleport") || has(s.stem, "windup") ? 0.8f : 0.5f;
    std::vector<float> out = silence(seconds);
    float phase = 0.0f;
    LowPass lp;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float f = 220.0f * s.shift();
        // Rises from one to four times the base pitch; the downward sweep mirrors it. The two
        // tests are independent, so a stem matching both multiplies the factors and peaks halfway
        // at 2.5 x 2.5 = 6.25.
        if (sweepUp)
            f *= 1.0f + 3.0f * t / seconds;
        if (sweepDown)
            f *= 4.0f - 3.0f * t / seconds;
        phase += 2.0f * pi * f / rate;
        // Opens the noise for the first 15% of each cycle, 22 times a second or 14 for a reload,
        // which makes separate clicks.
        float ratchet = std::fmod(t * (has(s.stem, "reload") ? 14.0f : 22.0f), 1.0f) < 0.15f ? 1.0f : 0.0f;
        float v = 0.5f * std::sin(phase) + 0.6f * lp.step(s.noise.next(), 3000.0f) * ratchet;
        // Replaces the tone and ratchet entirely with a noise swell that starts and ends at zero.
        // The filter and noise have already advanced once for this sample, so they run twice per
        // sample here.
        if (has(s.stem, "slosh") || has(s.stem, "rustle") || has(s.stem, "jump_pack"))
            v = lp.step(s.noise.next(), has(s.stem, "slosh") ? 700.0f : 2500.0f) * 2.0f * std::sin(pi * t / seconds);
        out[i] = v * std::min(1.0f, t * 80.0f) * std::min(1.0f, (seconds - t) * 10.0f);
    }
    return out;
}

// Loops the game keeps playing: whole periods so the seam does not click.
std::vector<float> loop(Spec& s)
{
    // A tone fits whole periods into 2 s when its frequency is a multiple of 0.5 Hz, as 110, 220
    // and 3 Hz are. The variant's shift is left out here because it would break that.
    std::vector<float> out = silence(2.0f);
    LowPass lp, lp2;
    // An unnumbered name counts as level 1. For the zip line that is a 320 Hz whine, rising to 560
    // Hz at level 3.
    float level = float(s.variant > 0 ? s.variant : 1);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float v;
        if (has(s.stem, "underwater"))
            v = lp.step(s.noise.next(), 200.0f) * 3.0f + 0.2f * std::sin(2.0f * pi * 3.0f * t);
        else if (has(s.stem, "rain"))
            v = lp.step(s.noise.next(), 5000.0f) * 0.8f;
        else if (has(s.stem, "laser"))
            v = 0.5f * std::sin(2.0f * pi * 110.0f * t) + 0.25f * std::sin(2.0f * pi * 220.0f * t + std::sin(2.0f * pi * 2.0f * t));
        else if (has(s.stem, "minigun"))
            v = lp.step(s.noise.next(), 4000.0f) * 1.5f * std::exp(-std::fmod(t, 0.05f) * 80.0f);
        else  // the zip line's whine rises with its speed level
            v = 0.4f * std::sin(2.0f * pi * (200.0f + 120.0f * level) * t) + lp2.step(s.noise.next(), 400.0f * level) * 0.8f;
        out[i] = v;
    }
    return out;
}

// The menu and attack music: a four-chord loop with bass, chords and an arpeggio.
std::vector<float> music(Spec& s)
{
    const float bpm = has(s.stem, "main_menu") ? 84.0f : 112.0f + 8.0f * float(s.variant);
    const float beat = 60.0f / bpm;
    const int bars = 4;
    // Four bars of four beats, played twice: 32 beats, or 16 s at the 120 bpm of variant 1.
    float seconds = beat * 4.0f * float(bars) * 2.0f;
    // Root notes in semitones from A2, one chord per bar; minor chords.
    static const int progressions[6][4] = {{0, 8, 3, 10}, {0, 5, 7, 3}, {0, 3, 8, 7}, {0, 10, 8, 7},
                                           {0, 7, 5, 3},  {0, 8, 10, 7}};
    // Wraps around the six rows, so variant 6 plays the same progression as an unnumbered name.
    const int* roots = progressions[s.variant % 6];
    std::vector<float> out = silence(seconds);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        int beatIndex = int(t / beat);
        int bar = (beatIndex / 4) % bars;
        float root = 110.0f * std::pow(2.0f, float(roots[bar]) / 12.0f);
        float inBeat = t - float(beatIndex) * beat;
        float bass = std::sin(2.0f * pi * root * 0.5f * t) * std::exp(-inBeat * 3.0f);
        float chord = 0.0f;
        for (int k : {0, 3, 7})
            chord += std::sin(2.0f * pi * root * 2.0f * std::pow(2.0f, float(k) / 12.0f) * t);
        // Sixteenth notes: four steps per beat, each picking the next arpeggio entry, two octaves
        // above the root.
        int step = int(t / (beat / 4.0f)) % 4;
        static const int arpeggio[4] = {0, 7, 12, 3};
        float note = root * 4.0f * std::pow(2.0f, float(arpeggio[step]) / 12.0f);
        float inStep = std::fmod(t, beat / 4.0f);
        float arp = std::sin(2.0f * pi * note * t) * std::exp(-inStep * 12.0f);
        float drum = has(s.stem, "in_game") ? s.noise.next() * std::exp(-inBeat * 40.0f) * 0.5f : 0.0f;
        out[i] = 0.5f * bass + 0.12f * chord + 0.3f * arp + drum;
    }
    return out;
}

// Ambient beds: wind, surf, water and jungle calls over filtered noise.
std::vector<float> ambient(Spec& s)
{
    std::vector<float> out = silence(8.0f);
    LowPass lp;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        // The swell makes one full cycle in the 8 s buffer, or two for a beach, so the level at
        // the end meets the level at the start. It ranges from 0.2 to 1.
        float swell = 0.6f + 0.4f * std::sin(2.0f * pi * t / 8.0f * (has(s.stem, "beach") ? 2.0f : 1.0f));
        float cutoff = has(s.stem, "wind") ? 500.0f + 400.0f * swell : has(s.stem, "water") ? 300.0f : 900.0f;
        float v = lp.step(s.noise.next(), cutoff) * 2.0f * swell;
        if (has(s.stem, "jungle")) {
            float call = std::fmod(t, 1.7f);
            v += 0.3f * std::sin(2.0f * pi * (2200.0f + 800.0f * std::sin(2.0f * pi * 8.0f * call)) * t) *
                 std::exp(-call * 12.0f);
        }
        out[i] = v;
    }
    return out;
}

using Recipe = std::vector<float> (*)(Spec&);

// name is reported to the caller through SynthesisedSound; a stem containing any one of the words
// selects the recipe.
struct RecipeRule {
    const char* name;
    std::vector<const char*> words;
    Recipe recipe;
};

const std::vector<RecipeRule>& rules()
{
    // Order matters, because the first rule with a matching word wins. "plasma_explosion" is an
    // explosion rather than a zap, and "rocket_reload" is a launch rather than a machine sound. A
    // new word has to be checked against the rules above it as well as those below.
    static const std::vector<RecipeRule> table = {
        {"loop", {"_loop", "rain"}, loop},
        {"explosion", {"explosion"}, explosion},
        {"clang", {"clang", "hammering"}, clang},
        {"impact", {"impact", "thud"}, impact},
        {"voice", {"bot_", "player_hurt", "player_die", "zizedir_hurt", "giant_death"}, voice},
        {"siren", {"siren", "sfx_alert", "alert_player_death"}, siren},
        {"blip", {"alert_message", "notification", "ping", "beep", "button", "blip", "buy", "collect", "level_up",
                  "camera", "scanner", "player_revive"}, blip},
        {"launch", {"rocket", "launcher", "mortar", "howitzer", "mirv", "icbm", "gas_canister", "grapple", "flame"},
         launch},
        {"gunshot", {"gunshot", "_mg", "rifle", "shotgun", "50cal", "minigun_end", "blaster"}, gunshot},
        {"zap", {"laser", "plasma", "zap", "disintegrator", "electric", "freeze", "void", "orbital", "shrink",
                 "anti_gravity", "power_sword"}, zap},
        {"machine", {"mech", "build", "power_up", "reload", "door", "zip_line", "teleport", "cloak", "jump_pack",
                     "slosh", "rustle", "windup"}, machine},
    };
    return table;
}

}  // namespace

bool synthesiseSound(const std::string& fileName, SynthesisedSound& out, std::string& error)
{
    size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    if (extension != "wav" && extension != "caf") {
        error = fileName + ": sounds are .wav or .caf";
        return false;
    }
    Spec spec;
    spec.caf = extension == "caf";
    spec.stem = fileName.substr(0, dot);
    // Splits off trailing digits: "zip_line_loop3" becomes stem "zip_line_loop" and variant 3. A
    // name made of digits alone has no stem to keep, so it is left whole with variant 0.
    size_t digits = spec.stem.find_last_not_of("0123456789");
    if (digits != std::string::npos && digits + 1 < spec.stem.size()) {
        spec.variant = std::stoi(spec.stem.substr(digits + 1));
        spec.stem.erase(digits + 1);
    }
    // Seeds from the full name, number and extension included, so variants of one stem get
    // different noise.
    spec.noise = Noise(hashOf(fileName));

    Recipe recipe = nullptr;
    // A .caf name can become only music or ambience; the rule table is for .wav names, and the
    // loop below stops at once for .caf.
    if (spec.caf) {
        bool isMusic = has(spec.stem, "main_menu") || has(spec.stem, "in_game");
        recipe = isMusic ? music : has(spec.stem, "ambient_") ? ambient : nullptr;
        out.recipe = isMusic ? "music" : "ambient";
    }
    for (const RecipeRule& rule : rules()) {
        if (recipe || spec.caf)
            break;
        for (const char* word : rule.words) {
            if (has(spec.stem, word)) {
                recipe = rule.recipe;
                out.recipe = rule.name;
                break;
            }
        }
    }
    if (!recipe) {
        error = fileName + ": no sound recipe covers this name";
        return false;
    }
    std::vector<float> wave = recipe(spec);
    float peak = 0.0f;
    for (float v : wave)
        peak = std::max(peak, std::fabs(v));
    // Scales the loudest sample to 0.8 of full range, or 26214, so the rounding below cannot
    // overflow 16 bits. A silent wave gets gain 0 instead of a division by zero.
    float gain = peak > 0.0f ? 0.8f / peak : 0.0f;
    out.samples.resize(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        out.samples[i] = static_cast<int16_t>(std::lround(wave[i] * gain * 32767.0f));
    return true;
}
