/*
 * Makes this program's graphics tests run on an ES 3 context.
 */
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"

int testContextVersion()
{
    return 30;
}
