/*
 * Shows a value as a bar in one of several forms: a plain fill scaled to the fraction, a row of
 * segments lit up to it, or one texture cropped or stretched to it. The build method picks the
 * form, creates the sprites and stores its arguments, so that rebuild can repeat it after a change
 * of range. It ends in setValue, which works out the fraction, styles each sprite and moves the
 * label and markers to the fill. Changes of colour or alpha force setValue with the old value,
 * since an unforced call would return early.
 */
#include "velmar/engine/ui/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"

namespace {

// The size a texture or atlas frame shows at, from a sprite made only to ask.
void textureSizeOf(const std::string& name, float& w, float& h)
{
    auto* probe = new Sprite(name, 0.0f, 0.0f);
    w = probe->width;
    h = probe->height;
    delete probe;
}

}  // namespace

ProgressBar::ProgressBar(int32_t colour, float barWidth, float barHeight) : barColor(colour)
{
    init(colour, barWidth, barHeight);
}

ProgressBar::ProgressBar(int32_t colour, float barWidth, float barHeight, float minimum, float maximum, float initial)
    : Progress(minimum, maximum, initial), barColor(colour)
{
    init(colour, barWidth, barHeight);
}

ProgressBar::~ProgressBar()
{
    for (Sprite* segment : segments)
        removeChildAndRelease(segment);
    segments.clear();
}

// The parts must exist before build runs, since it reorders them and then places them through
// setValue. The label is made last, and updateLayout relies on that. The closing build has no
// texture and a step of 0, which gives one continuous fill.
void ProgressBar::init(int32_t colour, float barWidth, float barHeight)
{
    background = static_cast<Sprite*>(addPart(kPartBackground, new Sprite()));
    startMarker = static_cast<Sprite*>(addPart(kPartStartMarker, new Sprite()));
    endMarker = static_cast<Sprite*>(addPart(kPartEndMarker, new Sprite()));
    overlay = static_cast<Sprite*>(addPart(kPartOverlay, new Sprite()));
    label = static_cast<TextField*>(addPart(kPartLabel, new TextField(defaultFont, 6, 8, 9)));
    className = "ProgressBar";
    setSize(barWidth, barHeight);
    barColor = colour;
    build("", 1, false, 0.0f, 2.0f, 0.0f, 0.0f);
}

std::vector<Sprite*> ProgressBar::getSegments() const
{
    return segments;
}

int32_t ProgressBar::getColor() const
{
    return barColor;
}

// A negative alpha leaves the alpha alone. A given one goes to the component itself, unlike
// setAlpha, which changes the alpha of the segments.
void ProgressBar::setColor(int32_t colour, float newAlpha)
{
    if (newAlpha >= 0.0f) {
        alpha = newAlpha;
        appendCumulativeInvalidated(this);
    }
    if (colour == barColor)
        return;
    barColor = colour;
    // The new colour goes through setValue because a colour threshold may take precedence over it.
    setValue(true, value);
}

float ProgressBar::getAlpha() const
{
    return barAlpha;
}

void ProgressBar::setAlpha(float newAlpha)
{
    if (newAlpha == barAlpha)
        return;
    barAlpha = newAlpha;
    setValue(true, value);
}

void ProgressBar::setTextureSize(float newWidth, float newHeight)
{
    build(textureName, textureFrames, fitToTexture, segmentStep, segmentGap, newWidth, newHeight);
}

// Returns the one sprite that shows the whole fill, or null when the bar is split into several
// segments.
Sprite* ProgressBar::getFillSprite() const
{
    if (!segments.empty() && (textureFill || segments.size() == 1))
        return segments.front();
    return nullptr;
}

void ProgressBar::rebuild()
{
    build(textureName, textureFrames, fitToTexture, segmentStep, segmentGap, textureWidth, textureHeight);
}

void ProgressBar::setRange(float minimum, float maximum)
{
    // An unchanged range returns here, which spares the release and creation of all segments.
    if (minimum == minValue && maximum == maxValue)
        return;
    minValue = minimum;
    maxValue = maximum;
    rebuild();
}

void ProgressBar::setMin(float minimum)
{
    minValue = minimum;
    rebuild();
}

void ProgressBar::setMax(float maximum)
{
    maxValue = maximum;
    rebuild();
}

