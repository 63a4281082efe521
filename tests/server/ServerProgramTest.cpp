/*
 * Runs the server program as a child process and drives it over loopback with realtime peers, raw
 * sockets and HTTP requests. ServerProcess collects the child's output on two reader threads;
 * tests learn the ports from those lines, then stop the child with finish, which also completes
 * the log. Client wraps a peer that makes progress only while pump services it, so clients that
 * must stay connected together list one another in alongside. walkToRoom takes such a client
 * through the name, master and game servers into a room.
 */
#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/PulsePeer.h"
#include "realtime/peer/src/StatusCode.h"
#include "tests/realtime/peer/support/RecordingListener.h"

#include "server/sharing/SharingOptions.h"
#include "server/sharing/SharingProtocol.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace Realtime::LoadBalancing;
using Realtime::Common::Hashtable;
using Realtime::Common::JString;
using Realtime::Common::KeyObject;
using Realtime::Common::nByte;
using Realtime::Common::Object;
using Realtime::Common::ValueObject;
using Realtime::Pulse::EventData;
using Realtime::Pulse::OperationRequest;
using Realtime::Pulse::OperationResponse;
namespace SC = Realtime::Pulse::StatusCode;

namespace
{
	const char* const APP_ID = "5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36";

	// cindervale-server as a child process, its standard output read line by line.
	class ServerProcess
	{
	public:
		// Starts the child with both output streams on pipes and returns without waiting for it to
		// be ready. A test has to wait for a line, as port does, before it connects.
		explicit ServerProcess(std::vector<std::string> args)
		{
			// Becomes argv[0] and the path for execv, which does not search PATH.
			args.insert(args.begin(), CV_SERVER_PROGRAM);
			// the realtime tests never serve sharing: no port 5090, no data directory
			if(std::find(args.begin(), args.end(), "--sharing") == args.end())
			{
				args.push_back("--sharing");
				args.push_back("off");
			}
			int out[2];
			int err[2];
			if(pipe(out) != 0 || pipe(err) != 0)
				throw std::runtime_error("pipe");
			pid = fork();
			if(pid == 0)
			{
				dup2(out[1], 1);
				dup2(err[1], 2);
				close(out[0]);
				close(err[0]);
				// The pointers lead into the strings of args, which stay alive until execv
				// replaces the process image. The list must end with a null pointer.
				std::vector<char*> argv;
				for(std::string& a : args)
					argv.push_back(a.data());
				argv.push_back(nullptr);
				execv(argv[0], argv.data());
				// Reached when execv fails. _exit skips the exit handlers and buffered output
				// inherited from the test program, and finish then reports 127, unlike the 0, 1
				// and 2 the tests expect.
				_exit(127);
			}
			// The parent must give up its write ends: while it held them, the readers would not
			// see end of file after the child exits, and joining them would hang.
			close(out[1]);
			close(err[1]);
			// The descriptor is captured by value because the arrays vanish when the constructor
			// returns. The threads start in the body, when the lock and vectors they use have been
			// constructed.
			outReader = std::thread([this, fd = out[0]] { readLines(fd, lines); });
			errReader = std::thread([this, fd = err[0]] { readLines(fd, errors); });
		}

		~ServerProcess()
		{
			// Covers a test that left early on a failed ASSERT. Killing the child comes before the
			// joins, since its exit closes the pipes and lets the readers end. Once finish has
			// reaped it, the process id may belong to another process and must not be signalled.
			if(pid > 0 && !exited)
			{
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
			}
			if(outReader.joinable())
				outReader.join();
			if(errReader.joinable())
				errReader.join();
		}

