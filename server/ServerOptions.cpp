/*
 * Turns the command line into a filled ServerOptions or a reason for refusing it.
 * parseServerOptions walks the arguments once from left to right; an option that needs a value
 * takes the next argument, checks it with the small helpers and stores it at once, so a repeated
 * option overrides the earlier one. The first bad argument ends the walk and leaves earlier
 * settings in place. A name port of 0 spreads to the other ports only after the walk, when it is
 * known which of them were given.
 */
#include "server/ServerOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace cvserver
{
	namespace
	{
		// Reads a whole decimal number from min to max, both included; value keeps its old content
		// on failure. strtol stops at the first character it cannot use, so "80x" leaves end at
		// the x and is refused.
		bool parseInt(const std::string& text, long min, long max, long& value)
		{
			if(text.empty())
				return false;
			// strtol reports overflow through errno and never clears it, so a stale error would
			// refuse a good number.
			errno = 0;
			char* end = nullptr;
			const long v = std::strtol(text.c_str(), &end, 10);
			if(errno || *end || v < min || v > max)
				return false;
			value = v;
			return true;
		}

		// The range check comes before the narrowing: 65536 is refused here, where the cast alone
		// would make it 0.
		bool parsePort(const std::string& text, uint16_t& port)
		{
			long v = 0;
			if(!parseInt(text, 0, 65535, v))
				return false;
			port = static_cast<uint16_t>(v);
			return true;
		}

		bool isIPv4(const std::string& text)
		{
			int parts = 0;
			std::stringstream in(text);
			std::string part;
			while(std::getline(in, part, '.'))
			{
				long v = 0;
				if(part.size() > 3 || !parseInt(part, 0, 255, v))
					return false;
				++parts;
			}
			// getline yields no part after a final dot, so "1.2.3.4." also counts four and needs
			// the second test. An empty text has no parts, and back() is then not reached.
			return parts == 4 && text.back() != '.';
		}

		bool isGuid(const std::string& text)
		{
			if(text.size() != 36)
				return false;
			for(size_t i = 0; i < text.size(); ++i)
			{
				const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
				// Refuses both a dash in the wrong place and another character where a dash
				// belongs.
				if(dash != (text[i] == '-'))
					return false;
				// isxdigit is undefined for a negative char, hence the cast.
				if(!dash && !std::isxdigit(static_cast<unsigned char>(text[i])))
					return false;
			}
			return true;
		}
	}

	bool parseServerOptions(int argc, const char* const* argv, ServerOptions& options, std::string& error)
	{
		bool listenPortGiven = false;
		bool portGiven[5] = {};
		// ports, portOptions and portGiven run in parallel, so index p must mean the same port in
		// all three. namePort is absent because --listen sets it.
		uint16_t* ports[5] = {&options.nameTcpPort, &options.masterPort, &options.masterTcpPort, &options.gamePort, &options.gameTcpPort};
		const char* portOptions[5] = {"--name-tcp-port", "--master-port", "--master-tcp-port", "--game-port", "--game-tcp-port"};

		for(int i = 1; i < argc; ++i)
		{
			const std::string arg = argv[i];
			// Takes the next argument, whatever it looks like, and moves i onto it so that the
			// loop goes on behind it.
			auto value = [&](std::string& out) {
				if(i + 1 >= argc)
				{
					error = arg + " needs a value";
					return false;
				}
				out = argv[++i];
				return true;
			};
			auto number = [&](long min, long max, long& out) {
				std::string text;
				if(!value(text))
					return false;
				if(!parseInt(text, min, max, out))
				{
					error = arg + ": not a number from " + std::to_string(min) + " to " + std::to_string(max) + ": " + text;
					return false;
				}
				return true;
			};

			if(arg == "--help" || arg == "-h")
			{
				// Parsing goes on after --help, so a wrong option behind it still ends in an
				// error.
				options.help = true;
				continue;
			}
			if(arg == "--log-events")
			{
				options.logEvents = true;
				continue;
			}
			if(arg == "--listen")
			{
				std::string text;
				if(!value(text))
					return false;
				const size_t colon = text.rfind(':');
				std::string host = colon == std::string::npos ? text : text.substr(0, colon);
				if(colon != std::string::npos)
				{
					if(!parsePort(text.substr(colon + 1), options.namePort))
					{
						error = "--listen: bad port in " + text;
						return false;
					}
					listenPortGiven = true;
				}
				if(!isIPv4(host))
				{
					error = "--listen: not an IPv4 address: " + host;
					return false;
				}
				options.address = host;
				continue;
			}
			// A continue in the inner loop would only go on with the next p, so this flag carries
			// the match out to the argument loop.
			bool handled = false;
			for(int p = 0; p < 5; ++p)
				if(arg == portOptions[p])
				{
					std::string text;
					if(!value(text))
						return false;
					if(!parsePort(text, *ports[p]))
					{
						error = arg + ": bad port: " + text;
						return false;
					}
					portGiven[p] = true;
					handled = true;
				}
			if(handled)
				continue;
			if(arg == "--app-id")
			{
				std::string text;
				if(!value(text))
					return false;
				if(!isGuid(text))
				{
					error = "--app-id: not a GUID of 36 characters: " + text;
					return false;
				}
				options.appId = text;
				continue;
			}
			if(arg == "--regions")
			{
				std::string text;
				if(!value(text))
					return false;
				options.regions.clear();
				std::stringstream in(text);
				std::string region;
				while(std::getline(in, region, ','))
				{
					// "us,,eu" gives an empty middle part and is refused; one trailing comma gives
					// no extra part, so "us," is taken as "us".
					if(region.empty() || region.size() > 16)
					{
						error = "--regions: bad region code in " + text;
						return false;
					}
					options.regions.push_back(region);
				}
				// The defaults were cleared above, so an empty value, which gives no parts, would
				// leave no region at all.
				if(options.regions.empty())
				{
					error = "--regions: no region given";
					return false;
				}
				continue;
			}
			long n = 0;
			if(arg == "--max-peers")
			{
				if(!number(1, 100000, n))
					return false;
				options.maxPeers = static_cast<int>(n);
				continue;
			}
			if(arg == "--max-rooms")
			{
				if(!number(1, 100000, n))
					return false;
				options.maxRooms = static_cast<int>(n);
				continue;
			}
			if(arg == "--max-players")
			{
				// the room's maximum travels as one byte
				if(!number(1, 255, n))
					return false;
				options.maxPlayers = static_cast<int>(n);
				continue;
			}
			if(arg == "--peer-timeout")
			{
				// an idle client pings only after 2 s: less would drop live players
				if(!number(3, 3600, n))
					return false;
				options.peerTimeoutSeconds = static_cast<int>(n);
				continue;
			}
			if(arg == "--sharing")
			{
				std::string text;
				if(!value(text))
					return false;
				// Address and port stay as they are; a later --sharing ADDR:PORT turns the service
				// on again.
				if(text == "off")
				{
					options.sharing.enabled = false;
					continue;
				}
				const size_t colon = text.rfind(':');
				// The tests run left to right, so the port is written only once the address has
				// passed. Unlike --listen, this option requires the port.
				if(colon == std::string::npos || !isIPv4(text.substr(0, colon)) || !parsePort(text.substr(colon + 1), options.sharing.port))
				{
					error = "--sharing: not ADDR:PORT (an IPv4 address and a port) or off: " + text;
					return false;
				}
				options.sharing.enabled = true;
				options.sharing.address = text.substr(0, colon);
				continue;
			}
			if(arg == "--data")
			{
				std::string text;
				if(!value(text))
					return false;
				if(text.empty())
				{
					error = "--data: no directory given";
					return false;
				}
				options.sharing.dataDir = text;
				continue;
			}
			if(arg == "--sharing-key")
			{
				std::string text;
				if(!value(text))
					return false;
				// the key itself never goes into a message
				bool printable = !text.empty() && text.size() <= 256;
				// Bytes from 128 up fail whether char is signed or not: they are negative in one
				// case and above 127 in the other.
				for(char c : text)
					printable = printable && c > 32 && c < 127;
				if(!printable)
				{
					error = "--sharing-key: the key must be 1 to 256 printable characters without spaces";
					return false;
				}
				options.sharing.key = text;
				continue;
			}
			if(arg == "--sharing-page-size")
			{
				if(!number(1, 1000, n))
					return false;
				options.sharing.pageSize = static_cast<int>(n);
				continue;
			}
			if(arg == "--sharing-upload-limit")
			{
				if(!number(0, 1000000, n))
					return false;
				options.sharing.uploadLimit = static_cast<int>(n);
				continue;
			}
			if(arg == "--sharing-max-upload")
			{
				if(!number(1, 1024L * 1024 * 1024, n))
					return false;
				options.sharing.maxUpload = n;
				continue;
			}
			// Each branch above ends in continue or return, so only an unmatched argument gets
			// here.
			error = "unknown option: " + arg;
			return false;
		}

		// --listen ADDR:0 lets the system choose every port not given explicitly
		if(listenPortGiven && options.namePort == 0)
			for(int p = 0; p < 5; ++p)
				if(!portGiven[p])
					*ports[p] = 0;
		return true;
	}

	std::string serverUsage()
	{
		// The defaults are typed out here and repeat the initialisers of ServerOptions, so a
		// changed default has to be changed in both places. The ranges repeat the checks in
		// parseServerOptions in the same way.
		return "usage: cindervale-server [options]\n"
		       "Plays name server, master server and game server of the realtime service for the game's online play,\n"
		       "and serves the fortress-sharing service.\n"
		       "\n"
		       "  --listen ADDR[:PORT]     the address of every socket and the name server's UDP port (default 127.0.0.1:5058);\n"
		       "                           port 0 makes every port not given below a system-chosen one\n"
		       "  --name-tcp-port PORT     the name server's TCP port (default 4533)\n"
		       "  --master-port PORT       the master server's UDP port (default 5055)\n"
		       "  --master-tcp-port PORT   the master server's TCP port (default 4530)\n"
		       "  --game-port PORT         the game server's UDP port (default 5056)\n"
		       "  --game-tcp-port PORT     the game server's TCP port (default 4531)\n"
		       "  --app-id GUID            the application id clients must send (default 5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36)\n"
		       "  --regions LIST           the region codes offered, comma-separated (default us,eu,jp,asia,au)\n"
		       "  --max-peers N            connections held at once (default 1000)\n"
		       "  --max-rooms N            rooms held at once (default 500)\n"
		       "  --max-players N          players per room at most, 1-255 (default 16)\n"
		       "  --peer-timeout SECONDS   a silent peer is dropped after this long, 3-3600 (default 10; idle clients ping every 2 s)\n"
		       "  --log-events             log every relayed event (they are always counted)\n"
		       "  --sharing ADDR:PORT|off  the fortress-sharing service over HTTP (default 127.0.0.1:5090; port 0 = system-chosen)\n"
		       "  --data DIR               where the sharing service keeps its games (default $XDG_DATA_HOME/cindervale-server,\n"
		       "                           else ~/.local/share/cindervale-server)\n"
		       "  --sharing-key KEY        the key the game's requests are signed with (default the game's own)\n"
		       "  --sharing-page-size N    games per listed page, 1-1000 (default 20)\n"
		       "  --sharing-upload-limit N games one device may have online at once, 0 = no limit (default 20)\n"
		       "  --sharing-max-upload BYTES  the largest saved game taken (default 16777216; pictures at most 4 MiB)\n"
		       "  --help                   this text\n"
		       "\n"
		       "At start one line per bound socket: \"listening <name|master|game> <udp|tcp> ADDR:PORT\",\n"
		       "and unless --sharing off: \"sharing: http://ADDR:PORT/cindervale/client/\".\n"
		       "Then one line per operation; SIGINT or SIGTERM stops the server with a \"stopped:\" line of its figures.\n"
		       "Exit status: 0 stopped, 1 a failure it explains (a port taken, a data directory it cannot use), 2 wrong usage.\n";
	}
}
