/*
 * Stores the type, parameters and data of an authentication; the token is not set here but through
 * setToken.
 */
#include "realtime/loadbalancing/src/AuthenticationInfo.h"

namespace Realtime::LoadBalancing
{
	using Common::JString;
	using Common::nByte;

	AuthenticationInfo::AuthenticationInfo(nByte authenticationType, const JString& authenticationParameters, const Common::JVector<nByte>& authenticationData)
		: type(authenticationType)
		, parameters(authenticationParameters)
		, data(authenticationData)
	{
	}
}
