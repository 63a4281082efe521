#include <cstdlib>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"

namespace {

// Mesa reads this once, before its first context: from then on every
// context of the process is a strict OpenGL ES 2.0 one.
struct StrictEs2 {
    StrictEs2() { setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1); }
} strictEs2;

}  // namespace

int testContextVersion()
{
    return 20;
}
