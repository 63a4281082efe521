/*
 * Keeps one player's number, name, activity flag and custom properties, and renders them as text.
 * Property tables enter through mergeProperties, at construction and on later updates: two byte
 * keys fill the name and the flag, string keys go to the custom properties. The text methods nest:
 * appendText calls fullText, which wraps payloadText.
 */
#include "realtime/loadbalancing/src/Player.h"

#include "realtime/loadbalancing/src/Codes.h"
#include "realtime/loadbalancing/src/PropertyReading.h"

namespace Realtime::LoadBalancing
{
	using Common::Hashtable;
	using Common::JString;

	Player::Player(int playerNumber, const Hashtable& properties, MutableRoom* playerRoom)
		: number(playerNumber)
		, room(playerRoom)
		, inactive(false)
	{
		// Runs after the initialisers, since a table without the activity key leaves the flag at
		// the value already set.
		Player::mergeProperties(properties);
	}

	Player::Player(const Player& toCopy)
		: Base(toCopy)
		, number(toCopy.number)
		, name(toCopy.name)
		, customProperties(toCopy.customProperties)
		, room(toCopy.room)
		, inactive(toCopy.inactive)
	{
	}

	Player::~Player(void)
	{
	}

	JString& Player::appendText(JString& out, bool withTypes) const
	{
		return out += fullText(withTypes, false);
	}

	Player& Player::operator=(const Player& toCopy)
	{
		return assign(toCopy);
	}

	// Player 3 named Ann gives 3={num: 3 name: Ann}; custom properties follow the name when asked
	// for.
	JString Player::fullText(bool withTypes, bool withCustomProperties) const
	{
		JString out;
		out += number;
		return out += JString(L"={") + payloadText(withTypes, withCustomProperties) + L"}";
	}

	bool Player::isMutable(void) const
	{
		return false;
	}

	Player& Player::assign(const Player& toCopy)
	{
		if(this == &toCopy)
			return *this;
		number = toCopy.number;
		name = toCopy.name;
		customProperties = toCopy.customProperties;
		room = toCopy.room;
		return *this;
	}

	void Player::setInactive(bool isNowInactive)
	{
		inactive = isNowInactive;
	}

	void Player::mergeProperties(const Hashtable& properties)
	{
		Internal::readByteKey(properties, Properties::Player::PLAYER_NAME, name);
		Internal::readByteKey(properties, Properties::Player::IS_INACTIVE, inactive);
		Internal::mergeCustomProperties(customProperties, properties);
	}

	JString Player::payloadText(bool withTypes, bool withCustomProperties) const
	{
		JString out = L"num: ";
		out += number;
		out += L" name: ";
		out += name;
		// An empty table drops the label too, not just the entries.
		if(withCustomProperties && customProperties.getSize())
		{
			out += L" props: ";
			customProperties.appendText(out, withTypes);
		}
		return out;
	}
}
