#include "velmar/engine/graphics/ShaderStateController.h"

// Gives the abstract controller interface its out-of-line virtual destructor.
ShaderStateController::~ShaderStateController() = default;
