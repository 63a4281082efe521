/*
 * Opens and watches a stream socket and rebuilds messages from its byte stream. receiveBytes first
 * collects a header, then a body, and keeps its progress in the members, so a message may be
 * spread over several calls. startOver drops that progress once the stream fails in a body or a
 * length makes no sense.
 */
#include "realtime/peer/src/Internal/TConnect.h"

#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/Internal/WireBytes.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;

	namespace
	{
		constexpr unsigned char PING_MAGIC = 0xF0;
	}

	TConnect::~TConnect(void)
	{
		MM::deallocateArray(receiveBuffer);
	}

	int TConnect::createSocket(void)
	{
		return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	}

	// Polls without waiting. False means either not connected yet or failed; only the FAILED state
	// tells them apart. Writable alone counts as connected, but a refused connect can also be
	// reported as writable, so input, error and hang-up are looked at more closely first.
	bool TConnect::checkConnected(void)
	{
		pollfd entry{};
		entry.fd = socketDescriptor;
		entry.events = POLLIN | POLLOUT;
		if(socketDescriptor < 0 || ::poll(&entry, 1, 0) <= 0)
			return false;
		if(!(entry.revents & (POLLIN | POLLERR | POLLHUP)))
			return (entry.revents & POLLOUT) != 0;
		int waiting = 0;
		if((entry.revents & POLLIN) && ::ioctl(socketDescriptor, FIONREAD, &waiting) == 0 && waiting > 0)
			return true;
		// Readable with nothing to read: refused, or closed at once.
		closeSocket();
		setSocketState(SocketState::FAILED);
		return false;
	}

	void TConnect::startOver(void)
	{
		MM::deallocateArray(receiveBuffer);
		receiveBuffer = nullptr;
		expectedBodyLength = 0;
		bytesRead = 0;
		headerRead = 0;
	}

	int TConnect::receiveBytes(unsigned char*& buffer, int& length)
	{
		buffer = nullptr;
		length = 0;
		for(;;)
		{
			if(expectedBodyLength == 0)
			{
				// Seven bytes are asked for until the first byte is known. If it is the ping
				// magic, the target grows to nine and the loop fetches the last two, so neither
				// case reads past its own end.
				const int need = (headerRead > 0 && header[0] == PING_MAGIC) ? PING_REPLY_LENGTH : FRAME_HEADER_LENGTH;
				if(headerRead < need)
				{
					int received = 0;
					const int result = receiveInto(header + headerRead, need - headerRead, received);
					headerRead += received;
					if(result != IoResult::DONE)
						return result; // a partial header stays for the next call
					continue;
				}
				if(header[0] == PING_MAGIC)
				{
					buffer = MM::allocateArray<unsigned char>(PING_REPLY_LENGTH);
					headerRead = 0;
					if(!buffer)
					{
						lastError = ConnectionError::OUT_OF_MEMORY;
						return IoResult::FAILED;
					}
					std::memcpy(buffer, header, PING_REPLY_LENGTH);
					length = PING_REPLY_LENGTH;
					return IoResult::DONE;
				}
				const uint32_t frameLength = read32(header + 1);
				headerRead = 0;
				// The length on the wire includes the header: 107 means a body of 100. Testing for
				// less than 7 first keeps the unsigned subtraction from wrapping.
				if(frameLength < FRAME_HEADER_LENGTH || frameLength - FRAME_HEADER_LENGTH > MAX_MESSAGE_LENGTH)
				{
					// The stream can no longer be read frame by frame.
					startOver();
					closeConnection();
					lastError = ConnectionError::SYSTEM;
					return IoResult::FAILED;
				}
				if(frameLength == FRAME_HEADER_LENGTH)
					continue; // a frame without a body carries nothing
				expectedBodyLength = frameLength - FRAME_HEADER_LENGTH;
				receiveBuffer = MM::allocateArray<unsigned char>(expectedBodyLength);
				bytesRead = 0;
				if(!receiveBuffer)
				{
					startOver();
					closeConnection();
					lastError = ConnectionError::OUT_OF_MEMORY;
					return IoResult::FAILED;
				}
			}
			int received = 0;
			const int result = receiveInto(receiveBuffer + bytesRead, static_cast<int>(expectedBodyLength - bytesRead), received);
			bytesRead += static_cast<uint32_t>(received);
			// Tested before the result, so a body that is complete is delivered whatever
			// receiveInto returned with its last bytes.
			if(bytesRead == expectedBodyLength)
			{
				buffer = receiveBuffer;
				length = static_cast<int>(expectedBodyLength);
				// The caller now owns the buffer; forgetting it here keeps the destructor and
				// startOver from freeing it too.
				receiveBuffer = nullptr;
				expectedBodyLength = 0;
				bytesRead = 0;
				return IoResult::DONE;
			}
			if(result == IoResult::DONE)
				continue;
			if(result == IoResult::BUSY)
				return IoResult::BUSY;
			startOver();
			return result;
		}
	}
}