// Gives the bar the texture's size. A width or height of 0 or less is looked up, from the atlas
// frame if there is one: 0 by 12 with a frame of 200 by 20 makes a bar of 200 by 12. An empty name
// goes back to plain fills and keeps the bar's size.
void ProgressBar::setTexture(const std::string& name, int32_t frames, bool fit, float newWidth, float newHeight)
{
    // Set before build, which switches it off again when the bar gets two or more segments.
    textureFill = !name.empty();
    if (!name.empty()) {
        if (newWidth <= 0.0f || newHeight <= 0.0f) {
            float w = 0.0f;
            float h = 0.0f;
            if (TextureFrame* frame = findTextureFrame(name)) {
                w = frame->width;
                h = frame->height;
            } else {
                textureSizeOf(name, w, h);
            }
            if (newWidth <= 0.0f)
                newWidth = w;
            if (newHeight <= 0.0f)
                newHeight = h;
        }
        width = newWidth;
        height = newHeight;
        appendDimensionsInvalidated(this);
    }
    build(name, frames, fit, 0.0f, 0.0f, newWidth, newHeight);
}

void ProgressBar::buildSegments(float length, const std::string& name, int32_t frames, bool fit, float gap,
                                float texWidth, float texHeight)
{
    // Stays in force for later builds, where a length above 0 replaces the step passed in.
    segmentLength = length;
    build(name, frames, fit, 0.0f, gap, texWidth, texHeight);
}

void ProgressBar::build(const std::string& name, int32_t frames, bool fit, float step, float gap, float texWidth,
                        float texHeight)
{
    const float range = maxValue - minValue;
    float length = barLength();
    if (segmentLength > 0.0f) {
        // One gap is added to the bar because the last segment has none after it. A bar of 100
        // with segments of 18 and gaps of 2 gives 102 / 20, so 5 segments, and a range of 100
        // gives a step of 20.
        const auto fitting = static_cast<int32_t>((length + gap) / (segmentLength + gap));
        step = range / static_cast<float>(fitting);
    }
    segmentStep = step;
    segmentGap = gap;
    hasTexture = !name.empty();
    // On a rebuild, name refers to textureName itself; assigning a std::string to itself is
    // allowed.
    textureName = name;
    textureFrames = frames;
    textureWidth = texWidth;
    textureHeight = texHeight;
    fitToTexture = fit;

    // Rounded, not truncated, because the division can land just below a whole number and would
    // lose a segment.
    int32_t count = step > 0.0f ? static_cast<int32_t>(std::round(range / step)) : 1;
    // Cropping works on one sprite that spans the bar; several segments are each shown whole.
    if (count >= 2)
        textureFill = false;
    float t = step > 0.0f ? length / static_cast<float>(count) : length;
    if (step > 0.0f) {
        // Segments thinner than 1 are replaced by as many of size 1 as fit: a bar of 50 with gaps
        // of 2 holds 52 / 3, so 17. The step no longer matches the count then, but setValue lights
        // a share of the actual segments, so the display still follows the fraction.
        if (t < 1.0f && segmentLength <= 0.0f) {
            count = static_cast<int32_t>((length + gap) / (gap + 1.0f));
            t = 1.0f;
        } else {
            // count segments and count - 1 gaps fill the bar.
            t -= gap - gap / static_cast<float>(count);
        }
    }

    // Here the bar takes its size from the texture, not the other way round: 5 segments 16 wide
    // with gaps of 2 make it 88 wide.
    if (hasTexture && fit) {
        // Only one-frame textures are measured, since the probe sprite has no frame layout; with
        // two frames the size is used as passed.
        if (frames <= 1 && (textureWidth <= 0.0f || textureHeight <= 0.0f)) {
            float w = 0.0f;
            float h = 0.0f;
            textureSizeOf(name, w, h);
            if (textureWidth <= 0.0f)
                textureWidth = w;
            if (textureHeight <= 0.0f)
                textureHeight = h;
        }
        const float n = static_cast<float>(count);
        if (horizontal()) {
            width = n * textureWidth + (n - 1.0f) * gap;
            height = textureHeight;
            t = textureWidth;
        } else {
            width = textureWidth;
            height = n * textureHeight + (n - 1.0f) * gap;
            t = textureHeight;
        }
        appendDimensionsInvalidated(this);
        // The bar's size has just changed, so the centred parts are placed again.
        updateLayout();
    }

    // Every build replaces the segments, so pointers from getSegments or getFillSprite must be
    // fetched again afterwards.
    for (Sprite* segment : segments)
        removeChildAndRelease(segment);
    segments.clear();
    for (int32_t i = 0; i < count; ++i) {
        Sprite* segment = nullptr;
        if (hasTexture) {
            segment = new Sprite(name, textureWidth, textureHeight);
            if (frames >= 2)
                segment->setFrameLayout(2, 2, horizontal() ? 1 : 2);
        } else {
            segment = horizontal() ? new Fill(0xFFFFFF, t, height, 1.0f) : new Fill(0xFFFFFF, width, t, 1.0f);
        }
        const float along = static_cast<float>(i) * (t + segmentGap);
        if (horizontal())
            segment->setPosition(along, 0.0f, segment->z);
        else
            segment->setPosition(0.0f, along, segment->z);
        segments.push_back(segment);
        addChild(segment);
    }
    // The new segments were added at the end of the child list, so these parts move behind them
    // again, in this order, with the label last.
    for (DisplayObject* follower : {static_cast<DisplayObject*>(overlay), static_cast<DisplayObject*>(startMarker),
                                    static_cast<DisplayObject*>(endMarker), static_cast<DisplayObject*>(label)})
        setChildIndex(follower, getNumChildren() - 1);
    // Forced because the value may be unchanged while the sprites are new. It also brings the
    // value into a range that was changed just before a rebuild.
    setValue(true, value);
}

