#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/ui/Progress.h"
#include "velmar/engine/ui/UIComponent.h"

class Sprite;
class TextField;

// Shows a Progress fraction as one fill that grows along the bar, or as a
// row of segments of which a part is lit; optionally textured, coloured by
// thresholds of the fraction, with a numeric label and two markers that
// follow the fill.
class ProgressBar : public UIComponent, public Progress {
public:
    static constexpr int32_t kPartOverlay = 2099;
    static constexpr int32_t kPartStartMarker = 2098;
    static constexpr int32_t kPartEndMarker = 2097;

    ProgressBar(int32_t colour, float barWidth, float barHeight);
    ProgressBar(int32_t colour, float barWidth, float barHeight, float minimum, float maximum, float initial);
    ~ProgressBar() override;

    virtual std::vector<Sprite*> getSegments() const;
    // The bar's colour; a new one refreshes. An alpha of 0 or more also sets the node's own.
    int32_t getColor() const override;
    void setColor(int32_t colour, float newAlpha = -1.0f) override;
    virtual float getAlpha() const;
    virtual void setAlpha(float newAlpha);
    virtual void setTextureSize(float newWidth, float newHeight);
    // The one fill, or none when the bar is segmented.
    virtual Sprite* getFillSprite() const;
    void setRange(float minimum, float maximum) override;
    void setMin(float minimum) override;
    void setMax(float maximum) override;
    void setValue(bool force, float x) override;
    // One textured fill cropped to the fraction; missing sizes come from the frame or texture.
    virtual void setTexture(const std::string& name, int32_t frames, bool fit, float newWidth, float newHeight);
    // Rebuilds the segments; a step of 0 or less makes one continuous fill.
    virtual void build(const std::string& name, int32_t frames, bool fit, float step, float gap, float texWidth,
                       float texHeight);
    // The step follows from a wanted segment length.
    virtual void buildSegments(float length, const std::string& name, int32_t frames, bool fit, float gap,
                               float texWidth, float texHeight);
    // False when that fraction already has a colour.
    virtual bool addColorThreshold(int32_t colour, float fraction);
    virtual bool removeColorThreshold(float fraction);

    void updateLayout() override;

    Sprite* getBackground() const { return background; }
    Sprite* getOverlay() const { return overlay; }
    Sprite* getStartMarker() const { return startMarker; }
    Sprite* getEndMarker() const { return endMarker; }
    TextField* getLabel() const { return label; }

    bool fitToTexture = false;
    bool hasTexture = false;
    bool textureFill = false;
    float segmentStep = 0.0f;
    float segmentGap = 2.0f;
    int32_t barColor;
    float barAlpha = 1.0f;
    std::string textureName;
    int32_t textureFrames = 1;
    float textureWidth = 0.0f;
    float textureHeight = 0.0f;
    float segmentLength = 0.0f;
    std::vector<int32_t> thresholdColors;
    std::vector<float> thresholds;
    bool animated = false;
    bool dimInactive = false;
    bool roundDown = false;
    bool showLabel = false;
    bool fixedLabel = false;
    bool reverse = false;
    bool flipTextureRegion = false;
    bool scaleTexture = false;
    int32_t orientation = 1;  // 1 fills to the right, 0 upwards
    int32_t inactiveColor = -1;
    float labelOffsetX = 0.0f;
    float labelOffsetY = 0.0f;
    float startMarkerOffsetX = 0.0f;
    float startMarkerOffsetY = 0.0f;
    float endMarkerOffsetX = 0.0f;
    float endMarkerOffsetY = 0.0f;
    float overlayOffsetX = 0.0f;
    float overlayOffsetY = 0.0f;
    float tweenDuration = 0.2f;
    float tweenDelay = 0.0f;
    float inactiveAlpha = -1.0f;  // -1: a tenth of barAlpha (barAlpha for two-frame textures)
    std::string labelSuffix;

protected:
    void init(int32_t colour, float barWidth, float barHeight);
    bool horizontal() const { return orientation == 1; }
    float barLength() const { return horizontal() ? width : height; }
    void rebuild();
    void placeFollowers(Sprite* fill, float fillStart, float fillLength);
    void placeFollowersAtOffsets();
    void showContinuousFill(Sprite* fill, float f);
    void showTextureFill(Sprite* fill, float f);
    // A follower's spot along the bar.
    void placeAlong(DisplayObject* node, float along, float offsetAlong, float offsetAcross, float fillAcross);

    Sprite* background = nullptr;
    Sprite* overlay = nullptr;
    Sprite* startMarker = nullptr;
    Sprite* endMarker = nullptr;
    TextField* label = nullptr;
    std::vector<Sprite*> segments;
};
