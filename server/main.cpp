/*
 * Runs the server on the standard streams until a signal ends it.
 */
#include "server/ServerProgram.h"

#include <atomic>
#include <iostream>

int main(int argc, char** argv)
{
	std::atomic<bool> stop{false};
	return cvserver::runServer(argc, argv, std::cout, std::cerr, stop, true);
}