// Keeps the fractions in ascending order, with each colour at the same index in the second list.
// Duplicates are tested after clamping, so 1.5 is refused when 1.0 is already there.
bool ProgressBar::addColorThreshold(int32_t colour, float fraction)
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (std::find(thresholds.begin(), thresholds.end(), fraction) != thresholds.end())
        return false;
    const auto at = std::upper_bound(thresholds.begin(), thresholds.end(), fraction);
    // Taken before the insertion, which invalidates the iterator.
    const auto index = at - thresholds.begin();
    thresholds.insert(at, fraction);
    thresholdColors.insert(thresholdColors.begin() + index, colour);
    setValue(true, value);
    return true;
}

bool ProgressBar::removeColorThreshold(float fraction)
{
    // Matches exactly and without clamping: a threshold added as 1.5 is found only as 1.0.
    const auto at = std::find(thresholds.begin(), thresholds.end(), fraction);
    if (at == thresholds.end())
        return false;
    // The colour goes first, while the iterator into thresholds still gives its index.
    thresholdColors.erase(thresholdColors.begin() + (at - thresholds.begin()));
    thresholds.erase(at);
    return true;
}

// Used when there are no segments and so no fill to follow; only the coordinate along the bar is
// set.
void ProgressBar::placeFollowersAtOffsets()
{
    if (horizontal()) {
        if (!fixedLabel)
            label->setPosition(labelOffsetX, label->y, label->z);
        startMarker->setPosition(startMarkerOffsetX, startMarker->y, startMarker->z);
        endMarker->setPosition(endMarkerOffsetX, endMarker->y, endMarker->z);
    } else {
        if (!fixedLabel)
            label->setPosition(label->x, labelOffsetY, label->z);
        startMarker->setPosition(startMarker->x, startMarkerOffsetY, startMarker->z);
        endMarker->setPosition(endMarker->x, endMarkerOffsetY, endMarker->z);
    }
}

// The label and markers at a fill that runs from fillStart over fillLength along the bar.
void ProgressBar::placeFollowers(Sprite* fill, float fillStart, float fillLength)
{
    const float end = fillStart + fillLength;
    if (horizontal()) {
        // A fixed label is placed by updateLayout and must not follow the fill.
        if (!fixedLabel)
            label->setPosition(end + labelOffsetX, fill->y + labelOffsetY, label->z);
        startMarker->setPosition(fill->x - startMarker->width + startMarkerOffsetX, fill->y + startMarkerOffsetY,
                                 startMarker->z);
        endMarker->setPosition(end + endMarkerOffsetX, fill->y + endMarkerOffsetY, endMarker->z);
    } else {
        if (!fixedLabel)
            label->setPosition(labelOffsetX - label->width * 0.5f, end + labelOffsetY, label->z);
        startMarker->setPosition(startMarkerOffsetX - startMarker->width * 0.5f, end + startMarkerOffsetY,
                                 startMarker->z);
        endMarker->setPosition(endMarkerOffsetX - endMarker->width * 0.5f, end + endMarkerOffsetY, endMarker->z);
    }
}

