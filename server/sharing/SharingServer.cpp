/*
 * Answers the sharing requests over HTTP and turns them into calls on the store. The constructor
 * registers the routes, start() binds and runs the listening loop on its own thread, and stop()
 * ends that loop and joins the thread. A handler body runs inside a shared wrapper: it reads the
 * form, checks the signature and field ranges, calls the store and writes a JSON reply or raw
 * bytes. Anything wrong is thrown as a Refusal, which the wrapper turns into the reply and a log
 * line. An upload takes two requests: get_put hands out a short-lived link, and the multipart POST
 * to that link spends it.
 */
#include "server/sharing/SharingServer.h"

#include "server/ServerLog.h"
#include "server/sharing/SharingProtocol.h"
#include "server/sharing/SharingStore.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <stdexcept>

namespace cvserver
{
	namespace
	{
		const char* const CLIENT_PATH = "/cindervale/client/";
		const char* const IMAGES_PATH = "/cindervale/images/";
		// An upload link lives 600 seconds: one handed out at clock value 1000 is stored with
		// expiry 1600 and is refused from 1600 on.
		const int64_t PUT_TOKEN_SECONDS = 10 * 60;
		// Applies to one plain form field of the multipart upload; the saved game and the picture
		// have their own limits from the options.
		const size_t MAX_FIELD_BYTES = 4096;
		// Eight bytes with no zero among them, so comparing against this C string covers the whole
		// signature.
		const char* const PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

		int64_t systemClock()
		{
			return static_cast<int64_t>(std::time(nullptr));
		}

		// A request refused: what the client shows after "Error: ".
		struct Refusal
		{
			// Not derived from std::exception, so the wrapper's first catch takes it and its text
			// goes to the client as it is.
			std::string message;
			// Most refusals keep 200, and the client learns of them from the JSON's success value.
			// A throw names another status where the status itself matters, as with 404 for a
			// missing download.
			int status = 200;
		};

		// The form fields of one request, each name once.
		using Fields = std::map<std::string, std::string>;

		// The form's fields; a name given twice is refused.
		Fields formFields(const httplib::Request& req)
		{
			Fields fields;
			// The parsed parameters may repeat a name, while a map keeps one value for it.
			// Refusing the repeat means the signature is computed over exactly the values the
			// action later reads.
			for(const auto& [name, value] : req.params)
				if(!fields.emplace(name, value).second)
					throw Refusal{"The request is malformed."};
			return fields;
		}

		// Returns a pointer into fields, or null when the name is absent. It stays usable only
		// while that map lives and the entry is not erased.
		const std::string* field(const Fields& fields, const std::string& name)
		{
			const auto found = fields.find(name);
			return found == fields.end() ? nullptr : &found->second;
		}

		// A missing field and one out of range get different messages. Both bounds are inclusive,
		// and callers rely on them when they narrow the result to int.
		long long integerField(const Fields& fields, const std::string& name, long long min, long long max)
		{
			const std::string* text = field(fields, name);
			if(!text)
				throw Refusal{"The request lacks its " + name + "."};
			long long value = 0;
			if(!parseInteger(*text, min, max, value))
				throw Refusal{"The " + name + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) + "."};
			return value;
		}

		// An absent field and an empty one are treated alike: refused when required, otherwise
		// returned as an empty string without going through validText.
		std::string textField(const Fields& fields, const std::string& name, size_t maxCharacters, bool required)
		{
			const std::string* text = field(fields, name);
			if(!text || text->empty())
			{
				if(required)
					throw Refusal{"The request lacks its " + name + "."};
				return std::string();
			}
			if(!validText(*text, maxCharacters))
				throw Refusal{"The " + name + " must be at most " + std::to_string(maxCharacters)
				              + " characters, without control characters, double quotes or backslashes."};
			return *text;
		}

		// The id of a stored game, as download, get, rate and delete take it; ids start at 1, so 0
		// is refused here before the store is asked.
		int64_t gameKey(const Fields& fields)
		{
			return integerField(fields, "key", 1, INT64_MAX);
		}

		// Required, so the result is never empty. That matters for list_uploaded, because the
		// store reads an empty deviceId as "no device condition".
		std::string deviceField(const Fields& fields)
		{
			return textField(fields, "deviceId", 128, true);
		}

		void reply(httplib::Response& res, const std::string& json)
		{
			res.set_content(json, "application/json");
		}

