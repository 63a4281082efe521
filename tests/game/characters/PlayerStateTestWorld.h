/*
 * Supplies the world in which the player state tests run: a flat floor, a two-player loopback game
 * and recorders in place of the HUD and the top layer. SetUp fills the global state the character
 * code reads (frame rate, game state, network, players list, sync log), and TearDown puts it back
 * so that the next test starts from the same point. Tests make characters with player(), move them
 * on with turns(), and read the results from the recorders or from syncLines(). The fixture owns
 * the characters, the terrain and the controls and frees them in that order.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace playertest {

// The top layer's message lines, kept instead of shown.
class RecordingTopLayer : public TopLayer {
public:
    // Both lists grow together, so a message and its duration share an index. There is no label to
    // hand back, hence the null.
    LabelBox* showMessageDefault(const std::string& text, int32_t, float duration) override
    {
        messages.push_back(text);
        durations.push_back(duration);
        return nullptr;
    }
    std::vector<std::string> messages;
    std::vector<float> durations;
};

// The HUD's screen effects and middle line, kept instead of shown.
class RecordingControls : public Controls {
public:
    void showScreenEffect(int32_t kind, float intensity) override { effects.emplace_back(kind, intensity); }
    void showMessage(const std::string& text) override
    {
        // Passing the text on keeps the base class's current message up to date, which the
        // countdown test reads; the list keeps the whole sequence, repeats included.
        Controls::showMessage(text);
        lines.push_back(text);
    }
    std::vector<std::pair<int32_t, float>> effects;
    std::vector<std::string> lines;
};

// The slot changes a death asks for, without the catalogue behind them.
class SlotRecordingPlayer : public TerrainPlayerCharacter {
public:
    using TerrainPlayerCharacter::TerrainPlayerCharacter;
    // Just a negative id takes effect, by emptying a slot that exists. Putting an item in is
    // recorded but leaves the slot as it was, so a test that wants one there writes slots itself.
    void setSlotObject(int32_t objectId, int32_t slot) override
    {
        slotChanges.emplace_back(objectId, slot);
        if (objectId < 0 && slot >= 0 && slot < static_cast<int32_t>(slots.size()))
            slots[static_cast<size_t>(slot)] = nullptr;
    }
    std::vector<std::pair<int32_t, int32_t>> slotChanges;
};

// Player characters on a flat floor of ground (cells y = 0) in a networked
// game of two players, 1 "Alpha" on this device and 2 "Bravo", at 30 turns a
// second, with the trace on and the feedback recorded.
class PlayerWorld : public SoundFixture {
protected:
    static constexpr int kSize = 16;

    void SetUp() override
    {
        SoundFixture::SetUp();
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(1234);
        randomStartPositions = false;
        attackTime = 0.0f;
        resetCurrentPlayer();
        // These tests start in third person.
        currentPlayerProfile().firstPerson = 0;
        // The same tone serves for every file, because the tests ask which name is playing and not
        // how it sounds.
        const Bytes wav = simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                    le16Samples(sineSamples(LoopbackSoundEngine::kRate, 1, 440.0,
                                                            LoopbackSoundEngine::kRate, 0.5)));
        for (const char* name : {"player_hurt1.wav", "player_hurt2.wav", "player_die1.wav", "player_die2.wav",
                                 "player_revive.wav", "alert_player_death.wav"})
            resources.write(name, wav);
        for (int n = 1; n <= 5; ++n)
            resources.write(zipSound(n), wav);
        startEngine();

        network.addJoinedPlayer(2, "Bravo");
        network.startGame();
        setGameNetwork(&network);
        playersList.clear();
        for (int32_t number : {1, 2}) {
            PlayerRecord record{};
            record.playerNumber = number;
            playersList.push_back(record);
        }
        clearSyncLog();
        setSyncLogLineLimit(100000);
        setSyncLogging(true);
        // The recorder is a member of the fixture and dies with it, so the former top layer has to
        // be kept and put back in TearDown.
        previousTop = topLayer;
        topLayer = &top;
        controls = new RecordingControls();

        terrain = new Terrain(kSize, 8, kSize);
        handbuilt::fillGround(*terrain, 0, 0, kSize - 1, kSize - 1, 0);
    }

    void TearDown() override
    {
        // Characters are built on the terrain, so they are released and flushed before it is
        // deleted.
        for (TerrainCharacter* c : characters)
            c->release(1);
        characters.clear();
        flushReleasedObjects();
        delete terrain;
        terrain = nullptr;
        deleteQueuedBlocks();
        // Deleting the terrain and the queued blocks may release further objects, so a second
        // flush follows.
        flushReleasedObjects();
        delete controls;
        topLayer = previousTop;
        // From here on it is shared global state: left as it was, the log, players, clock or
        // scheduled calls would carry over into the next test.
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        playersList.clear();
        clearPlayerStats();
        randomStartPositions = false;
        attackTime = 0.0f;
        resetCurrentPlayer();
        ScheduledCallManager::getDefault().cancelAll();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
        SoundFixture::TearDown();
    }

    static std::string zipSound(int n) { return "sfx_zip_line_loop" + std::to_string(n) + ".wav"; }

    // A character of player `number` standing on the floor at cell (cx, cz),
    // out in the world; player 1's is this device's own.
    template <class T = SlotRecordingPlayer>
    T* player(int32_t number, int32_t cx, int32_t cz, int32_t team = 1)
    {
        // T must be constructible from a terrain and a player number. The default records slot
        // changes; a test can name another character class to get its behaviour.
        auto* c = new T(terrain, number);
        c->objectId = c->playerNumber = number;
        c->isLocal = number == 1;
        c->name = number == 1 ? "Alpha" : "Bravo";
        c->team = team;
        c->maxHp = c->hp = 200.0f;
        c->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
        stand(c, cx, cz);
        // Written directly rather than through setPlayState, so a new character causes no log
        // line, HUD change or spawn effect.
        c->playState = TerrainPlayerCharacter::kInWorld;
        // The list takes ownership. Characters made earlier in a test stay in the world until
        // TearDown, even when a later one is placed in the same cell.
        characters.push_back(c);
        return c;
    }

    // On the floor's top (y = 51) at the centre of the cell, settled.
    static void stand(TerrainPlayerCharacter* c, int32_t cx, int32_t cz)
    {
        // Cells are 50 wide, so cell 3 has its centre at 3 * 50 + 25 = 175. The base class's
        // setPosition is named so that no override in the character steps in.
        c->Object3D::setPosition(cx * 50.0f + 25.0f, 51.0f, cz * 50.0f + 25.0f);
        // The cell is worked out from the position, so this has to follow the move.
        c->updateCell();
        c->previousPosition = c->getPosition();
    }

    static TurnActionRecord playStateRecord(float state, int32_t from)
    {
        TurnActionRecord record;
        // 7 is the action type that carries a play state, with the state itself as the first
        // parameter.
        record.actionType = 7;
        record.playerNumber = static_cast<uint8_t>(from);
        record.params[0] = state;
        return record;
    }

    void turns(TerrainPlayerCharacter* c, int n)
    {
        for (int i = 0; i < n; ++i) {
            c->updateTurn();
            // The clock moves on once per update. Tests that call updateTurn themselves leave it
            // standing.
            TurnClock::get().advance();
        }
    }

    static bool anyPlaying(const char* stem, int count)
    {
        // File numbers start at 1: the stem "player_hurt" with a count of 2 checks
        // player_hurt1.wav and player_hurt2.wav.
        for (int n = 1; n <= count; ++n)
            if (isSoundPlaying(stem + std::to_string(n) + ".wav"))
                return true;
        return false;
    }

    std::vector<std::string> syncLines(const std::string& text) const
    {
        std::vector<std::string> found;
        // Matches the text anywhere in a line and keeps the order of the log.
        for (const std::string& line : getSyncLog())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    LoopbackGameNetwork network{1, "Alpha"};
    RecordingTopLayer top;
    TopLayer* previousTop = nullptr;
    RecordingControls* controls = nullptr;
    Terrain* terrain = nullptr;
    std::vector<TerrainCharacter*> characters;
};

} // namespace playertest
