#pragma once

#include <string>

class MovieController;
class MoviePlayerHelper;

// Test access to the movie glue. The game has no operation that places a
// movie request; tests place one here.
void requestMovieForTesting(const std::string& name, bool localFile);
MovieController* getMovieControllerForTesting();
MoviePlayerHelper* getMoviePlayerHelperForTesting();
bool isMovieReadyForTesting();
float getMovieStartDelayForTesting();
