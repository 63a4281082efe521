#pragma once

#include "server/ServerLog.h"
#include "server/sharing/SharingServer.h"
#include "server/sharing/SharingStore.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/platform/linux/HttpTransfer.h"
#include "velmar/services/INetworking.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// The sharing service on 127.0.0.1 (a system-chosen port) over a temporary
// data directory, and the game's side of a request: the form or multipart
// body built by the game's own networking code, sent by an HTTP client.
class SharingTestServer
{
public:
	struct Reply
	{
		int status = 0;
		std::string body;
		// the body as the game's reader takes it
		Data json;
		bool success() const { return status == 200 && json.has("success") && json.children.at("success").intValue != 0; }
		std::string message() const { return json.has("message") ? json.children.at("message").text : std::string(); }
	};

	// seconds since 1970 as the put tokens and upload dates see them
	static std::atomic<int64_t>& now()
	{
		static std::atomic<int64_t> value{1798000000};
		return value;
	}

	// `under`: the folder that gets the temporary directory.
	explicit SharingTestServer(cvserver::SharingOptions options = {}, const std::string& under = "/tmp")
		: options(std::move(options))
	{
		std::string pattern = under + "/cv_sharing_XXXXXX";
		root = mkdtemp(pattern.data());
		documents = root + "/documents/";
		std::filesystem::create_directories(documents);
		savedDocuments = documentsDirectory;
		documentsDirectory = documents;
		start();
	}

	~SharingTestServer()
	{
		stop();
		documentsDirectory = savedDocuments;
		std::filesystem::remove_all(root);
	}

	void start()
	{
		options.address = "127.0.0.1";
		options.port = 0;
		options.dataDir = dataDir();
		store = std::make_unique<cvserver::SharingStore>(options.dataDir);
		server = std::make_unique<cvserver::SharingServer>(options, *store, *log);
		server->setClock([] { return now().load(); });
		port = server->start();
	}

	void stop()
	{
		if(server)
			server->stop();
		server.reset();
		store.reset();
	}

	std::string dataDir() const { return root + "/data"; }
	std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/cindervale/client/"; }
	std::string logText() const { return logStream->str(); }

	// A documents-directory file for a multipart part.
	void writeDocument(const std::string& name, const std::string& bytes) const
	{
		std::ofstream out(documents + name, std::ios::binary);
		out << bytes;
	}

	// The request as the game sends it to base + action, or to the URL when it starts with "http".
	Reply post(const std::string& action, const std::map<std::string, std::string>& parameters,
	           const std::map<std::string, std::string>& files = {}, bool sign = true)
	{
		NetworkingRequest request;
		request.url = action.rfind("http", 0) == 0 ? action : base() + action;
		request.parameters = parameters;
		request.files = files;
		request.sign = sign;
		HttpTransferRequest transfer;
		std::string reason;
		if(!IOSPluginNetworking::buildTransfer(request, transfer, reason))
			return Reply{-1, reason, Data()};
		return send(transfer);
	}

	// The game's request as built, before it is sent: for tests that spoil it.
	HttpTransferRequest build(const std::string& action, const std::map<std::string, std::string>& parameters,
	                          const std::map<std::string, std::string>& files = {})
	{
		NetworkingRequest request;
		request.url = action.rfind("http", 0) == 0 ? action : base() + action;
		request.parameters = parameters;
		request.files = files;
		HttpTransferRequest transfer;
		std::string reason;
		IOSPluginNetworking::buildTransfer(request, transfer, reason);
		return transfer;
	}

	// Sent by the game's own transport (libcurl), as a running game sends it.
	Reply send(HttpTransferRequest transfer)
	{
		for(auto& [name, value] : transfer.headers)
			if(name == "Content-Length")
				value = std::to_string(transfer.body.size());
		struct Listener : HttpTransferListener
		{
			void onTransferResponse(int s, int64_t) override { status = s; body.clear(); }
			void onTransferData(const char* bytes, size_t count) override { body.append(bytes, count); }
			void onTransferBytesSent(int64_t, int64_t) override {}
			void onTransferFailed(const std::string& why) override { reason = why; done = true; }
			void onTransferFinished() override { done = true; }
			int status = 0;
			std::string body;
			std::string reason;
			bool done = false;
		} listener;
		HttpTransferPool pool;
		HttpTransfer http(pool, &listener);
		if(!http.start(transfer))
			return Reply{-1, "the transfer did not start", Data()};
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while(!listener.done && std::chrono::steady_clock::now() < deadline)
		{
			pool.perform();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		if(!listener.done)
			return Reply{-1, "no answer in time", Data()};
		// a status of 400 or more is a failure to the game, its body still read
		if(listener.status == 0)
			return Reply{-1, "failed: " + listener.reason, Data()};
		return reply(listener.status, listener.body);
	}

	// Sent by an HTTP client of the test's own.
	Reply sendPlain(const HttpTransferRequest& transfer)
	{
		const std::string prefix = "http://127.0.0.1:" + std::to_string(port);
		const std::string path = transfer.url.substr(prefix.size());
		httplib::Headers headers;
		std::string contentType;
		for(const auto& [name, value] : transfer.headers)
		{
			if(name == "Content-Type")
				contentType = value;
			else if(name != "Content-Length")
				headers.emplace(name, value);
		}
		httplib::Client client("127.0.0.1", port);
		client.set_read_timeout(20, 0);
		client.set_write_timeout(20, 0);
		auto result = transfer.method == "GET" ? client.Get(path.c_str(), headers) : client.Post(path.c_str(), headers, transfer.body, contentType.c_str());
		if(!result)
			return Reply{-1, "no answer: " + httplib::to_string(result.error()), Data()};
		return reply(result->status, result->body);
	}

	Reply get(const std::string& path)
	{
		httplib::Client client("127.0.0.1", port);
		auto result = client.Get(path.c_str());
		if(!result)
			return Reply{-1, "no answer", Data()};
		return reply(result->status, result->body);
	}

	static Reply reply(int status, const std::string& body)
	{
		Reply r{status, body, Data()};
		if(!body.empty() && body[0] == '{')
			r.json = parseDataJsonKeepingNumberText(body);
		return r;
	}

	cvserver::SharingOptions options;
	std::string root;
	std::string documents;
	uint16_t port = 0;
	std::unique_ptr<cvserver::SharingStore> store;

private:
	std::string savedDocuments;
	std::unique_ptr<std::ostringstream> logStream = std::make_unique<std::ostringstream>();
	std::unique_ptr<cvserver::ServerLog> log = std::make_unique<cvserver::ServerLog>(*logStream);
	std::unique_ptr<cvserver::SharingServer> server;
};