		// the first line matching, waiting for it at most the time given
		std::string waitFor(const std::string& pattern, int timeoutMs = 10000)
		{
			// The search covers the lines kept since the start, so one printed before the call is
			// found at once. With a timeout of 0 this is a plain poll, and an empty result means
			// no match.
			const std::regex re(pattern);
			std::unique_lock<std::mutex> guard(lock);
			std::string found;
			changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
				for(const std::string& line : lines)
					if(std::regex_search(line, re))
					{
						found = line;
						return true;
					}
				// Ends the wait early once standard output is closed, as no further line can come;
				// found is then still empty.
				return closed;
			});
			return found;
		}

		uint16_t port(const std::string& role, const std::string& protocol)
		{
			const std::string line = waitFor("^listening " + role + " " + protocol + " 127\\.0\\.0\\.1:[0-9]+$");
			return line.empty() ? 0 : static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
		}

		// the exit status, after a signal when one is given
		int finish(int signal = 0, int timeoutMs = 10000)
		{
			if(signal)
				kill(pid, signal);
			int status = 0;
			for(int waited = 0; waited < timeoutMs; waited += 10)
			{
				// Polls with WNOHANG so that a server that hangs yields -1 after the timeout and
				// does not block the test. In that case exited stays false and the destructor
				// kills the child.
				if(waitpid(pid, &status, WNOHANG) == pid)
				{
					exited = true;
					// Joining here means that output and errorText hold what the child wrote up to
					// its end, which the checks of the last log line rely on.
					outReader.join();
					errReader.join();
					// Death by a signal is told apart from a normal exit as in a shell: SIGKILL,
					// number 9, gives 137.
					return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			return -1;
		}

		pid_t processId() const { return pid; }

		std::vector<std::string> output()
		{
			// Hands out a copy made under the lock, because the reader thread may still be
			// appending.
			std::lock_guard<std::mutex> guard(lock);
			return lines;
		}

		std::string errorText()
		{
			std::lock_guard<std::mutex> guard(lock);
			std::string text;
			for(const std::string& line : errors)
				text += line + "\n";
			return text;
		}

	private:
		// Body of both reader threads; each fills its own vector but shares the lock and the
		// condition variable with the other.
		void readLines(int fd, std::vector<std::string>& into)
		{
			std::string pending;
			char buffer[4096];
			for(;;)
			{
				// Read without holding the lock, since this call can block for as long as the
				// child is quiet.
				const ssize_t n = read(fd, buffer, sizeof buffer);
				if(n <= 0)
					break;
				std::lock_guard<std::mutex> guard(lock);
				pending.append(buffer, static_cast<size_t>(n));
				// A read may end in the middle of a line: "ab\ncd" stores "ab" and keeps "cd"
				// until its newline arrives. A last piece without a newline is not stored.
				for(size_t end; (end = pending.find('\n')) != std::string::npos;)
				{
					into.push_back(pending.substr(0, end));
					pending.erase(0, end + 1);
				}
				changed.notify_all();
			}
			close(fd);
			std::lock_guard<std::mutex> guard(lock);
			// waitFor searches standard output alone, so the end of standard error must not cut
			// its wait short.
			if(&into == &lines)
				closed = true;
			changed.notify_all();
		}

		pid_t pid = -1;
		bool exited = false;
		bool closed = false;
		std::thread outReader;
		std::thread errReader;
		// Guards lines, errors and closed, which the reader threads write while the test thread
		// reads them.
		std::mutex lock;
		std::condition_variable changed;
		std::vector<std::string> lines;
		std::vector<std::string> errors;
	};

	std::string str(const Object& value)
	{
		return value.getType() == 's' ? Realtime::Common::UTF8String(ValueObject<JString>(value).getDataCopy()).cstr() : "<none>";
	}

	int integer(const Object& value)
	{
		// The odd figure makes a comparison in a test fail visibly when the value has another
		// type; ints returns it in a list for the same reason.
		return value.getType() == 'i' ? ValueObject<int>(value).getDataCopy() : -999;
	}

	std::vector<int> ints(const Object& value)
	{
		if(value.getType() != 'i' || value.getDimensions() != 1)
			return {-999};
		const int* data = static_cast<const int*>(value.getData());
		return std::vector<int>(data, data + value.getSizes()[0]);
	}

	// A raw client peer walking the servers as the load-balancing client does.
	class Client
	{
	public:
		explicit Client(uint8_t protocol = 0)
			: peer(listener, protocol)
		{
		}

		// Services the peers in rounds two milliseconds apart until done holds. The timeout adds
		// up the sleeps alone, so time spent in the peers or in done comes on top of it.
		bool pump(const std::function<bool()>& done, int timeoutMs = 5000)
		{
			for(int waited = 0; waited < timeoutMs; waited += 2)
			{
				peer.service();
				// Goes one level deep and ignores the others' own lists, so two clients may name
				// each other without endless recursion.
				for(Client* other : alongside)
					other->peer.service();
				if(done())
					return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			return false;
		}

		// connected and encrypted
		bool connect(const std::string& address)
		{
			// One Client connects several times in a walk; a CONNECTED left from the previous
			// server would satisfy the wait below at once.
			listener.statuses.clear();
			if(!peer.connect(JString(address.c_str())))
				return false;
			// Waiting for either outcome lets a refused connection return promptly and not use up
			// the whole timeout.
			if(!pump([&] { return listener.hasStatus(SC::CONNECTED) || listener.hasStatus(SC::CONNECT_FAILED); }) || !listener.hasStatus(SC::CONNECTED))
				return false;
			peer.startKeyExchange();
			return pump([&] { return listener.hasStatus(SC::ENCRYPTION_READY); });
		}

		void disconnect()
		{
			peer.disconnect();
			// The result is ignored on purpose of the flow: when no DISCONNECTED arrives within
			// two seconds, the walk goes on to the next server anyway.
			pump([&] { return listener.hasStatus(SC::DISCONNECTED); }, 2000);
		}

		OperationResponse request(nByte code, const OperationRequest::Parameters& parameters = {}, bool encrypt = false)
		{
			// Answers already received are skipped by position, since the responses list keeps
			// growing. New ones are matched by operation code alone, so two requests with the same
			// code must not be under way together.
			const size_t before = listener.responses.size();
			peer.opCustom(OperationRequest(code, parameters), true, 0, encrypt);
			const bool answered = pump([&] {
				for(size_t i = before; i < listener.responses.size(); ++i)
					if(listener.responses[i].getOperationCode() == code)
						return true;
				return false;
			});
			if(answered)
				for(size_t i = before; i < listener.responses.size(); ++i)
					if(listener.responses[i].getOperationCode() == code)
						return listener.responses[i];
			// A made-up answer with a return code other than 0, so callers treat silence like a
			// refusal without a separate check.
			return OperationResponse(code, -12345, JString("no answer"), Hashtable());
		}

		OperationResponse authenticate(const char* appId = APP_ID, const char* region = "")
		{
			OperationRequest::Parameters p;
			p.put(ParameterCode::APPLICATION_ID, ValueObject<JString>(JString(appId)));
			p.put(ParameterCode::APP_VERSION, ValueObject<JString>(JString("")));
			if(*region)
				p.put(ParameterCode::REGION, ValueObject<JString>(JString(region)));
			// Sent encrypted, which is why connect waits for the key exchange before it reports
			// success.
			return request(OperationCode::AUTHENTICATE, p, true);
		}

		std::vector<EventData> eventsOf(nByte code) const
		{
			std::vector<EventData> found;
			for(const EventData& e : listener.events)
				if(e.getCode() == code)
					found.push_back(e);
			return found;
		}

		bool waitEvent(nByte code, size_t count = 1, int timeoutMs = 5000)
		{
			// The count takes in the events kept since the client was made, not new ones: to see a
			// second JOIN a test asks for 2.
			return pump([&] { return eventsOf(code).size() >= count; }, timeoutMs);
		}

		// Must stay declared before peer, which is constructed with it: members are built in this
		// order and destroyed in reverse, so the listener outlives the peer.
		loopback::RecordingListener listener;
		Realtime::Pulse::PulsePeer peer;
		// serviced while this one waits, so that they stay connected and send
		std::vector<Client*> alongside;
	};

	Hashtable automatch(int maxPlayers)
	{
		Hashtable p;
		p.put(JString("ver"), JString("abc"));
		p.put(JString("gId"), 3);
		p.put(JString("mPl"), maxPlayers);
		return p;
	}

	// name server → master server (lobby, join random, create on no match) → game server;
	// returns the actor number, or a negative figure where the walk stopped.
	int walkToRoom(Client& client, uint16_t namePort, const char* player, std::string& room)
	{
		// The negative results name the step that failed: -1 connecting to the name server, -2
		// regions, -3 reaching the master, -4 lobby, -5 finding or creating a room, -6 reaching
		// the game server, -7 entering the room.
		if(!client.connect("127.0.0.1:" + std::to_string(namePort)))
			return -1;
		OperationRequest::Parameters regionsRequest;
		regionsRequest.put(ParameterCode::APPLICATION_ID, ValueObject<JString>(JString(APP_ID)));
		if(client.request(OperationCode::GET_REGIONS, regionsRequest, true).getReturnCode() != 0)
			return -2;
		const OperationResponse nameAuth = client.authenticate(APP_ID, "eu");
		const std::string master = str(nameAuth.getParameterForCode(ParameterCode::ADDRESS));
		// The same peer is used for the three servers, so it has to leave one before it connects
		// to the next. The master's address was read from the answer beforehand.
		client.disconnect();

		if(!client.connect(master) || client.authenticate().getReturnCode() != 0)
			return -3;
		if(client.request(OperationCode::JOIN_LOBBY).getReturnCode() != 0)
			return -4;
		OperationRequest::Parameters random;
		Hashtable expected = automatch(2);
		expected.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(2));
		random.put(ParameterCode::ROOM_PROPERTIES, ValueObject<Hashtable>(expected));
		OperationResponse found = client.request(OperationCode::JOIN_RANDOM_ROOM, random);
		// 32760 is the answer the server logs as "no match found". The flag is kept because it
		// also decides between creating and joining on the game server.
		const bool create = found.getReturnCode() == 32760;
		if(create)
		{
			OperationRequest::Parameters onMaster;
			Hashtable properties;
			properties.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(2));
			onMaster.put(ParameterCode::ROOM_PROPERTIES, ValueObject<Hashtable>(properties));
			found = client.request(OperationCode::CREATE_ROOM, onMaster);
		}
		if(found.getReturnCode() != 0)
			return -5;
		// Whether the room was found or newly created, the answer carries its name and the game
		// server's address in the same parameters.
		room = str(found.getParameterForCode(ParameterCode::ROOM_NAME));
		const std::string game = str(found.getParameterForCode(ParameterCode::ADDRESS));
		client.disconnect();

		if(!client.connect(game) || client.authenticate().getReturnCode() != 0)
			return -6;
		OperationRequest::Parameters join;
		join.put(ParameterCode::ROOM_NAME, ValueObject<JString>(JString(room.c_str())));
		Hashtable me;
		me.put(KeyObject<nByte>(Properties::Player::PLAYER_NAME), ValueObject<JString>(JString(player)));
		join.put(ParameterCode::PLAYER_PROPERTIES, ValueObject<Hashtable>(me));
		if(create)
		{
			// The request to the master carried just the size; ver, gId and mPl go along here, and
			// they are what a later client's random join asks for.
			Hashtable properties = automatch(2);
			properties.put(KeyObject<nByte>(Properties::Room::MAX_PLAYERS), ValueObject<nByte>(2));
			join.put(ParameterCode::ROOM_PROPERTIES, ValueObject<Hashtable>(properties));
		}
		const OperationResponse joined = client.request(create ? OperationCode::CREATE_ROOM : OperationCode::JOIN_ROOM, join);
		if(joined.getReturnCode() != 0)
			return -7;
		return integer(joined.getParameterForCode(ParameterCode::ACTOR_NR));
	}
}

