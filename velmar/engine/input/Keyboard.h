#pragma once

// Whether a hardware keyboard is there; widgets show and honour key
// bindings only then. Set at start-up by the device plug-in.
extern bool keyboardAvailable;