// Scales the sprite instead of resizing it. With reverse, the fill is also moved so that it stays
// at the far end: for a bar of 200 and a fraction of 0.25 it starts at 150 with scale 0.25 and
// ends at 200.
void ProgressBar::showContinuousFill(Sprite* fill, float f)
{
    // A tween left from an earlier value would otherwise go on moving the fill away from the new
    // one.
    stopAnimationsOf(fill, false);
    const float length = barLength();
    const float start = reverse ? (1.0f - f) * length : 0.0f;
    if (!animated) {
        if (horizontal()) {
            fill->setPosition(start, fill->y, fill->z);
            fill->setScale(f, fill->scaleY, fill->scaleZ);
        } else {
            fill->setPosition(fill->x, start, fill->z);
            fill->setScale(fill->scaleX, f, fill->scaleZ);
        }
        placeFollowers(fill, start, length * f);
        return;
    }
    const float end = start + length * f;
    struct Follower {
        DisplayObject* node;
        float offsetX;
        float offsetY;
    };
    std::vector<Follower> followers;
    if (!fixedLabel)
        followers.push_back({label, labelOffsetX, labelOffsetY});
    followers.push_back({startMarker, startMarkerOffsetX, startMarkerOffsetY});
    followers.push_back({endMarker, endMarkerOffsetX, endMarkerOffsetY});
    if (horizontal()) {
        tweenX(fill, 2, &fill->x, true, tweenDuration, start, tweenDelay);
        tweenScaleX(fill, 2, &fill->scaleX, true, tweenDuration, f, tweenDelay);
        for (const Follower& follower : followers) {
            DisplayObject* node = follower.node;
            // The coordinate across the bar is set at once. The one along it is tweened with the
            // fill's duration and delay, so both arrive together.
            node->setPosition(node->x, fill->y + follower.offsetY, node->z);
            tweenX(node, 2, &node->x, true, tweenDuration, end + follower.offsetX, tweenDelay);
        }
    } else {
        tweenY(fill, 2, &fill->y, true, tweenDuration, start, tweenDelay);
        tweenScaleY(fill, 2, &fill->scaleY, true, tweenDuration, f, tweenDelay);
        for (const Follower& follower : followers) {
            DisplayObject* node = follower.node;
            node->setPosition(follower.offsetX - node->width * 0.5f, node->y, node->z);
            tweenY(node, 2, &node->y, true, tweenDuration, end + follower.offsetY, tweenDelay);
        }
    }
}