TEST(ServerProgramTest, HelpBadUsageAndATakenPort)
{
	{
		ServerProcess help({"--help"});
		// finish comes first, so the usage line is already collected when waitFor looks for it.
		EXPECT_EQ(0, help.finish());
		EXPECT_FALSE(help.waitFor("^usage: cindervale-server").empty());
	}
	{
		ServerProcess bad({"--max-players", "nine"});
		// Wrong usage ends with 2, while a failure to start, such as the taken port below, ends
		// with 1.
		EXPECT_EQ(2, bad.finish());
		EXPECT_NE(std::string::npos, bad.errorText().find("--max-players"));
	}
	{
		const int taken = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// Binding to port 0 lets the kernel pick a free port, which getsockname then reports.
		// Being a UDP socket, it blocks the master's UDP listener, the one the error must name.
		ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address));
		socklen_t length = sizeof address;
		getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
		ServerProcess busy({"--listen", "127.0.0.1:0", "--master-port", std::to_string(ntohs(address.sin_port))});
		EXPECT_EQ(1, busy.finish());
		EXPECT_NE(std::string::npos, busy.errorText().find("master udp")) << busy.errorText();
		close(taken);
	}
}

TEST(ServerProgramTest, TwoClientsWalkFromTheNameServerIntoOneRoomTalkAndLeave)
{
	// The short peer timeout lets the silent client be dropped within the ten seconds the test
	// waits for it.
	ServerProcess server({"--listen", "127.0.0.1:0", "--peer-timeout", "4"});
	std::map<std::string, uint16_t> ports;
	for(const char* role : {"name", "master", "game"})
		for(const char* protocol : {"udp", "tcp"})
		{
			ports[std::string(role) + protocol] = server.port(role, protocol);
			ASSERT_NE(0, ports[std::string(role) + protocol]) << role << " " << protocol;
		}

	Client a;
	Client b;
	std::string roomA;
	std::string roomB;
	// The server is fresh, so the first walk finds no room, creates one and becomes actor 1. The
	// second finds that room and becomes actor 2.
	ASSERT_EQ(1, walkToRoom(a, ports["nameudp"], "alice", roomA));
	ASSERT_TRUE(a.waitEvent(EventCode::JOIN));
	b.alongside = {&a};
	a.alongside = {&b};
	ASSERT_EQ(2, walkToRoom(b, ports["nameudp"], "bob", roomB));
	EXPECT_EQ(roomA, roomB);
	// The first JOIN was a's own, so the second one is b's arrival.
	ASSERT_TRUE(a.waitEvent(EventCode::JOIN, 2));
	ASSERT_TRUE(b.waitEvent(EventCode::JOIN));
	EXPECT_EQ((std::vector<int>{1, 2}), ints(a.eventsOf(EventCode::JOIN).back().getParameterForCode(ParameterCode::ACTOR_LIST)));
	EXPECT_EQ((std::vector<int>{1, 2}), ints(b.eventsOf(EventCode::JOIN).back().getParameterForCode(ParameterCode::ACTOR_LIST)));

	// a turn message of 3000 bytes (fragmented on the way) from a to b
	std::vector<nByte> message(3000);
	// The cast keeps the low byte: at i = 37 the product 259 is stored as 3.
	for(size_t i = 0; i < message.size(); ++i)
		message[i] = static_cast<nByte>(i * 7);
	OperationRequest::Parameters raise;
	raise.put(ParameterCode::CODE, ValueObject<nByte>(1));
	raise.put(ParameterCode::DATA, ValueObject<const nByte*>(message.data(), static_cast<short>(message.size())));
	a.peer.opCustom(OperationRequest(OperationCode::RAISE_EVENT, raise), true, 0, false);
	ASSERT_TRUE(b.waitEvent(1));
	const EventData relayed = b.eventsOf(1)[0];
	EXPECT_EQ(1, integer(relayed.getParameterForCode(ParameterCode::ACTOR_NR)));
	const Object content = relayed.getParameterForCode(ParameterCode::DATA);
	ASSERT_EQ('b', content.getType());
	ASSERT_EQ(3000, content.getSizes()[0]);
	EXPECT_EQ(0, memcmp(message.data(), content.getData(), message.size()));

	// a silent peer times out and leaves its room
	Client c;
	c.alongside = {&a, &b};
	std::string roomC;
	// The first room is full with two players, so the third client opens its own and is actor 1
	// there.
	ASSERT_EQ(1, walkToRoom(c, ports["nameudp"], "carol", roomC));
	EXPECT_NE(roomA, roomC);
	// c stops servicing: the server times it out, while a and b go on
	a.alongside = {&b};
	// waitFor with timeout 0 just looks at the log in each round, so a and b are serviced between
	// looks while c gets no service at all.
	EXPECT_TRUE(a.pump([&] { return !server.waitFor("game peer \\d+ \\S+ timeout", 0).empty(); }, 10000));

	EXPECT_EQ(0, b.request(OperationCode::LEAVE).getReturnCode());
	// The lambda after << runs only if the wait failed, and adds the server's log to the failure
	// message.
	ASSERT_TRUE(a.waitEvent(EventCode::LEAVE)) << [&] {
		std::string all;
		for(const std::string& line : server.output())
			all += line + "\n";
		return all;
	}();
	EXPECT_EQ(2, integer(a.eventsOf(EventCode::LEAVE)[0].getParameterForCode(ParameterCode::ACTOR_NR)));
	a.disconnect();
	b.disconnect();

	EXPECT_EQ(0, server.finish(SIGTERM));
	const std::vector<std::string> log = server.output();
	ASSERT_FALSE(log.empty());
	// Three clients with three connections each make 9 peers. The rooms are the one a and b shared
	// and the one of c, and the relayed event is the turn message.
	EXPECT_TRUE(std::regex_match(log.back(), std::regex("^stopped: peers 9, rooms 2, operations \\d+, events relayed 1, dropped 0, cpu [0-9.]+ s, cpu per relayed event [0-9.]+ us$"))) << log.back();

	// what a's and b's walks wrote, by the address each connection came from
	std::vector<std::string> masterOps;
	// Each line is cut so that it begins at " master peer ", which drops whatever the log puts in
	// front. Lines without " -> " are not operation results and are passed over.
	for(const std::string& line : log)
		if(line.find(" master peer ") != std::string::npos && line.find(" -> ") != std::string::npos)
			masterOps.push_back(line.substr(line.find(" master peer ")));
	ASSERT_GE(masterOps.size(), 8u);
	// The order follows from the walks running one after another: four operations of a, which had
	// to create the room, then three of b, which found it. Index 2 is thus a's failed random join
	// and index 6 is b's successful one.
	const std::vector<std::string> expected = {"authenticate", "join-lobby", "join-random-room", "create-room",
	                                           "authenticate", "join-lobby", "join-random-room"};
	for(size_t i = 0; i < expected.size(); ++i)
		EXPECT_NE(std::string::npos, masterOps[i].find(" " + expected[i] + " ")) << i << ": " << masterOps[i];
	EXPECT_NE(std::string::npos, masterOps[2].find("-> 32760 no match found"));
	EXPECT_NE(std::string::npos, masterOps[6].find("-> 0 found"));
	std::vector<std::string> gameOps;
	for(const std::string& line : log)
		if(line.find(" game peer ") != std::string::npos && line.find(" -> ") != std::string::npos)
			gameOps.push_back(line.substr(line.find(" game peer ")));
	ASSERT_GE(gameOps.size(), 4u);
	// Two operations of a, then two of b. The room properties appear at its creation and not at
	// the join.
	const std::vector<std::string> onGame = {" authenticate ", " create-room name=room-1 ver=abc gId=3 mPl=2 actor=1 -> 0", " authenticate ",
	                                         " join-room name=room-1 actor=2 -> 0"};
	for(size_t i = 0; i < onGame.size(); ++i)
		EXPECT_NE(std::string::npos, gameOps[i].find(onGame[i])) << i << ": " << gameOps[i];
}

