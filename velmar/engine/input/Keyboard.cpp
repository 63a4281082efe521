#include "velmar/engine/input/Keyboard.h"

bool keyboardAvailable = false;
