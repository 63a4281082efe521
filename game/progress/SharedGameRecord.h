#pragma once
// The fortress-sharing server's address and the reading of its replies: one
// place for the sharing window, the game-over window and the game session.
#include <string>

#include "game/progress/SavedGameInfo.h"

class Data;

// The sharing server's base URL: the content server's host without a trailing
// "/", followed by "/cindervale/client/". An action's URL is this + the action.
std::string sharingServerAddress();

// A reply's JSON-like text as a tree, numbers keeping their digits as written
// (keys would round as floats). ok: the text was one object, read cleanly.
Data readSharingReply(const std::string& text, bool& ok);

// Whether a read reply reports success ("success" present and not 0).
bool sharingReplySucceeded(const Data& reply);
// A reply's "message", empty when it has none.
std::string sharingReplyMessage(const Data& reply);

// A record's "key" as decimal text with up to 20 significant digits, cut
// before its first "."; empty when it holds no such number.
std::string sharedKeyText(const Data& keyValue);

// Fills out from one element of a reply's "games" (its 17 keys), with the id
// empty and difficulty 0; an element that is no object leaves out unchanged.
// True when out can be a list row (its key is not empty). Version and mode
// filters are the caller's.
bool readSharedGameRecord(const Data& element, SavedGameInfo& out);

// The rating percent of up ratings among all, truncated; 0 without ratings.
int32_t sharedRatingPercent(double upRatings, double ratings);