		// Builds one reply shape for lists and single games, for example
		// {"success":1,"pageSize":20,"result":"5","games":[...]}. pageSize is the configured page
		// length, not the number of games that follow; result appears only when withResult is set.
		std::string listingJson(const std::vector<SharedGame>& games, int pageSize, const std::string& imageBase, bool withDeviceId,
		                        const std::string& result = std::string(), bool withResult = false)
		{
			std::string json = "{\"success\":1,\"pageSize\":" + std::to_string(pageSize);
			if(withResult)
				json += ",\"result\":" + jsonText(result);
			json += ",\"games\":[";
			for(size_t i = 0; i < games.size(); ++i)
				json += (i ? "," : "") + gameJson(games[i], imageBase, withDeviceId);
			return json + "]}";
		}

		// The Host header is copied into URLs sent back to the client, so only letters, digits,
		// dots and hyphens with an optional port of up to five digits pass. "example:8080"
		// matches; a bracketed IPv6 host does not, and the caller then falls back to the local
		// address.
		bool validHost(const std::string& host)
		{
			static const std::regex shape(R"([A-Za-z0-9.\-]{1,253}(:[0-9]{1,5})?)");
			return std::regex_match(host, shape);
		}
	}

	SharingServer::SharingServer(const SharingOptions& options, SharingStore& store, ServerLog& log)
		: options(options)
		, store(store)
		, log(log)
		, http(std::make_unique<httplib::Server>())
		, clock(systemClock)
	{
		// The handlers registered here capture this and read port and clock when a request
		// arrives, so it does not matter that the port is still 0 at this point.
		setupRoutes();
	}

	SharingServer::~SharingServer()
	{
		stop();
	}

	void SharingServer::setClock(int64_t (*now)())
	{
		// A null pointer restores the system clock, so the handlers can call clock without a
		// check.
		clock = now ? now : systemClock;
	}

	uint16_t SharingServer::start()
	{
		// Port 0 lets the system choose a free port. The chosen number is kept in port, since
		// clientAddress() and the URLs in replies are built from it rather than from the options.
		if(options.port == 0)
		{
			const int bound = http->bind_to_any_port(options.address);
			if(bound <= 0)
				throw std::runtime_error("cannot bind");
			port = static_cast<uint16_t>(bound);
		}
		else
		{
			if(!http->bind_to_port(options.address, options.port))
				throw std::runtime_error("cannot bind (the port may be taken)");
			port = options.port;
		}
		// listen_after_bind() blocks until the server is stopped, hence the separate thread. port
		// is assigned before the thread starts, so the handlers see its final value.
		thread = std::thread([this] { http->listen_after_bind(); });
		// Polls every 2 ms, for at most five seconds, until the listening loop reports that it
		// runs. The port is returned even if the deadline passes first.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while(!http->is_running() && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		return port;
	}

	void SharingServer::stop()
	{
		// The joinable test makes a second call harmless, as when the destructor follows an
		// explicit stop(), and covers a server that was never started. http->stop() has to come
		// first, because join() waits for the listening loop to return.
		if(thread.joinable())
		{
			http->stop();
			thread.join();
		}
	}

	std::string SharingServer::clientAddress() const
	{
		return "http://" + options.address + ":" + std::to_string(port) + CLIENT_PATH;
	}

	void SharingServer::setupRoutes()
	{
		// the game file and the picture, with room for the form around them
		http->set_payload_max_length(static_cast<size_t>(options.maxUpload + options.maxImage + 64 * 1024));

		// The address the client reached, for the URLs handed back to it.
		auto publicBase = [this](const httplib::Request& req) {
			if(options.address != "0.0.0.0")
				return "http://" + options.address + ":" + std::to_string(port);
			const std::string host = req.get_header_value("Host");
			if(validHost(host))
				return "http://" + host;
			return "http://" + req.local_addr + ":" + std::to_string(port);
		};

		auto logLine = [this](const httplib::Request& req, const std::string& action, const std::string& outcome) {
			log.line("sharing " + req.remote_addr + ":" + std::to_string(req.remote_port) + " " + action + " -> " + outcome);
		};

		// Runs one action's body; a Refusal or failure becomes the refusal reply.
		auto guarded = [this, logLine](const httplib::Request& req, httplib::Response& res, const std::string& action, auto&& body) {
			// The body writes its own reply on success. The thrown text of an unexpected failure
			// goes to the log, while the client gets a general message with status 500.
			try
			{
				body();
				logLine(req, action, "ok");
			}
			catch(const Refusal& refusal)
			{
				res.status = refusal.status;
				reply(res, refusalJson(refusal.message));
				logLine(req, action, "refused: " + refusal.message);
			}
			catch(const std::exception& e)
			{
				res.status = 500;
				reply(res, refusalJson("The server could not complete the request. Please try again later."));
				logLine(req, action, std::string("failed: ") + e.what());
			}
		};

		// Tells an unsigned form from a wrongly signed one. Actions call it before they read any
		// other field, so their later messages concern signed values only.
		auto checkSignature = [this](const Fields& fields) {
			if(!field(fields, SIGNATURE_FIELD))
				throw Refusal{"The request is not signed."};
			if(!signatureValid(fields, options.key))
				throw Refusal{"The request's signature is not valid."};
		};

		// The upload: a multipart form read part by part, each part held to its limit.
		http->Post(R"(/cindervale/client/put/(.*))", [=, this](const httplib::Request& req, httplib::Response& res,
		                                                        const httplib::ContentReader& reader) {
			guarded(req, res, "put", [&] {
				Fields fields;
				std::string data;
				std::string image;
				bool duplicate = false;
				bool unexpected = false;
				bool dataTooLarge = false;
				bool imageTooLarge = false;
				bool fieldTooLarge = false;
				int files = 0;
				// These three are set by the part-header callback and used by the content
				// callback, which may run several times for one part. A null current drops the
				// bytes, as happens for repeated or unexpected files.
				std::string* current = nullptr;
				size_t currentLimit = 0;
				bool* currentTooLarge = nullptr;
				bool read = false;
				bool discard = false;
				if(req.is_multipart_form_data())
				{
					read = reader(
						[&](const httplib::MultipartFormData& part) {
							current = nullptr;
							if(part.filename.empty())
							{
								// Problems are only flagged while the body is being read; throwing
								// here would leave the rest of the upload unread.
								if(fields.count(part.name))
									duplicate = true;
								current = &fields[part.name];
								current->clear();
								currentLimit = MAX_FIELD_BYTES;
								currentTooLarge = &fieldTooLarge;
							}
							else if((part.name == "file" || part.name == "image") && !(part.name == "file" ? data : image).empty())
								duplicate = true;
							else if(part.name == "file" || part.name == "image")
							{
								current = part.name == "file" ? &data : &image;
								currentLimit = static_cast<size_t>(part.name == "file" ? options.maxUpload : options.maxImage);
								currentTooLarge = part.name == "file" ? &dataTooLarge : &imageTooLarge;
								++files;
							}
							else
								unexpected = true;
							return true;
						},
						[&](const char* bytes, size_t length) {
							// the rest of the body is still read, so that the reply reaches the client
							if(current && !*currentTooLarge)
							{
								// A chunk is stored whole or not at all, and the limit is
								// inclusive: with 4090 bytes held and a limit of 4096, six more
								// fit and seven set the flag. Once the flag is set nothing more is
								// appended, so the buffer never exceeds its limit.
								if(current->size() + length > currentLimit)
									*currentTooLarge = true;
								else
									current->append(bytes, length);
							}
							return true;
						});
				}
				else
				{
					// A body that is not multipart is drained first and refused afterwards, once
					// the reader has finished.
					discard = true;
					read = reader([](const char*, size_t) { return true; });
				}
				if(!read)
				{
					// The HTTP layer sets 413 when the body exceeds the payload maximum given at
					// the top of setupRoutes(). The status has to be named again in the Refusal,
					// because the wrapper overwrites it.
					if(res.status == 413)
						throw Refusal{"The upload is too large.", 413};
					throw Refusal{"The upload is incomplete or malformed."};
				}
				if(discard)
					throw Refusal{"The upload must be a multipart form."};

				// The link is checked before the form's contents. This only looks the token up;
				// store.add() checks it again and spends it, so an upload refused before that
				// leaves the link usable until it expires.
				const std::string token = req.matches[1];
				static const std::regex tokenShape("[0-9a-f]{32}");
				if(!std::regex_match(token, tokenShape) || !store.putTokenValid(token, clock()))
					throw Refusal{"This upload link is not valid or has expired. Please try again."};
				if(duplicate || fieldTooLarge)
					throw Refusal{"The upload is incomplete or malformed."};
				checkSignature(fields);
				if(unexpected)
					throw Refusal{"The upload holds an unexpected file."};
				if(dataTooLarge)
					throw Refusal{"The saved game is too large (at most " + std::to_string(options.maxUpload) + " bytes)."};
				if(imageTooLarge)
					throw Refusal{"The screen shot is too large (at most " + std::to_string(options.maxImage) + " bytes)."};

				SharedGame game;
				// The ranges make the casts to int lossless: the largest bound cast here is
				// 1000000000, below the int maximum of 2147483647.
				game.version = static_cast<int>(integerField(fields, "version", 1, 1000000));
				game.mode = static_cast<int>(integerField(fields, "mode", 0, 1000));
				game.name = textField(fields, "name", 64, true);
				game.description = textField(fields, "description", 512, false);
				game.author = textField(fields, "author", 64, false);
				game.deviceId = deviceField(fields);
				game.level = static_cast<int>(integerField(fields, "level", 0, 1000000000));
				game.terrainMapType = static_cast<int>(integerField(fields, "terrainMapType", 0, 9));
				game.blockCount = integerField(fields, "blockCount", 0, INT32_MAX);
				if(data.empty())
					throw Refusal{"The upload lacks its saved game."};
				// The length test comes first, so a missing or very short picture is refused
				// without a comparison. Only the signature is examined, not the rest of the PNG.
				if(image.size() < 8 || image.compare(0, 8, PNG_SIGNATURE) != 0)
					throw Refusal{"The upload lacks its screen shot (a PNG picture)."};

				// add() takes game by reference and fills in its id, date and file keys, which the
				// reply below needs for the record and the picture's URL.
				switch(store.add(game, data, image, token, clock(), options.uploadLimit))
				{
					case SharingStore::AddResult::Added:
						break;
					case SharingStore::AddResult::TokenInvalid:
						throw Refusal{"This upload link is not valid or has expired. Please try again."};
					case SharingStore::AddResult::LimitReached:
						throw Refusal{"Currently, you can have up to " + std::to_string(options.uploadLimit)
						              + " games online at once. Please remove one of your uploaded games before adding this one."};
				}
				// The device id is included because this reply goes to the uploader, who sent it.
				reply(res, listingJson({game}, options.pageSize, publicBase(req) + IMAGES_PATH, true));
			});
		});

		// Pictures: public, by their random key.
		auto servePicture = [=, this](const httplib::Request& req, httplib::Response& res, bool post) {
			guarded(req, res, "image", [&] {
				if(post)
				{
					// A picture fetched by POST must carry a signed form like the other actions;
					// GET has no form and skips this.
					checkSignature(formFields(req));
				}
				// The route pattern admits exactly 32 lowercase hex digits, so the store receives
				// a key of the expected shape.
				const std::string key = req.matches[1];
				const std::optional<std::string> bytes = store.image(key);
				if(!bytes)
					throw Refusal{"No such picture.", 404};
				res.set_content(*bytes, "image/png");
			});
		};
		http->Get(R"(/cindervale/images/([0-9a-f]{32})\.png)",
		          [=](const httplib::Request& req, httplib::Response& res) { servePicture(req, res, false); });
		http->Post(R"(/cindervale/images/([0-9a-f]{32})\.png)",
		           [=](const httplib::Request& req, httplib::Response& res) { servePicture(req, res, true); });

		// Every other action: a signed form.
		http->Post(R"(/cindervale/client/([^/]*))", [=, this](const httplib::Request& req, httplib::Response& res) {
			const std::string action = req.matches[1];
			static const std::regex known("list|list_uploaded|get_put|download|rate|delete|get");
			// regex_match needs the whole text to match, so "get" does not swallow "get_put". An
			// unrecognised action is logged as "unknown" instead of with the client's own text.
			const bool isKnown = std::regex_match(action, known);
			guarded(req, res, isKnown ? action : std::string("unknown"), [&] {
				if(!isKnown)
					throw Refusal{"Unknown request."};
				if(req.is_multipart_form_data())
					throw Refusal{"The request is malformed."};
				const Fields fields = formFields(req);
				checkSignature(fields);
				const std::string base = publicBase(req);
				const std::string imageBase = base + IMAGES_PATH;

				if(action == "list" || action == "list_uploaded")
				{
					SharingQuery query;
					query.pageSize = options.pageSize;
					query.mode = static_cast<int>(integerField(fields, "mode", 0, 1000));
					query.page = integerField(fields, "page", 0, 1000000);
					// Lists the games of one device and adds the upload limit, as text, in result.
					if(action == "list_uploaded")
					{
						query.deviceId = deviceField(fields);
						reply(res, listingJson(store.list(query), options.pageSize, imageBase, true, std::to_string(options.uploadLimit), true));
						return;
					}
					const std::string* filter = field(fields, "filter");
					if(!filter)
						throw Refusal{"The request lacks its filter."};
					// Each filter changes one part of the query, while mode and page apply to all
					// of them. "date" changes nothing and so uses the query's default order;
					// "name" with an empty param adds no name condition.
					if(*filter == "downloads")
						query.sort = SharingSort::Downloads;
					else if(*filter == "rating")
						query.sort = SharingSort::Rating;
					else if(*filter == "name")
						query.nameContains = textField(fields, "param", 64, false);
					else if(*filter == "key")
					{
						// A missing or empty key leaves query.id unset, and the list is then not
						// narrowed by id.
						const std::string* key = field(fields, "key");
						long long id = 0;
						if(key && !key->empty())
						{
							if(!parseInteger(*key, 1, INT64_MAX, id))
								throw Refusal{"The id must be a whole number."};
							query.id = id;
						}
					}
					else if(*filter != "date")
						throw Refusal{"Unknown filter."};
					// the uploader's device stays his own: it is what a delete is checked by
					reply(res, listingJson(store.list(query), options.pageSize, imageBase, false));
				}
				else if(action == "get_put")
				{
					// The clock is read once, so clearing out expired tokens and setting the new
					// expiry use the same moment.
					const int64_t now = clock();
					const std::string token = store.createPutToken(now, now + PUT_TOKEN_SECONDS);
					// The store returns an empty token when too many links are outstanding; it
					// does not throw for that.
					if(token.empty())
						throw Refusal{"The server is busy. Please try again later."};
					// The link is the client path, "put/" and the token, which matches the upload
					// route above.
					reply(res, "{\"success\":1,\"result\":" + jsonText(base + CLIENT_PATH + "put/" + token) + "}");
				}
				else if(action == "download")
				{
					// not 200: the game saves a 200 body as the fortress itself
					const std::optional<std::string> bytes = store.download(gameKey(fields));
					if(!bytes)
						throw Refusal{"This game is no longer available.", 404};
					res.set_content(*bytes, "application/octet-stream");
				}
				else if(action == "get")
				{
					const std::optional<SharedGame> game = store.find(gameKey(fields));
					if(!game)
						throw Refusal{"This game is no longer available."};
					reply(res, listingJson({*game}, options.pageSize, imageBase, false));
				}
				else if(action == "rate")
				{
					const int64_t key = gameKey(fields);
					const bool up = integerField(fields, "rating", 0, 1) == 1;
					// ratings may be absent. When sent it must be a number in range, but its value
					// is not used: the store keeps its own totals.
					if(field(fields, "ratings"))
						integerField(fields, "ratings", 0, INT64_MAX);
					const std::string device = deviceField(fields);
					switch(store.rate(key, device, up))
					{
						case RateResult::Rated:
							break;
						case RateResult::UnknownGame:
							throw Refusal{"This game is no longer available."};
						case RateResult::AlreadyRated:
							throw Refusal{"You have already rated this game."};
					}
					reply(res, "{\"success\":1}");
				}
				else if(action == "delete")
				{
					const int64_t key = gameKey(fields);
					// The device is read before remove() runs, so a request without one is refused
					// with nothing deleted.
					switch(store.remove(key, deviceField(fields)))
					{
						case DeleteResult::Deleted:
							break;
						case DeleteResult::UnknownGame:
							throw Refusal{"This game is no longer available."};
						case DeleteResult::NotOwner:
							throw Refusal{"You can only delete your own games."};
					}
					reply(res, "{\"success\":1}");
				}
			});
		});

		// What the HTTP layer refuses by itself (too large, unreadable, no such path) gets a reply too.
		http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
			// The library also calls this for error statuses set by the handlers, such as a 404
			// for a missing game. Those replies already have a body, which must not be replaced.
			if(!res.body.empty())
				return;
			const char* message = res.status == 413   ? "The request is too large."
			                      : res.status == 404 ? "Not found."
			                      : res.status == 400 ? "The request could not be read."
			                                          : "The request failed.";
			reply(res, refusalJson(message));
		});
	}
}
