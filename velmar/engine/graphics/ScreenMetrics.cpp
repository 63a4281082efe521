#include "velmar/engine/graphics/ScreenMetrics.h"

ScreenMetrics screenMetrics;