// Works with two lengths: the one the texture takes up on the bar and the one of its region in
// texture pixels. With scaleTexture the sprite is stretched to the fraction. Otherwise the region
// is cropped, or stretched whole when the shown length exceeds it.
void ProgressBar::showTextureFill(Sprite* fill, float f)
{
    // The region to crop, in texture pixels: the atlas frame, else the whole texture.
    float x0 = 0.0f, y0 = 0.0f, w0 = 0.0f, h0 = 0.0f;
    if (TextureFrame* frame = findTextureFrame(textureName)) {
        // Position and size are all divided by the size factor, with 0 counting as 1: a factor of
        // 0.5 turns an x of 10 into 20.
        const float frameScale = frame->sizeFactor != 0.0f ? 1.0f / frame->sizeFactor : 1.0f;
        x0 = static_cast<float>(frame->x) * frameScale;
        y0 = static_cast<float>(frame->y) * frameScale;
        w0 = frame->width * frameScale;
        h0 = frame->height * frameScale;
    } else if (TextureData* texture = fill->getTexture(); texture != nullptr && texture->loaded) {
        const float s = texture->scale != 0.0f ? texture->scale : 1.0f;
        w0 = static_cast<float>(texture->textureWidth) / s;
        h0 = static_cast<float>(texture->textureHeight) / s;
    }
    const bool along = horizontal();
    const float textureLength = along ? textureWidth : textureHeight;
    const float regionLength = along ? w0 : h0;
    const float acrossRegion = along ? h0 : w0;
    // Cut down to whole units, so 0.333 of 200 shows 66.
    const float shown = static_cast<float>(static_cast<int32_t>(f * textureLength));
    // Fits the region to the bar across its direction, so a region 40 high on a texture height of
    // 20 gets scale 0.5. An unknown region size of 0 is skipped, as it would divide by zero.
    if (acrossRegion > 0.0f) {
        if (along)
            fill->setScale(fill->scaleX, textureHeight / acrossRegion, fill->scaleZ);
        else
            fill->setScale(textureWidth / acrossRegion, fill->scaleY, fill->scaleZ);
    }
    auto setAlong = [&](float position, float scale) {
        if (along) {
            fill->setPosition(position, fill->y, fill->z);
            fill->setScale(scale, fill->scaleY, fill->scaleZ);
        } else {
            fill->setPosition(fill->x, position, fill->z);
            fill->setScale(fill->scaleX, scale, fill->scaleZ);
        }
    };
    // An earlier call may have hidden the sprite because nothing was left of it.
    fill->setVisible(1);
    if (scaleTexture) {
        const float spriteLength = along ? fill->width : fill->height;
        const float scale = spriteLength > 0.0f ? f * textureLength / spriteLength : 0.0f;
        setAlong(reverse ? textureLength * (1.0f - f) : 0.0f, scale);
    } else if (shown > regionLength) {
        // There are not enough pixels to crop from, so the whole region is used and stretched: 150
        // shown from 100 gives scale 1.5.
        fill->setTextureRegion(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w0),
                               static_cast<int32_t>(h0));
        setAlong(0.0f, regionLength > 0.0f ? shown / regionLength : 1.0f);
    } else {
        const float cut = static_cast<float>(static_cast<int32_t>(regionLength - shown));
        // Less than one pixel would remain, so the sprite is hidden instead of being given an
        // empty region.
        if (regionLength - cut < 1.0f) {
            fill->setVisible(0);
        } else {
            // Either flag alone keeps the far part of the texture; both together keep the near
            // part. With a region of 100 and 30 shown, cut is 70: the region becomes 30 long and,
            // for the far part, starts 70 further in. Under reverse the sprite itself also moves
            // by 70, so its end stays at 100.
            const bool farPart = flipTextureRegion != reverse;
            float rx = x0, ry = y0, rw = w0, rh = h0;
            if (along) {
                rw -= cut;
                if (farPart)
                    rx += cut;
            } else {
                rh -= cut;
                if (farPart)
                    ry += cut;
            }
            fill->setTextureRegion(static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(rw),
                                   static_cast<int32_t>(rh));
            setAlong(reverse ? cut : 0.0f, 1.0f);
        }
    }

    // Read only now, because the branches above may have moved the fill.
    const float fillX = fill->x;
    const float fillY = fill->y;
    if (along) {
        if (!fixedLabel)
            label->setPosition(fillX + shown + labelOffsetX, fillY + labelOffsetY, label->z);
        startMarker->setPosition(fillX - startMarker->width + startMarkerOffsetX, fillY + startMarkerOffsetY,
                                 startMarker->z);
        endMarker->setPosition(fillX + shown + endMarkerOffsetX, fillY + endMarkerOffsetY, endMarker->z);
    } else {
        if (!fixedLabel)
            label->setPosition(labelOffsetX - label->width * 0.5f, fillY + shown + labelOffsetY, label->z);
        startMarker->setPosition(startMarkerOffsetX - startMarker->width * 0.5f,
                                 fillY - startMarker->height + startMarkerOffsetY, startMarker->z);
        endMarker->setPosition(endMarkerOffsetX - endMarker->width * 0.5f, fillY + shown + endMarkerOffsetY,
                               endMarker->z);
    }
}

