// Linked into the programs of the sanitised build that make GL contexts.
// Mesa unloads its driver when the last EGL display goes, and the driver's
// own caches then look like leaks to the leak checker, which can no longer
// see the driver's globals. Pinning the driver for the whole process keeps
// them visible (all of Mesa's DRI drivers are one file).
#include <dlfcn.h>
#include <link.h>

#include <string>

namespace {

struct KeepGLDriverLoaded {
    KeepGLDriverLoaded()
    {
        void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        link_map* map = nullptr;
        if (egl == nullptr || dlinfo(egl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
            return;
        std::string directory = map->l_name;
        directory.erase(directory.rfind('/') + 1);
        dlopen((directory + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
} keepGLDriverLoaded;

}  // namespace

// The leak checker's walk over each thread's dynamic TLS can trip over a TLS
// block of the driver's and crash the whole check. Nothing of ours is held
// only through TLS, so that walk is left out. What system libraries then seem
// to leak is what only their TLS points at: the dynamic loader's bookkeeping
// and SDL's per-thread data. They are suppressed by module, not by function:
// without the loader's debug symbols (a fresh machine has none) its frames
// carry no function names, and a loader allocation's stack ends in the loader.
// The session-bus library loses a read buffer of its own when SDL's event
// start-up finds no session bus and its auto-launch fails, as under Xvfb.
// OpenSSL keeps each thread's error state only through TLS as well (an HTTP
// library of the tests serving beside a GL context).
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:ld-linux-x86-64.so.2\n"
           "leak:libSDL2\n"
           "leak:libdbus-1.so.3\n"
           "leak:libcrypto.so.3\n";
}
