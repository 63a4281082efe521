#include "velmar/engine/input/GestureListener.h"

std::vector<GestureListener*> gestureListeners;
bool gesturesEnabled = true;