TEST(ServerProgramTest, TcpAndUdpClientsShareARoomAndThePeerLimitHolds)
{
	// Two peers at a time are enough for the two walks, because a walk leaves one server before it
	// connects to the next.
	ServerProcess server({"--listen", "127.0.0.1:0", "--max-peers", "2"});
	const uint16_t nameUdp = server.port("name", "udp");
	const uint16_t nameTcp = server.port("name", "tcp");
	ASSERT_NE(0, nameTcp);
	Client tcp(1);
	Client udp(0);
	tcp.alongside = {&udp};
	udp.alongside = {&tcp};
	std::string room;
	ASSERT_EQ(1, walkToRoom(tcp, nameTcp, "t", room));
	ASSERT_EQ(2, walkToRoom(udp, nameUdp, "u", room));
	OperationRequest::Parameters raise;
	raise.put(ParameterCode::CODE, ValueObject<nByte>(4));
	raise.put(ParameterCode::DATA, ValueObject<int>(7));
	// Sent unreliably on channel 1 by the UDP client; the receiver is on TCP, so the relay has to
	// cross between transports.
	udp.peer.opCustom(OperationRequest(OperationCode::RAISE_EVENT, raise), false, 1, false);
	ASSERT_TRUE(tcp.waitEvent(4));
	EXPECT_EQ(2, integer(tcp.eventsOf(4)[0].getParameterForCode(ParameterCode::ACTOR_NR)));

	// two peers are connected: a third is refused
	Client third;
	third.alongside = {&tcp, &udp};
	EXPECT_FALSE(third.connect("127.0.0.1:" + std::to_string(nameUdp)));
	EXPECT_EQ(0, server.finish(SIGTERM));
}

