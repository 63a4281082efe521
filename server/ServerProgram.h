#pragma once

#include <atomic>
#include <ostream>

namespace cvserver
{
	// The whole program: parses the arguments, binds the six sockets, prints
	// the listening lines, serves until stop becomes true (or SIGINT/SIGTERM
	// when installSignals), prints the stopped line. Returns the exit status:
	// 0 done, 1 a failure it explains (a port taken), 2 wrong usage.
	int runServer(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
	              std::atomic<bool>& stop, bool installSignals);
}
