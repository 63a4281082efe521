/*
 * Builds the sprite in its constructor: frame extent first, then display size, an optional flat
 * colour and alpha, queuing the matching updates on the way.
 */
#include "velmar/engine/scene/Fill.h"

Fill::Fill(int32_t rgb, float fillWidth, float fillHeight, float fillAlpha, float displayWidth, float displayHeight)
{
    className = "Fill";
    setFrameExtent(fillWidth, fillHeight);
    width = displayWidth != 0.0f ? displayWidth : fillWidth;
    height = displayHeight != 0.0f ? displayHeight : fillHeight;
    appendDimensionsInvalidated(this);
    if (rgb >= 0) {
        setUntextured(true);
        setColor(rgb, -1.0f);
    }
    alpha = fillAlpha;
    appendCumulativeInvalidated(this);
}
