/*
 * Keeps shared games, ratings and upload tokens in an SQLite database, with the saved game and
 * picture of each game as files named by random keys. The database decides what exists: files are
 * written before their row is committed and removed after it is deleted, so an interruption leaves
 * stray files rather than a row without them. The constructor creates the directories and schema,
 * then sweeps such strays. The public methods hold one mutex throughout, while the private helpers
 * take no lock and rely on their caller. SQLite failures surface mostly as std::runtime_error.
 */
#include "server/sharing/SharingStore.h"

#include "server/sharing/SharingProtocol.h"

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace cvserver
{
	namespace
	{
		// Runs at each start, hence IF NOT EXISTS. AUTOINCREMENT keeps the id of a deleted game
		// from being given to a later one. The primary key of ratings allows one rating per device
		// and game, and its cascade removes ratings along with their game.
		const char* const SCHEMA = R"(
			CREATE TABLE IF NOT EXISTS games(
				id INTEGER PRIMARY KEY AUTOINCREMENT,
				version INTEGER NOT NULL, mode INTEGER NOT NULL, date INTEGER NOT NULL,
				name TEXT NOT NULL, description TEXT NOT NULL, author TEXT NOT NULL,
				level INTEGER NOT NULL, terrainMapType INTEGER NOT NULL, blockCount INTEGER NOT NULL,
				upRatings INTEGER NOT NULL DEFAULT 0, ratings INTEGER NOT NULL DEFAULT 0, downloads INTEGER NOT NULL DEFAULT 0,
				dataKey TEXT NOT NULL UNIQUE, imageKey TEXT NOT NULL UNIQUE, deviceId TEXT NOT NULL);
			CREATE INDEX IF NOT EXISTS games_by_device ON games(deviceId);
			CREATE INDEX IF NOT EXISTS games_by_mode ON games(mode, date);
			CREATE TABLE IF NOT EXISTS ratings(
				gameId INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
				deviceId TEXT NOT NULL, up INTEGER NOT NULL,
				PRIMARY KEY(gameId, deviceId));
			CREATE TABLE IF NOT EXISTS put_tokens(token TEXT PRIMARY KEY, expires INTEGER NOT NULL);
		)";

		// readGame() reads these by position, 0 for id to 15 for deviceId, so a change in the
		// order here needs the same change there.
		const char* const GAME_COLUMNS = "id, version, mode, date, name, description, author, level, terrainMapType, blockCount, "
		                                 "upRatings, ratings, downloads, dataKey, imageKey, deviceId";

		// A prepared statement, finalised when it goes out of scope.
		class Statement
		{
		public:
			// When preparing fails SQLite leaves the statement null, so nothing is left to
			// finalise even though the destructor does not run after a throw.
			Statement(sqlite3* db, const std::string& sql)
				: db(db)
			{
				if(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
					throw std::runtime_error(std::string("sharing database: ") + sqlite3_errmsg(db));
			}
			~Statement()
			{
				sqlite3_finalize(statement);
			}
			// Parameter indexes count from 1, while the column indexes of integer() and text()
			// count from 0. Returning the statement allows calls to be chained.
			Statement& bind(int index, int64_t value)
			{
				check(sqlite3_bind_int64(statement, index, value));
				return *this;
			}
			Statement& bind(int index, const std::string& value)
			{
				// SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary string may
				// be passed. The length is given explicitly and no terminating zero is relied on.
				check(sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
				return *this;
			}
			// true while a row is there
			bool step()
			{
				const int result = sqlite3_step(statement);
				if(result == SQLITE_ROW)
					return true;
				if(result == SQLITE_DONE)
					return false;
				throw std::runtime_error(std::string("sharing database: ") + sqlite3_errmsg(db));
			}
			// the step's result code as it is, for constraint checks
			int stepCode()
			{
				return sqlite3_step(statement);
			}
			int64_t integer(int column)
			{
				return sqlite3_column_int64(statement, column);
			}
			std::string text(int column)
			{
				// The text is fetched before its length, since the length belongs to the converted
				// text. A NULL column becomes an empty string. The copy is needed because SQLite's
				// pointer ends with the next step or the finalise.
				const auto* bytes = sqlite3_column_text(statement, column);
				return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement, column)))
				             : std::string();
			}

		private:
			void check(int result)
			{
				if(result != SQLITE_OK)
					throw std::runtime_error(std::string("sharing database: ") + sqlite3_errmsg(db));
			}
			sqlite3* db;
			sqlite3_stmt* statement = nullptr;
		};

		// The statement must stand on a row, that is step() has just returned true, and must have
		// selected GAME_COLUMNS.
		SharedGame readGame(Statement& row)
		{
			SharedGame game;
			game.id = row.integer(0);
			game.version = static_cast<int>(row.integer(1));
			game.mode = static_cast<int>(row.integer(2));
			game.date = row.integer(3);
			game.name = row.text(4);
			game.description = row.text(5);
			game.author = row.text(6);
			game.level = static_cast<int>(row.integer(7));
			game.terrainMapType = static_cast<int>(row.integer(8));
			game.blockCount = row.integer(9);
			game.upRatings = row.integer(10);
			game.ratings = row.integer(11);
			game.downloads = row.integer(12);
			game.dataKey = row.text(13);
			game.imageKey = row.text(14);
			game.deviceId = row.text(15);
			return game;
		}

		// Returns twice as many characters as bytes: 16 gives the 32 hex digits used for file keys
		// and tokens. bytes must not exceed the 32 of the buffer.
		std::string randomHex(size_t bytes)
		{
			unsigned char buffer[32];
			size_t got = 0;
			while(got < bytes)
			{
				// getrandom() may deliver fewer bytes than asked or be interrupted by a signal;
				// the loop goes on from what it has, and any other error throws.
				const ssize_t n = getrandom(buffer + got, bytes - got, 0);
				if(n < 0 && errno != EINTR)
					throw std::runtime_error("no random bytes for a key");
				if(n > 0)
					got += static_cast<size_t>(n);
			}
			return hexText(buffer, bytes);
		}

		void makeDirectory(const std::string& path)
		{
			// An existing path is accepted here, but EEXIST is also the answer for a plain file,
			// so the type is checked afterwards. Mode 0700 limits new directories to the owner.
			if(mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
				throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
			struct stat info{};
			if(stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
				throw std::runtime_error(path + " is not a directory");
		}

		// mkdir -p for the data directory itself
		void makeDirectories(const std::string& path)
		{
			// Creates each parent in turn: "/a/b/c" gives "/a", then "/a/b", and the call after
			// the loop makes the last one. The search starts at 1 to pass over a leading slash.
			for(size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
				if(mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
					throw std::runtime_error("cannot create " + path.substr(0, slash) + ": " + std::strerror(errno));
			makeDirectory(path);
		}

		// Syncing the directory is what makes a rename in it durable. A failure is ignored, since
		// the file itself is already complete under its name.
		void syncDirectory(const std::string& dir)
		{
			const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
			if(fd >= 0)
			{
				fsync(fd);
				close(fd);
			}
		}

		// The bytes under a temporary name of dir, synced, then renamed to name.
		void writeFileAtomically(const std::string& dir, const std::string& name, const std::string& bytes)
		{
			// The temporary file lies in the target directory so that rename() stays within one
			// file system and swaps it in atomically. The leading dot and ".tmp-" are what
			// removeUnlisted() recognises it by; mkstemp() replaces the X characters in place.
			std::string temporary = dir + "/." + name + ".tmp-XXXXXX";
			const int fd = mkstemp(temporary.data());
			if(fd < 0)
				throw std::runtime_error("cannot write in " + dir + ": " + std::strerror(errno));
			size_t written = 0;
			bool ok = true;
			while(ok && written < bytes.size())
			{
				// write() may take only part of the bytes, so the loop continues from what was
				// written; an interrupted call is repeated.
				const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
				if(n < 0 && errno == EINTR)
					continue;
				ok = n > 0;
				if(ok)
					written += static_cast<size_t>(n);
			}
			// The contents are synced before the rename; otherwise a crash could leave the final
			// name on a file with missing data.
			ok = ok && fsync(fd) == 0;
			// close() stands first in the expression so that it runs even when an earlier step
			// failed.
			ok = close(fd) == 0 && ok;
			if(!ok || rename(temporary.c_str(), (dir + "/" + name).c_str()) != 0)
			{
				// The reason is taken before unlink(), which may change errno.
				const std::string reason = std::strerror(errno);
				unlink(temporary.c_str());
				throw std::runtime_error("cannot write " + dir + "/" + name + ": " + reason);
			}
			syncDirectory(dir);
		}

		// Returns false when the file cannot be opened or a read fails; in the second case bytes
		// may hold the part read so far and must not be used.
		bool readFile(const std::string& path, std::string& bytes)
		{
			const int fd = open(path.c_str(), O_RDONLY);
			if(fd < 0)
				return false;
			bytes.clear();
			char buffer[65536];
			bool ok = true;
			for(;;)
			{
				const ssize_t n = read(fd, buffer, sizeof buffer);
				if(n < 0 && errno == EINTR)
					continue;
				// Zero is the end of the file and a success; a negative count is an error.
				if(n <= 0)
				{
					ok = n == 0;
					break;
				}
				bytes.append(buffer, static_cast<size_t>(n));
			}
			close(fd);
			return ok;
		}

		// A directory that cannot be opened gives an empty list, not an error.
		std::vector<std::string> directoryEntries(const std::string& dir)
		{
			std::vector<std::string> names;
			DIR* listing = opendir(dir.c_str());
			if(!listing)
				return names;
			while(dirent* entry = readdir(listing))
			{
				const std::string name = entry->d_name;
				if(name != "." && name != "..")
					names.push_back(name);
			}
			closedir(listing);
			return names;
		}

		// True for exactly 32 lowercase hex digits followed by suffix. The sweep uses it to leave
		// foreign files alone, and image() uses it before building a path.
		bool isKeyName(const std::string& name, const char* suffix)
		{
			const size_t length = std::strlen(suffix);
			if(name.size() != 32 + length || name.compare(32, length, suffix) != 0)
				return false;
			for(size_t i = 0; i < 32; ++i)
				if(!std::strchr("0123456789abcdef", name[i]))
					return false;
			return true;
		}
	}

	SharingStore::SharingStore(const std::string& dataDir)
		: dataDir(dataDir)
		, gamesDir(dataDir + "/games")
		, imagesDir(dataDir + "/images")
	{
		if(dataDir.empty())
			throw std::runtime_error("no data directory (give --data DIR, or set HOME)");
		makeDirectories(dataDir);
		makeDirectory(gamesDir);
		makeDirectory(imagesDir);
		const std::string path = dataDir + "/sharing.db";
		// SQLite usually returns a handle even when opening fails. It supplies the error text and
		// still has to be closed; a null one means there was no memory for it.
		if(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
		{
			const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
			sqlite3_close(db);
			db = nullptr;
			throw std::runtime_error("cannot open " + path + ": " + reason);
		}
		// If another connection holds the database lock, a statement retries for up to five
		// seconds before it fails as busy.
		sqlite3_busy_timeout(db, 5000);
		try
		{
			// SQLite keeps this setting per connection, so it is set at each opening; the cascade
			// from games to ratings depends on it.
			execute("PRAGMA foreign_keys = ON");
			execute("PRAGMA journal_mode = WAL");
			// Has each commit synced to disk, which matches the synced files: a game reported as
			// added has both its files and its row on disk.
			execute("PRAGMA synchronous = FULL");
			execute(SCHEMA);
			// Runs after the schema, because it reads games, and inside the constructor, before
			// this store can have an upload of its own in progress whose files would look
			// unlisted.
			removeUnlisted();
		}
		catch(...)
		{
			// The destructor does not run when a constructor throws, so the handle is closed here.
			sqlite3_close(db);
			db = nullptr;
			throw;
		}
	}

	SharingStore::~SharingStore()
	{
		sqlite3_close(db);
	}

	void SharingStore::execute(const char* sql)
	{
		char* message = nullptr;
		if(sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
		{
			// sqlite3_exec() allocates the message, which has to be copied before it is freed.
			const std::string reason = message ? message : "unknown error";
			sqlite3_free(message);
			throw std::runtime_error("sharing database: " + reason);
		}
	}

	// What a crash left: temporary files, and files of uploads never committed
	// or of games deleted before their files went.
	void SharingStore::removeUnlisted()
	{
		// The keys are gathered from the table first, and the directories are then compared with
		// them. If reading the table throws, no file has been removed.
		std::set<std::string> dataKeys;
		std::set<std::string> imageKeys;
		Statement keys(db, "SELECT dataKey, imageKey FROM games");
		while(keys.step())
		{
			dataKeys.insert(keys.text(0));
			imageKeys.insert(keys.text(1));
		}
		auto sweep = [](const std::string& dir, const char* suffix, const std::set<std::string>& listed) {
			for(const std::string& name : directoryEntries(dir))
			{
				// A file goes if it is a leftover temporary or has a key name that no game lists.
				// Names that fit neither pattern stay.
				const bool temporary = name[0] == '.' && name.find(".tmp-") != std::string::npos;
				const bool unlisted = isKeyName(name, suffix) && !listed.count(name.substr(0, 32));
				if(temporary || unlisted)
					unlink((dir + "/" + name).c_str());
			}
		};
		sweep(gamesDir, ".dat", dataKeys);
		sweep(imagesDir, ".png", imageKeys);
	}

	std::vector<SharedGame> SharingStore::list(const SharingQuery& query)
	{
		std::lock_guard<std::mutex> hold(lock);
		// only fixed fragments enter the text; every value is bound
		std::string sql = std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE mode = ?1";
		// Numbered parameters keep their meaning when a condition is left out, so ?5 and ?6 below
		// stay the limit and offset. Each condition here needs the matching bind further down
		// under the same test.
		if(!query.deviceId.empty())
			sql += " AND deviceId = ?2";
		if(!query.nameContains.empty())
			sql += " AND name LIKE ?3 ESCAPE '\\'";
		if(query.id)
			sql += " AND id = ?4";
		// Each order ends in the unique id, so games with equal values keep a fixed order and do
		// not change places between pages.
		switch(query.sort)
		{
			case SharingSort::Date:
				sql += " ORDER BY date DESC, id DESC";
				break;
			case SharingSort::Downloads:
				sql += " ORDER BY downloads DESC, id DESC";
				break;
			case SharingSort::Rating:
				// Sorts by the whole percentage of up ratings: 2 of 3 gives 200 / 3 = 66, and 1 of
				// 1 gives 100. Unrated games count as 0, which also avoids dividing by zero; among
				// equals, more ratings come first.
				sql += " ORDER BY (CASE WHEN ratings > 0 THEN upRatings * 100 / ratings ELSE 0 END) DESC, ratings DESC, id DESC";
				break;
		}
		sql += " LIMIT ?5 OFFSET ?6";
		Statement statement(db, sql);
		statement.bind(1, query.mode);
		if(!query.deviceId.empty())
			statement.bind(2, query.deviceId);
		if(!query.nameContains.empty())
		{
			// Wraps the text in % so it matches anywhere in the name, and escapes the LIKE
			// wildcards so they match themselves: "50%" becomes "%50\%%".
			std::string pattern = "%";
			for(char c : query.nameContains)
			{
				if(c == '%' || c == '_' || c == '\\')
					pattern += '\\';
				pattern += c;
			}
			statement.bind(3, pattern + "%");
		}
		if(query.id)
			statement.bind(4, *query.id);
		statement.bind(5, query.pageSize);
		// Pages count from 0, so with a page size of 20, page 3 skips 60 rows.
		statement.bind(6, query.page * query.pageSize);
		std::vector<SharedGame> games;
		while(statement.step())
			games.push_back(readGame(statement));
		return games;
	}

	std::optional<SharedGame> SharingStore::find(int64_t id)
	{
		std::lock_guard<std::mutex> hold(lock);
		Statement statement(db, std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE id = ?1");
		statement.bind(1, id);
		if(!statement.step())
			return std::nullopt;
		return readGame(statement);
	}

	// The caller must already hold the lock, which a second locking from the same thread would
	// deadlock. COUNT(*) yields a row even for an unknown device, giving 0.
	int64_t SharingStore::uploadsOf(const std::string& deviceId)
	{
		Statement statement(db, "SELECT COUNT(*) FROM games WHERE deviceId = ?1");
		statement.bind(1, deviceId);
		statement.step();
		return statement.integer(0);
	}

	// Called with the lock held. A token is dead at its expiry second itself, which agrees with
	// the "expires <= now" clean-up in createPutToken().
	bool SharingStore::tokenLive(const std::string& token, int64_t now)
	{
		Statement statement(db, "SELECT 1 FROM put_tokens WHERE token = ?1 AND expires > ?2");
		statement.bind(1, token).bind(2, now);
		return statement.step();
	}

	std::string SharingStore::createPutToken(int64_t now, int64_t expiresAt)
	{
		std::lock_guard<std::mutex> hold(lock);
		// Expired tokens go first, so the limit below counts live ones only.
		Statement expired(db, "DELETE FROM put_tokens WHERE expires <= ?1");
		expired.bind(1, now);
		expired.step();
		// a flood of unused links must not grow the store without end
		Statement live(db, "SELECT COUNT(*) FROM put_tokens");
		live.step();
		// With 9999 live tokens one more is issued; at 10000 the empty string tells the caller to
		// refuse.
		if(live.integer(0) >= 10000)
			return std::string();
		// Sixteen bytes give the 32 hex digits that the upload route demands of a token.
		const std::string token = randomHex(16);
		Statement insert(db, "INSERT INTO put_tokens(token, expires) VALUES(?1, ?2)");
		insert.bind(1, token).bind(2, expiresAt);
		insert.step();
		return token;
	}

	bool SharingStore::putTokenValid(const std::string& token, int64_t now)
	{
		std::lock_guard<std::mutex> hold(lock);
		return tokenLive(token, now);
	}

	SharingStore::AddResult SharingStore::add(SharedGame& game, const std::string& data, const std::string& image, const std::string& token,
	                                          int64_t now, int uploadLimit)
	{
		std::lock_guard<std::mutex> hold(lock);
		// Both tests come before any file is written, so a refused upload costs no disk work. The
		// token is tested again when it is spent in the transaction.
		if(!tokenLive(token, now))
			return AddResult::TokenInvalid;
		// A limit of 0 or less means no limit. With a limit of 5, a device holding 4 games may add
		// one and a device holding 5 may not.
		if(uploadLimit > 0 && uploadsOf(game.deviceId) >= uploadLimit)
			return AddResult::LimitReached;

		// The keys, date and counters are set here whatever the caller put in game; the keys
		// become file names and so never come from the client.
		game.dataKey = randomHex(16);
		game.imageKey = randomHex(16);
		game.date = now;
		game.upRatings = game.ratings = game.downloads = 0;
		const std::string dataPath = gamesDir + "/" + game.dataKey + ".dat";
		const std::string imagePath = imagesDir + "/" + game.imageKey + ".png";
		// Also right when only one file, or neither, was written: the results of unlink() are
		// ignored.
		auto dropFiles = [&] {
			unlink(dataPath.c_str());
			unlink(imagePath.c_str());
		};
		try
		{
			// Both files are complete on disk before the row that names them exists, so a listed
			// game can be read.
			writeFileAtomically(gamesDir, game.dataKey + ".dat", data);
			writeFileAtomically(imagesDir, game.imageKey + ".png", image);
		}
		catch(...)
		{
			dropFiles();
			throw;
		}
		// a crash from here on leaves unlisted files only
		if(beforeCommit && !beforeCommit())
			return AddResult::TokenInvalid;

		// Takes the write lock at the start, so spending the token and inserting the game cannot
		// be split by another writer. Either both take effect or neither does.
		execute("BEGIN IMMEDIATE");
		try
		{
			Statement spend(db, "DELETE FROM put_tokens WHERE token = ?1 AND expires > ?2");
			spend.bind(1, token).bind(2, now);
			spend.step();
			// token is the primary key, so the delete removes one row or none; none means the link
			// was used or expired meanwhile.
			if(sqlite3_changes(db) != 1)
			{
				execute("ROLLBACK");
				dropFiles();
				return AddResult::TokenInvalid;
			}
			Statement insert(db, "INSERT INTO games(version, mode, date, name, description, author, level, terrainMapType, blockCount, "
			                     "dataKey, imageKey, deviceId) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
			insert.bind(1, game.version).bind(2, game.mode).bind(3, game.date).bind(4, game.name).bind(5, game.description);
			insert.bind(6, game.author).bind(7, game.level).bind(8, game.terrainMapType).bind(9, game.blockCount);
			insert.bind(10, game.dataKey).bind(11, game.imageKey).bind(12, game.deviceId);
			insert.step();
			// Valid because the insert just ran on this connection and the lock keeps other
			// inserts of this store out.
			game.id = sqlite3_last_insert_rowid(db);
			execute("COMMIT");
		}
		catch(...)
		{
			// Called directly instead of through execute(), because a failing rollback must not
			// replace the exception being handled. Unwinding has already finalised the statements.
			sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
			dropFiles();
			throw;
		}
		return AddResult::Added;
	}

	std::optional<std::string> SharingStore::download(int64_t id)
	{
		std::lock_guard<std::mutex> hold(lock);
		// The inner block finalises the query before the file is read and the counter updated.
		std::string dataKey;
		{
			Statement statement(db, "SELECT dataKey FROM games WHERE id = ?1");
			statement.bind(1, id);
			if(!statement.step())
				return std::nullopt;
			dataKey = statement.text(0);
		}
		// The file is read before the counter is raised, so a download that fails is not counted.
		// A listed game with an unreadable file throws, while an unknown id returns nullopt.
		std::string bytes;
		if(!readFile(gamesDir + "/" + dataKey + ".dat", bytes))
			throw std::runtime_error("the saved game of game " + std::to_string(id) + " cannot be read");
		Statement count(db, "UPDATE games SET downloads = downloads + 1 WHERE id = ?1");
		count.bind(1, id);
		count.step();
		return bytes;
	}

	std::optional<std::string> SharingStore::image(const std::string& imageKey)
	{
		std::lock_guard<std::mutex> hold(lock);
		{
			// The key must belong to a listed game, so a stray file is not served even if its name
			// is known.
			Statement statement(db, "SELECT 1 FROM games WHERE imageKey = ?1");
			statement.bind(1, imageKey);
			if(!statement.step())
				return std::nullopt;
		}
		std::string bytes;
		// The key's shape is checked before it becomes part of a path. An unreadable file gives
		// the same nullopt as an unknown key.
		if(!isKeyName(imageKey + ".png", ".png") || !readFile(imagesDir + "/" + imageKey + ".png", bytes))
			return std::nullopt;
		return bytes;
	}

	RateResult SharingStore::rate(int64_t id, const std::string& deviceId, bool up)
	{
		std::lock_guard<std::mutex> hold(lock);
		// The rating row and the totals in games change in one transaction, so the totals cannot
		// drift from the rows.
		execute("BEGIN IMMEDIATE");
		try
		{
			Statement known(db, "SELECT 1 FROM games WHERE id = ?1");
			known.bind(1, id);
			if(!known.step())
			{
				execute("ROLLBACK");
				return RateResult::UnknownGame;
			}
			Statement insert(db, "INSERT OR IGNORE INTO ratings(gameId, deviceId, up) VALUES(?1, ?2, ?3)");
			insert.bind(1, id).bind(2, deviceId).bind(3, up ? 1 : 0);
			insert.step();
			// OR IGNORE turns a second rating by the same device into no change at all, which
			// shows here as 0 changed rows. The first rating stands.
			if(sqlite3_changes(db) != 1)
			{
				execute("ROLLBACK");
				return RateResult::AlreadyRated;
			}
			// Both kinds of rating raise ratings, and only an up rating raises upRatings: from 2
			// of 3, an up gives 3 of 4 and a down gives 2 of 4.
			Statement count(db, "UPDATE games SET ratings = ratings + 1, upRatings = upRatings + ?2 WHERE id = ?1");
			count.bind(1, id).bind(2, up ? 1 : 0);
			count.step();
			execute("COMMIT");
		}
		catch(...)
		{
			sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
			throw;
		}
		return RateResult::Rated;
	}

	DeleteResult SharingStore::remove(int64_t id, const std::string& deviceId)
	{
		std::lock_guard<std::mutex> hold(lock);
		std::string owner;
		std::string dataKey;
		std::string imageKey;
		{
			Statement statement(db, "SELECT deviceId, dataKey, imageKey FROM games WHERE id = ?1");
			statement.bind(1, id);
			if(!statement.step())
				return DeleteResult::UnknownGame;
			// Copied out so that the query is finalised before the delete; the keys are needed
			// after the row is gone.
			owner = statement.text(0);
			dataKey = statement.text(1);
			imageKey = statement.text(2);
		}
		if(owner != deviceId)
			return DeleteResult::NotOwner;
		// The foreign key cascade deletes the game's ratings in the same statement.
		Statement erase(db, "DELETE FROM games WHERE id = ?1");
		erase.bind(1, id);
		erase.step();
		// the row went first: a crash now leaves unlisted files, swept at the next start
		unlink((gamesDir + "/" + dataKey + ".dat").c_str());
		unlink((imagesDir + "/" + imageKey + ".png").c_str());
		return DeleteResult::Deleted;
	}

	SharingStore::Counts SharingStore::counts()
	{
		std::lock_guard<std::mutex> hold(lock);
		Counts counts;
		// Meant for COUNT(*) queries, which yield one row even for an empty table, so the result
		// of step() is not tested.
		auto rows = [&](const char* sql) {
			Statement statement(db, sql);
			statement.step();
			return statement.integer(0);
		};
		counts.games = rows("SELECT COUNT(*) FROM games");
		counts.ratings = rows("SELECT COUNT(*) FROM ratings");
		counts.putTokens = rows("SELECT COUNT(*) FROM put_tokens");
		// Counts every name in the directory, temporary and unlisted files included, so a number
		// above games shows leftovers.
		counts.gameFiles = static_cast<int64_t>(directoryEntries(gamesDir).size());
		counts.imageFiles = static_cast<int64_t>(directoryEntries(imagesDir).size());
		return counts;
	}

	void SharingStore::setBeforeCommitHook(std::function<bool()> hook)
	{
		std::lock_guard<std::mutex> hold(lock);
		// add() calls the hook after writing the files and before its transaction. Returning false
		// stops it there, with the files left in place and the token unspent, as after a crash.
		// The hook runs with the lock held and must not call back into the store's locking
		// methods; an empty function turns it off.
		beforeCommit = std::move(hook);
	}
}
