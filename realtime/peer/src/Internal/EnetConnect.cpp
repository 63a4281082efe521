/*
 * Opens an IPv4 UDP socket and receives into a newly allocated buffer of DATAGRAM_SIZE bytes,
 * which the caller owns on success.
 */
#include "realtime/peer/src/Internal/EnetConnect.h"

#include "realtime/common/src/MemoryManagement.h"

#include <sys/socket.h>

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;

	int EnetConnect::createSocket(void)
	{
		return ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	}

	int EnetConnect::receiveBytes(unsigned char*& buffer, int& length)
	{
		length = 0;
		buffer = MM::allocateArray<unsigned char>(DATAGRAM_SIZE);
		if(!buffer)
		{
			lastError = ConnectionError::OUT_OF_MEMORY;
			return IoResult::FAILED;
		}
		const int result = receiveInto(buffer, DATAGRAM_SIZE, length);
		if(result != IoResult::DONE)
		{
			// Only a completed receive hands out a buffer; otherwise it is freed here and the
			// caller gets null and 0.
			MM::deallocateArray(buffer);
			buffer = nullptr;
			length = 0;
		}
		return result;
	}
}