TEST(ServerProgramTest, GarbageFromOneAddressIsDroppedAndCountedWhileARoomPlays)
{
	ServerProcess server({"--listen", "127.0.0.1:0"});
	const uint16_t name = server.port("name", "udp");
	const uint16_t game = server.port("game", "udp");
	ASSERT_NE(0, game);
	Client a;
	Client b;
	std::string room;
	ASSERT_EQ(1, walkToRoom(a, name, "a", room));
	b.alongside = {&a};
	a.alongside = {&b};
	ASSERT_EQ(2, walkToRoom(b, name, "b", room));

	const int garbage = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(game);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	for(int i = 0; i < 200; ++i)
	{
		unsigned char junk[64];
		for(size_t k = 0; k < sizeof junk; ++k)
			junk[k] = static_cast<unsigned char>(i * 31 + k * 17);
		// Lengths run from 1 to 64 and start over: i = 63 sends 64 bytes, i = 64 sends 1 again.
		// The datagrams come from the players' own address but another port, so dropping them must
		// not hurt the room.
		sendto(garbage, junk, static_cast<size_t>(1 + i % 64), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
	}
	close(garbage);

	OperationRequest::Parameters raise;
	raise.put(ParameterCode::CODE, ValueObject<nByte>(2));
	raise.put(ParameterCode::DATA, ValueObject<int>(42));
	a.peer.opCustom(OperationRequest(OperationCode::RAISE_EVENT, raise), true, 0, false);
	ASSERT_TRUE(b.waitEvent(2));
	EXPECT_EQ(42, integer(b.eventsOf(2)[0].getParameterForCode(ParameterCode::DATA)));
	EXPECT_FALSE(server.waitFor(" dropped 127\\.0\\.0\\.1").empty());

	EXPECT_EQ(0, server.finish(SIGINT));
	const std::string last = server.output().back();
	std::smatch m;
	// Takes the dropped count out of the closing line; that line is the last one because finish
	// has waited for the output to end.
	ASSERT_TRUE(std::regex_search(last, m, std::regex("dropped (\\d+),"))) << last;
	EXPECT_GT(std::stoi(m[1].str()), 0);
}

TEST(ServerProgramTest, ClientsAskingAtOnceFillRoomsOfTwo)
{
	ServerProcess server({"--listen", "127.0.0.1:0"});
	const uint16_t name = server.port("name", "udp");
	constexpr int N = 8;
	std::vector<std::unique_ptr<Client>> clients;
	for(int i = 0; i < N; ++i)
		clients.push_back(std::make_unique<Client>());
	// Sized before the threads start, so that each thread writes its own element and the vectors
	// do not reallocate; no lock is needed.
	std::vector<int> actors(N);
	std::vector<std::string> rooms(N);
	std::atomic<int> walked{0};
	std::vector<std::thread> threads;
	for(int i = 0; i < N; ++i)
		threads.emplace_back([&, i] {
			actors[i] = walkToRoom(*clients[i], name, "p", rooms[i]);
			// Counted even when the walk failed, otherwise the other threads would pump until
			// their timeout.
			++walked;
			// stay serviced until everybody is in, so that nobody times out meanwhile
			clients[i]->pump([&] { return walked == N; }, 20000);
		});
	for(std::thread& thread : threads)
		thread.join();
	std::map<std::string, std::vector<int>> members;
	for(int i = 0; i < N; ++i)
	{
		EXPECT_GT(actors[i], 0) << i;
		members[rooms[i]].push_back(actors[i]);
	}
	// Eight clients in rooms of two must give four rooms. A lost race between joining and creating
	// would show as more rooms, or as a room whose actors are not 1 and 2.
	EXPECT_EQ(static_cast<size_t>(N / 2), members.size());
	for(auto& [room, actorNumbers] : members)
	{
		std::sort(actorNumbers.begin(), actorNumbers.end());
		EXPECT_EQ((std::vector<int>{1, 2}), actorNumbers) << room;
	}
	EXPECT_EQ(0, server.finish(SIGTERM));
}

TEST(ServerProgramTest, ServesSharingBesideTheRealtimeServiceOrSaysWhyNot)
{
	char pattern[] = "/tmp/cv_server_sharing_XXXXXX";
	// mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
	// array.
	const std::string dir = mkdtemp(pattern);
	{
		ServerProcess server({"--listen", "127.0.0.1:0", "--sharing", "127.0.0.1:0", "--data", dir + "/data", "--sharing-page-size", "7"});
		const std::string line = server.waitFor("^sharing: http://127\\.0\\.0\\.1:[0-9]+/cindervale/client/$");
		ASSERT_FALSE(line.empty()) << server.errorText();
		// The text after the last colon still has the path behind the number; stoi stops at the
		// slash.
		const int port = std::stoi(line.substr(line.rfind(':') + 1));
		EXPECT_NE(0, server.port("name", "udp"));

		httplib::Client client("127.0.0.1", port);
		// The signed text joins the fields as name and value, sorted by name: filter, mode, page.
		// The body below sends them in another order, which does not matter to the signature.
		const std::string signature = cvserver::sharingDigest(cvserver::DEFAULT_SHARING_KEY, "filterdatemode0page0");
		auto listed = client.Post("/cindervale/client/list", "mode=0&page=0&filter=date&quenmarshKey=" + signature,
		                          "application/x-www-form-urlencoded");
		ASSERT_TRUE(listed);
		EXPECT_EQ("{\"success\":1,\"pageSize\":7,\"games\":[]}", listed->body);
		auto unsigned_ = client.Post("/cindervale/client/list", "mode=0&page=0&filter=date", "application/x-www-form-urlencoded");
		ASSERT_TRUE(unsigned_);
		EXPECT_EQ("{\"success\":0,\"message\":\"The request is not signed.\"}", unsigned_->body);
		EXPECT_TRUE(std::filesystem::exists(dir + "/data/sharing.db"));

		EXPECT_EQ(0, server.finish(SIGTERM));
		for(const std::string& out : server.output())
			EXPECT_EQ(std::string::npos, out.find(cvserver::DEFAULT_SHARING_KEY)) << out;
	}
	{
		// The temporary stream is destroyed at the end of this statement, so the file is written
		// and closed before the server finds it where its directory should be.
		std::ofstream(dir + "/a-file") << "not a directory";
		ServerProcess server({"--listen", "127.0.0.1:0", "--sharing", "127.0.0.1:0", "--data", dir + "/a-file"});
		EXPECT_EQ(1, server.finish());
		EXPECT_NE(std::string::npos, server.errorText().find("cannot keep the shared fortresses in " + dir + "/a-file")) << server.errorText();
	}
	{
		const int taken = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address));
		// A listening socket keeps the port taken on Linux even from a bind that sets
		// SO_REUSEADDR.
		ASSERT_EQ(0, listen(taken, 1));
		socklen_t length = sizeof address;
		getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
		const std::string port = std::to_string(ntohs(address.sin_port));
		ServerProcess server({"--listen", "127.0.0.1:0", "--sharing", "127.0.0.1:" + port, "--data", dir + "/data"});
		EXPECT_EQ(1, server.finish());
		EXPECT_NE(std::string::npos, server.errorText().find("cannot listen (sharing http) on 127.0.0.1:" + port)) << server.errorText();
		close(taken);
	}
	std::filesystem::remove_all(dir);
}

