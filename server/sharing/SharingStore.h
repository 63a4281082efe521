#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace cvserver
{
	// One shared fortress as stored.
	struct SharedGame
	{
		int64_t id = 0;
		int version = 0;
		int mode = 0;
		int64_t date = 0;
		std::string name;
		std::string description;
		std::string author;
		int level = 0;
		int terrainMapType = 0;
		int64_t blockCount = 0;
		int64_t upRatings = 0;
		int64_t ratings = 0;
		int64_t downloads = 0;
		std::string dataKey;
		std::string imageKey;
		std::string deviceId;
	};

	enum class SharingSort
	{
		Date,
		Downloads,
		Rating
	};

	struct SharingQuery
	{
		int mode = 0;
		int64_t page = 0;
		int pageSize = 20;
		SharingSort sort = SharingSort::Date;
		// not empty: case-insensitive substring of the name
		std::string nameContains;
		// set: only the game of this id
		std::optional<int64_t> id;
		// not empty: only this device's uploads
		std::string deviceId;
	};

	enum class RateResult
	{
		Rated,
		UnknownGame,
		AlreadyRated
	};

	enum class DeleteResult
	{
		Deleted,
		UnknownGame,
		NotOwner
	};

	// The sharing service's storage: the games, ratings and upload tokens in
	// SQLite, the saved games and pictures as files beside it. Every file is
	// written to a temporary name in its directory, synced and renamed; a row
	// is committed only once its files are in place, so a crash leaves at
	// worst unlisted files, which the next open removes. Thread-safe: one
	// connection, used under one lock. Throws std::runtime_error when it
	// cannot open or keep its data.
	class SharingStore
	{
	public:
		explicit SharingStore(const std::string& dataDir);
		~SharingStore();
		SharingStore(const SharingStore&) = delete;
		SharingStore& operator=(const SharingStore&) = delete;

		std::vector<SharedGame> list(const SharingQuery& query);
		std::optional<SharedGame> find(int64_t id);

		// A new single-use upload token valid until expiresAt (seconds since 1970);
		// empty while too many are outstanding.
		std::string createPutToken(int64_t now, int64_t expiresAt);
		bool putTokenValid(const std::string& token, int64_t now);

		// Stores the files and the row and spends the token in one transaction.
		// The game's id, keys and counts are the store's; false with a reason
		// (and nothing kept) when the token is spent or the device is at its limit.
		enum class AddResult
		{
			Added,
			TokenInvalid,
			LimitReached
		};
		AddResult add(SharedGame& game, const std::string& data, const std::string& image, const std::string& token, int64_t now,
		              int uploadLimit);

		// The saved game's bytes (and one more download counted); none when unknown.
		std::optional<std::string> download(int64_t id);
		// The picture of that image key; none when unknown.
		std::optional<std::string> image(const std::string& imageKey);

		RateResult rate(int64_t id, const std::string& deviceId, bool up);
		DeleteResult remove(int64_t id, const std::string& deviceId);

		// Rows of each table and files of each folder, for checks that nothing changed.
		struct Counts
		{
			int64_t games = 0;
			int64_t ratings = 0;
			int64_t putTokens = 0;
			int64_t gameFiles = 0;
			int64_t imageFiles = 0;
			bool operator==(const Counts&) const = default;
		};
		Counts counts();

		// Tests: called once the files of an upload are in place, before the
		// row is committed; returning false abandons the upload there, as a
		// crash would (the files stay behind).
		void setBeforeCommitHook(std::function<bool()> hook);

	private:
		void execute(const char* sql);
		void removeUnlisted();
		// Both read under the caller's hold of the lock.
		bool tokenLive(const std::string& token, int64_t now);
		int64_t uploadsOf(const std::string& deviceId);

		std::string dataDir;
		std::string gamesDir;
		std::string imagesDir;
		sqlite3* db = nullptr;
		std::mutex lock;
		std::function<bool()> beforeCommit;
	};
}
