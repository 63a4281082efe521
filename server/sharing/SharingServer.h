#pragma once

#include "server/sharing/SharingOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib
{
	class Server;
}

namespace cvserver
{
	class ServerLog;
	class SharingStore;

	// The fortress-sharing service over HTTP: POST /cindervale/client/<action>,
	// the one-time upload URLs /cindervale/client/put/<token> and the pictures
	// /cindervale/images/<imageKey>.png, on threads of its own.
	class SharingServer
	{
	public:
		SharingServer(const SharingOptions& options, SharingStore& store, ServerLog& log);
		~SharingServer();
		SharingServer(const SharingServer&) = delete;
		SharingServer& operator=(const SharingServer&) = delete;

		// Binds and starts serving; throws std::runtime_error when the address
		// cannot be bound. Returns the port bound.
		uint16_t start();
		void stop();

		// "http://ADDR:PORT/cindervale/client/"
		std::string clientAddress() const;

		// Tests: the clock of the put tokens' expiry, seconds since 1970.
		void setClock(int64_t (*now)());

	private:
		void setupRoutes();

		SharingOptions options;
		SharingStore& store;
		ServerLog& log;
		std::unique_ptr<httplib::Server> http;
		std::thread thread;
		uint16_t port = 0;
		int64_t (*clock)() = nullptr;
	};
}