// A sharing client that sends a request and hangs up while the reply is
// still being written: the server's next write meets the reset, and the
// server must go on serving.
TEST(ServerProgramTest, ASharingClientThatHangsUpMidReplyLeavesTheServerServing)
{
	char pattern[] = "/tmp/cv_server_sharing_XXXXXX";
	const std::string dir = mkdtemp(pattern);
	ServerProcess server({"--listen", "127.0.0.1:0", "--sharing", "127.0.0.1:0", "--data", dir + "/data"});
	const std::string line = server.waitFor("^sharing: http://127\\.0\\.0\\.1:[0-9]+/cindervale/client/$");
	ASSERT_FALSE(line.empty()) << server.errorText();
	const int port = std::stoi(line.substr(line.rfind(':') + 1));

	auto signedFields = [](std::map<std::string, std::string> fields) {
		std::string source;
		// std::map iterates in name order, the order the signature needs. The signature field is
		// added after the loop and so is not part of the text it signs.
		for(const auto& [name, value] : fields)
			source += name + value;
		fields[cvserver::SIGNATURE_FIELD] = cvserver::sharingDigest(cvserver::DEFAULT_SHARING_KEY, source);
		return fields;
	};
	// Values are put in without URL encoding, so fields passed here must hold plain characters.
	auto form = [&](const std::map<std::string, std::string>& fields) {
		std::string body;
		for(const auto& [name, value] : signedFields(fields))
			body += (body.empty() ? "" : "&") + name + "=" + value;
		return body;
	};
	httplib::Client client("127.0.0.1", port);
	client.set_read_timeout(30, 0);
	auto link = client.Post("/cindervale/client/get_put", form({}), "application/x-www-form-urlencoded");
	ASSERT_TRUE(link);
	const size_t at = link->body.find("/cindervale/client/put/");
	ASSERT_NE(std::string::npos, at) << link->body;
	// Keeps the prefix and the 32 characters after it, and leaves out the rest of the reply.
	const std::string putPath = link->body.substr(at, std::string("/cindervale/client/put/").size() + 32);
	// larger than the socket buffers can hold, so the server is mid-write when the client goes
	std::string fortress(12 * 1024 * 1024, '\0');
	// The pattern repeats after 251 bytes, for example i = 2 gives 262 % 251 = 11. As 251 is odd,
	// a block lost or doubled at a power-of-two size shifts the pattern and the final comparison
	// notices.
	for(size_t i = 0; i < fortress.size(); ++i)
		fortress[i] = static_cast<char>(i * 131 % 251);
	httplib::MultipartFormDataItems parts;
	// The signature covers these text fields; the two file parts are added afterwards and are not
	// in the signed text.
	for(const auto& [name, value] : signedFields({{"version", "6"}, {"mode", "2"}, {"name", "Deep"}, {"deviceId", "device-a"}, {"level", "1"},
	                                              {"terrainMapType", "2"}, {"blockCount", "100"}}))
		parts.push_back({name, value, "", ""});
	parts.push_back({"file", fortress, "game1.dat", "application/octet-stream"});
	parts.push_back({"image", std::string("\x89PNG\r\n\x1a\n", 8) + "picture", "game1.png", "image/png"});
	auto put = client.Post(putPath.c_str(), parts);
	ASSERT_TRUE(put);
	ASSERT_NE(std::string::npos, put->body.find("\"success\":1")) << put->body;

	// The data directory is new, so the upload above is the first entry, asked for here as key 1.
	const std::string download = form({{"key", "1"}});
	for(int i = 0; i < 3; ++i)
	{
		const int sock = socket(AF_INET, SOCK_STREAM, 0);
		ASSERT_GE(sock, 0);
		// a small window keeps most of the reply waiting in the server
		const int small = 4096;
		// Set before connect, because the window offered in the handshake depends on the buffer
		// size.
		setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		address.sin_port = htons(static_cast<uint16_t>(port));
		ASSERT_EQ(0, connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
		const std::string request = "POST /cindervale/client/download HTTP/1.1\r\nHost: 127.0.0.1\r\n"
		                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
		                            + std::to_string(download.size()) + "\r\n\r\n" + download;
		ASSERT_EQ(static_cast<ssize_t>(request.size()), send(sock, request.data(), request.size(), MSG_NOSIGNAL));
		char first[64];
		// Waiting for the first bytes makes sure the server has begun its reply before the socket
		// is closed.
		EXPECT_GT(recv(sock, first, sizeof first, 0), 0) << "the reply began";
		// closed at once with a reset, the rest of the reply unread
		const linger reset{1, 0};
		setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
		close(sock);
	}

	// the reset seldom lands between the library's liveness check and its write,
	// so the hang-ups alone rarely show a lost SIGPIPE: ask the kernel too
	std::ifstream status("/proc/" + std::to_string(server.processId()) + "/status");
	unsigned long long ignored = 0;
	// Reads the status file word by word until the field name; the mask after it is hexadecimal.
	for(std::string field; status >> field;)
		if(field == "SigIgn:")
			status >> std::hex >> ignored;
	// Signal n has bit n - 1 in the mask: SIGPIPE is 13 on Linux, so bit 12, value 0x1000, must be
	// set.
	EXPECT_TRUE(ignored & (1ull << (SIGPIPE - 1))) << "SIGPIPE is not ignored: " << std::hex << ignored;

	auto again = client.Post("/cindervale/client/download", download, "application/x-www-form-urlencoded");
	ASSERT_TRUE(again) << "no answer after the hang-ups: " << server.errorText();
	EXPECT_EQ(200, again->status);
	// Compared inside EXPECT_TRUE so that a mismatch reports the size and does not print 12 MiB of
	// data.
	EXPECT_TRUE(again->body == fortress) << again->body.size() << " bytes came back";
	EXPECT_EQ(0, server.finish(SIGTERM));
	std::filesystem::remove_all(dir);
}