// Stores the value through the base class first, so everything below works with the clamped or
// wrapped number, then brings the label, segments and markers in line with it.
void ProgressBar::setValue(bool force, float x)
{
    if (!force && x == value)
        return;
    Progress::setValue(force, x);
    float f = getFraction();
    // An empty range has no fraction; it shows as an empty bar.
    if (!std::isfinite(f))
        f = 0.0f;

    if (showLabel) {
        // The label rounds the same way as the segments below: 41.2 reads 41 with roundDown and 42
        // without.
        label->setTextFormat("%.0f", static_cast<double>(roundDown ? std::floor(value) : std::ceil(value)));
        label->appendText(labelSuffix);
    } else {
        label->setText("");
    }
    // Stopped for every form of bar, so that an old tween cannot pull the markers or label away
    // from where they are put below.
    stopAnimationsOf(startMarker, false);
    stopAnimationsOf(endMarker, false);
    stopAnimationsOf(label, false);

    const auto count = static_cast<float>(segments.size());
    // Stays 1 without a step, so the single fill is handled as lit even at 0. With a step, 5
    // segments at 0.41 give 2.05: 2 lit with roundDown, 3 without.
    int32_t lit = 1;
    if (segmentStep > 0.0f)
        lit = static_cast<int32_t>(roundDown ? std::floor(count * f) : std::ceil(count * f));
    int32_t colour = barColor;
    for (size_t i = 0; i < thresholds.size(); ++i) {
        // The first threshold at or above the fraction wins, which depends on the ascending order.
        // With thresholds at 0.25 and 0.5, a fraction of 0.3 takes the colour of 0.5, and 0.8
        // keeps the bar's own colour.
        if (thresholds[i] >= f) {
            colour = thresholdColors[i];
            break;
        }
    }
    if (segments.empty())
        placeFollowersAtOffsets();

    const bool twoFrames = hasTexture && textureFrames >= 2;
    const bool continuous = segmentStep <= 0.0f && !hasTexture;
    for (size_t i = 0; i < segments.size(); ++i) {
        Sprite* segment = segments[i];
        if (textureFill)
            showTextureFill(segment, f);
        if (static_cast<int32_t>(i) < lit) {
            segment->setColor(colour, -1.0f);
            if (twoFrames)
                segment->setFrame(0.0f);
            segment->alpha = textureFill && f == 0.0f ? 0.0f : barAlpha;
            appendCumulativeInvalidated(segment);
            if (continuous) {
                showContinuousFill(segment, f);
            } else if (!textureFill) {
                // Runs for each lit segment in turn, so the label and markers end up at the last
                // lit one.
                const float length = horizontal() ? segment->width * segment->scaleX : segment->height * segment->scaleY;
                placeFollowers(segment, horizontal() ? segment->x : segment->y, length);
            }
        } else if (twoFrames) {
            segment->setFrame(1.0f);
            // A negative inactiveAlpha means none was set. The second frame then shows at full bar
            // alpha, while plain segments below drop to a tenth of it, 0.8 to 0.08. Without
            // dimInactive, unlit segments vanish.
            segment->alpha = dimInactive ? (inactiveAlpha >= 0.0f ? inactiveAlpha : barAlpha) : 0.0f;
            appendCumulativeInvalidated(segment);
        } else {
            // A negative colour leaves the segment in the colour it last had.
            if (inactiveColor >= 0)
                segment->setColor(inactiveColor, -1.0f);
            segment->alpha = dimInactive ? (inactiveAlpha >= 0.0f ? inactiveAlpha : barAlpha * 0.1f) : 0.0f;
            appendCumulativeInvalidated(segment);
        }
    }
}

void ProgressBar::updateLayout()
{
    UIComponent::updateLayout();
    // A layout pass can come before init has made the parts. The label is made last, so once it is
    // there the overlay and background are too.
    if (label == nullptr)
        return;
    // The label takes the bar's full size, so its text aligns within the whole bar and its
    // position comes down to the two offsets.
    if (fixedLabel) {
        label->width = width;
        label->height = height;
        appendDimensionsInvalidated(label);
        label->setPosition((width - label->width) * 0.5f + labelOffsetX, (height - label->height) * 0.5f + labelOffsetY,
                           label->z);
    }
    // Overlay and background are centred at their own size, not stretched: an overlay 220 wide on
    // a bar of 200 starts at -10.
    overlay->setPosition((width - overlay->width) * 0.5f + overlayOffsetX,
                         (height - overlay->height) * 0.5f + overlayOffsetY, overlay->z);
    background->setPosition((width - background->width) * 0.5f, (height - background->height) * 0.5f,
                            background->z);
}
