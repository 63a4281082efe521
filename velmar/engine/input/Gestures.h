#pragma once

// Appends the engine's recognisers to gestureListeners, in this order: for
// 2, 3, 4 and 5 fingers a press, a release and a tap recogniser, then a
// pinch and a swipe. It does not clear the list; the engine view calls it
// once. The recognisers live as long as the program.
void installDefaultGestures();
