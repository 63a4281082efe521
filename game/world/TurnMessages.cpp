/*
 * Builds and reads the lockstep messages. An actions message holds relay blocks for departed
 * players and then the local player's own block, which repeats the local records still in the turn
 * list, so a lost message needs no request. Other messages carry a payload written by the
 * controller; a reliable one is kept under its sequence number and sent again until the connected
 * players have acknowledged it. receiveGameMessageBytes splits incoming data into messages, files
 * actions into the turn entries that doTurnActions later executes, and compares checksums to find
 * a desync. The work is done on the current engine and network.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/world/GameActionController.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr int32_t kBlockHeaderInts = 7;
constexpr int32_t kBlockHeaderSize = kBlockHeaderInts * 4;
constexpr int32_t kAckSize = 16;

void putInt(uint8_t* out, int32_t value)
{
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t getInt(const uint8_t* in)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

bool writeInt(IGameNetwork* network, int32_t value, bool reliable)
{
    uint8_t bytes[4];
    putInt(bytes, value);
    return network->writeOutgoing(bytes, 4, reliable);
}

// Overwrites four bytes already in the outgoing message, for counts, turns and sizes that are
// known only after the data behind them is written.
void patchInt(IGameNetwork* network, int32_t offset, int32_t value)
{
    uint8_t bytes[4];
    putInt(bytes, value);
    network->patchOutgoing(bytes, offset, 4);
}

// Field n (1-7) of a block header written at offset.
int32_t headerField(int32_t headerOffset, int32_t field)
{
    // Field 4 of a header at offset 100 lies at 100 + 4 * 3 = 112.
    return headerOffset + 4 * (field - 1);
}

bool writeHeader(IGameNetwork* network, const int32_t (&fields)[kBlockHeaderInts])
{
    uint8_t bytes[kBlockHeaderSize];
    for (int32_t i = 0; i < kBlockHeaderInts; ++i)
        putInt(bytes + 4 * i, fields[i]);
    return network->writeOutgoing(bytes, kBlockHeaderSize, false);
}

bool writeRecord(IGameNetwork* network, const TurnActionRecord& record)
{
    uint8_t bytes[kTurnRecordSize];
    encodeTurnActionRecord(record, bytes);
    return network->writeOutgoing(bytes, kTurnRecordSize, false);
}

// Reads a data event's bytes; every read checks what is left.
struct Reader {
    const uint8_t* data;
    int32_t size;
    int32_t position = 0;

    int32_t remaining() const { return size - position; }
    bool readInt(int32_t& value)
    {
        // When fewer than 4 bytes are left, value and position stay as they were.
        if (remaining() < 4)
            return false;
        value = getInt(data + position);
        position += 4;
        return true;
    }
};

PlayerTurnState* findPlayer(TurnEngineState& e, int32_t number)
{
    auto it = e.players.find(number);
    return it == e.players.end() ? nullptr : &it->second;
}

int32_t joinedPlayerCount()
{
    return currentGameNetwork ? static_cast<int32_t>(currentGameNetwork->getJoinedPlayers().size()) : 0;
}

// Once everyone has confirmed (or nobody is left to), relaying counts down from 9.
void updateRelayCounter(PlayerTurnState& player)
{
    if (player.relayCounter != 10)
        return;
    int32_t joined = joinedPlayerCount();
    // With 3 joined players it takes confirmations from 3 relayers, and each of them must itself
    // report at least 3, which shows that it too has heard from the others.
    if (joined > 0 && static_cast<int32_t>(player.relayConfirmations.size()) < joined)
        return;
    for (const auto& [relayer, count] : player.relayConfirmations)
        if (count < joined)
            return;
    player.relayCounter = 9;
}

void writeRelayBlock(TurnEngineState& e, IGameNetwork* network, PlayerTurnState& player)
{
    // With nobody joined no block will come in to start the countdown, so it is started here.
    if (joinedPlayerCount() == 0)
        updateRelayCounter(player);
    // From 9 on each block written lowers the counter, so nine more go out. The ninth takes it to
    // 0, after which writeActionsMessage leaves the player out and getReceivedTurn stops waiting
    // for it.
    if (player.relayCounter >= 1 && player.relayCounter <= 9)
        player.relayCounter--;
    int32_t headerOffset = network->getOutgoingSize();
    int32_t confirmations = static_cast<int32_t>(player.relayConfirmations.size());
    // The record count is patched at the end. Fields 4 and 5 both start as the latest received
    // turn, but field 4 alone is lowered when the records do not fit, so equal values tell the
    // reader that the relay was complete.
    const int32_t header[kBlockHeaderInts] = {player.playerNumber,  0, confirmations, player.latestReceivedTurn,
                                              player.latestReceivedTurn, player.actionTypeSum, player.actionTypeSum};
    if (!writeHeader(network, header))
        return;
    int32_t written = 0;
    bool full = false;
    for (const TurnEntry& entry : e.turnList) {
        for (const TurnActionRecord& record : entry.records) {
            if (record.playerNumber != player.playerNumber)
                continue;
            if (!writeRecord(network, record)) {
                // If a record of turn 14 does not fit, the block claims turns up to 13. Records of
                // turn 14 already written are then refused by the reader and come again later, so
                // no turn is taken over by halves.
                patchInt(network, headerField(headerOffset, 4), record.turn - 1);
                full = true;
                break;
            }
            written++;
        }
        if (full)
            break;
    }
    patchInt(network, headerField(headerOffset, 2), written);
}

void writeActionsMessage(TurnEngineState& e, IGameNetwork* network)
{
    if (!writeInt(network, TurnMessageActions, false) || e.localTurn < 1)
        return;
    std::vector<PlayerTurnState*> states;
    for (auto& [number, player] : e.players)
        states.push_back(&player);
    if (!states.empty()) {
        auto count = static_cast<int32_t>(states.size());
        // The starting player changes with the iteration, so that the same one is not last each
        // time when space is short: for 3 players and iteration 7 the order is 1, 2, 0. Adding
        // count keeps the start in range for a negative iteration.
        int32_t start = ((e.loopIteration % count) + count) % count;
        for (int32_t i = 0; i < count; ++i) {
            PlayerTurnState& player = *states[static_cast<size_t>((start + i) % count)];
            // Relay blocks must come before the own block, because readActionsMessage takes the
            // sender's block as the end of the message.
            if (player.state != 2 && player.relayCounter != 0)
                writeRelayBlock(e, network, player);
        }
    }

    int32_t local = getNetworkLocalPlayerNumber();
    int32_t latestTurn = e.localTurn - 1;
    int32_t headerOffset = network->getOutgoingSize();
    // Fields 3 and 6 are the last executed turn, field 5 the last turn complete here, and field 7
    // the checksum after the turn in field 3. Before the first execution field 3 is -1, for which
    // checksumAfterTurn finds no entry.
    const int32_t header[kBlockHeaderInts] = {local,
                                              0,
                                              e.pendingTurn - 1,
                                              latestTurn,
                                              getReceivedTurn(),
                                              e.pendingTurn - 1,
                                              e.checksumHistory.empty() ? 0 : e.checksumHistory.back()};
    if (!writeHeader(network, header))
        return;
    int32_t written = 0;
    // The open turn is left out, as actions may still be added to it; once the receiver counts a
    // turn as received, it refuses further records for it.
    auto newest = std::prev(e.turnList.end());
    for (auto entry = e.turnList.begin(); entry != e.turnList.end() && entry != newest; ++entry) {
        // Turns executed here are sent as well until pruneOldTurns drops them; the receiver passes
        // over turns it already has.
        for (const TurnActionRecord& record : entry->records) {
            if (record.playerNumber != static_cast<uint8_t>(local))
                continue;
            writeSyncLog(">> player %d: send action %d for turn %d (latest turn = %d)", local, record.actionType,
                         record.turn, latestTurn);
            if (!writeRecord(network, record)) {
                writeSyncLog(">> overflow sending actions for turn %d", record.turn);
                patchInt(network, headerField(headerOffset, 4), record.turn - 1);
                patchInt(network, headerField(headerOffset, 2), written);
                return;
            }
            written++;
        }
    }
    patchInt(network, headerField(headerOffset, 2), written);
}

// Files a received record into its turn's entry, after the records of lower or equal player numbers.
bool insertReceivedAction(TurnEngineState& e, const TurnActionRecord& record)
{
    // Turns before pendingTurn have been executed already, and turns after localTurn have no entry
    // yet.
    if (record.turn > e.localTurn || record.turn < e.pendingTurn)
        return false;
    PlayerTurnState* player = findPlayer(e, record.playerNumber);
    if (!player || player->latestReceivedTurn >= record.turn)
        return false;
    TurnEntry* entry = findTurnEntry(e, record.turn);
    if (!entry)
        return false;
    player->actionTypeSum = static_cast<int32_t>(static_cast<uint32_t>(player->actionTypeSum) + record.actionType);
    entry->insertInPlayerOrder(record);
    return true;
}

// The checksum this device had after the turn, when its history still holds it.
bool checksumAfterTurn(const TurnEngineState& e, int32_t turn, int32_t& checksum)
{
    auto held = static_cast<int32_t>(e.checksumHistory.size());
    // The last value belongs to pendingTurn - 1. With pendingTurn 40 and 30 values the first is
    // for turn 10, so turn 38 has index 28.
    int32_t index = turn - (e.pendingTurn - held);
    if (index < 0 || index >= held)
        return false;
    auto it = e.checksumHistory.begin();
    std::advance(it, index);
    checksum = *it;
    return true;
}

// The sender's own block ends its turn message: what follows it (a resend or
// a chat line written after the turn message in the same frame) is another message.
// Returns true when another message may follow.
bool readActionsMessage(TurnEngineState& e, Reader& reader, int32_t sender)
{
    int32_t local = getNetworkLocalPlayerNumber();
    while (reader.remaining() >= kBlockHeaderSize) {
        int32_t f[kBlockHeaderInts + 1] = {};
        for (int32_t i = 1; i <= kBlockHeaderInts; ++i)
            reader.readInt(f[i]);
        int32_t blockPlayer = f[1];
        int32_t available = reader.remaining() / kTurnRecordSize;
        // The count is cut to the whole records present: with 120 bytes left and a count of 5, two
        // are read and the block counts as truncated. A negative count reads none.
        int32_t count = std::clamp(f[2], 0, available);
        bool truncated = f[2] > available || f[2] < 0;
        const uint8_t* records = reader.data + reader.position;
        // Moved on before the checks, so that a block which is passed over still leaves the reader
        // at the next header.
        reader.position += count * kTurnRecordSize;

        PlayerTurnState* player = findPlayer(e, blockPlayer);
        bool connected = player && player->state == 2;
        // A connected player's actions are taken from that player alone, and a departed player's
        // from the others alone. Blocks for an unknown player, or for one whose relaying is over,
        // are passed over.
        if (!player || player->relayCounter == 0 || (connected && sender != blockPlayer) ||
            (!connected && sender == blockPlayer)) {
            // Behind a truncated block the next boundary is unknown, so the rest is given up.
            if (truncated)
                return false;
            if (blockPlayer == sender)
                return true;
            continue;
        }

        player->reportedReceivedTurn = std::max(player->reportedReceivedTurn, f[5]);
        player->reportedExecutedTurn = std::max(player->reportedExecutedTurn, f[6]);

        if (f[4] > player->latestReceivedTurn) {
            // Entries exist up to localTurn and no further. With localTurn 20 and a claim of 23,
            // turns 21 to 23 wait for a later message; a connected sender keeps them because the
            // received turn reported to it stays lower.
            int32_t limit = std::min(f[4], e.localTurn);
            for (int32_t i = 0; i < count; ++i) {
                TurnActionRecord record = decodeTurnActionRecord(records + i * kTurnRecordSize);
                // A block carries only its own player's actions, and never
                // the departure record that each engine makes for itself.
                bool accepted = record.playerNumber == blockPlayer && record.playerNumber != local &&
                                record.actionType != ActionPlayerLeft &&
                                record.turn > player->latestReceivedTurn && record.turn <= limit &&
                                insertReceivedAction(e, record);
                if (accepted)
                    writeSyncLog(">> added action %d from player %d for turn %d (latest player turn = %d)",
                                 record.actionType, record.playerNumber, record.turn, limit);
                else
                    writeSyncLog(">> got action %d from player %d for turn %d (latest player turn = %d)",
                                 record.actionType, record.playerNumber, record.turn, limit);
            }
            // Raised after the loop, since raising it per record would refuse the second record of
            // the same turn. Turns without records count as received this way too.
            player->latestReceivedTurn = std::max(player->latestReceivedTurn, limit);
            int32_t ours = 0;
            // The comparison needs the sender's own block and a turn that has been executed here
            // and is still in the history. The first mismatch is kept and later ones do not
            // replace it.
            if (e.desyncTurn == -1 && sender == blockPlayer && connected && f[3] < e.pendingTurn &&
                checksumAfterTurn(e, f[3], ours) && ours != f[7])
                e.desyncTurn = f[3];
        }

        if (!connected && player->relayCounter == 10 && sender != blockPlayer) {
            // Equal fields 4 and 5 show a relay that fitted whole; field 3 is the number of
            // confirmations the relaying player holds itself.
            if (f[4] == f[5])
                player->relayConfirmations[sender] = f[3];
            updateRelayCounter(*player);
        }
        if (truncated)
            return false;
        if (blockPlayer == sender)
            return true;
    }
    return false;
}

void readAcknowledgement(TurnEngineState& e, Reader& reader, int32_t sender)
{
    int32_t acknowledging = 0, sequence = 0, acknowledgedSender = 0;
    // The caller has checked that these 12 bytes are there. They are read before the tests, so a
    // refused acknowledgement is still passed over.
    reader.readInt(acknowledging);
    reader.readInt(sequence);
    reader.readInt(acknowledgedSender);
    // Only the sender may acknowledge for itself.
    if (acknowledging != sender || acknowledgedSender != getNetworkLocalPlayerNumber() ||
        !e.pendingReliable.count(sequence))
        return;
    PlayerTurnState* player = findPlayer(e, sender);
    if (!player)
        return;
    player->acknowledgedSequence = std::max(player->acknowledgedSequence, sequence);
    // A departed player acknowledges nothing any more: only the connected ones are waited for.
    for (const auto& [number, other] : e.players)
        if (other.state == 2 && other.acknowledgedSequence < sequence)
            return;
    e.pendingReliable.erase(sequence);
}

// A non-turn message from its code on; returns false when nothing follows it.
bool readOtherMessage(TurnEngineState& e, Reader& reader, int32_t sender, int32_t code)
{
    int32_t headerPlayer = 0, sequence = 0, reliableFlag = 0;
    if (!reader.readInt(headerPlayer) || !reader.readInt(sequence) || !reader.readInt(reliableFlag))
        return false;
    PlayerTurnState* player = findPlayer(e, sender);
    if (!e.controller || !player)
        return false;
    GameActionController* controller = e.controller;
    if (reliableFlag == 0) {
        // An unreliable message carries no size, so the rest of the data is its payload and
        // nothing can follow.
        controller->receiveMessage(sender, code, reader.data + reader.position, reader.remaining());
        return false;
    }
    int32_t payloadSize = 0;
    if (!reader.readInt(payloadSize) || payloadSize < 0 || payloadSize > reader.remaining()) {
        logError(__FILE__, __func__, __LINE__, "message %d from player %d gives a payload of %d bytes, %d present", code,
                 sender, payloadSize, reader.remaining());
        return false;
    }
    // A repeated message is not delivered twice, but it is acknowledged again below, since the
    // earlier acknowledgement may have been lost.
    if (player->receivedSequence < sequence) {
        player->receivedSequence = sequence;
        // A sized payload ends where its size says; without one (a chat line) the rest is its text.
        int32_t delivered = payloadSize > 0 ? payloadSize : reader.remaining();
        controller->receiveMessage(sender, code, reader.data + reader.position, delivered);
    }
    sendAck(sequence, sender);
    reader.position += payloadSize;
    return payloadSize > 0 && reader.remaining() >= 4;
}

void checkDesync(TurnEngineState& e)
{
    int32_t turn = e.desyncTurn;
    // A mismatch at turn 30 is acted on once the confirmed turn reaches 41, because 30 must be
    // below that turn minus 10.
    if (turn < 0 || e.desyncHandled || turn >= getConfirmedTurn() - 10)
        return;
    // Set before the event and the session end, so that a nested call cannot act a second time.
    e.desyncHandled = true;
    IGameNetwork* network = currentGameNetwork;
    if (turn >= 10) {
        e.dispatchEvent(kOutOfSyncEvent, &e);
        if (network && network->isInGame())
            network->endSession(kOutOfSyncReason);
    } else if (network) {
        network->endSession(kEarlyOutOfSyncReason);
    }
}
} // namespace

// Writes field by field at fixed offsets, so the bytes do not depend on the host's byte order. The
// floats travel as their raw bits and keep their exact value.
void encodeTurnActionRecord(const TurnActionRecord& record, uint8_t out[kTurnRecordSize])
{
    std::memset(out, 0, kTurnRecordSize);
    putInt(out + 0, record.turn);
    putInt(out + 4, record.ownerId);
    putInt(out + 8, record.targetId);
    out[12] = record.ownerKind;
    std::memcpy(out + 13, record.ownerCell, 3);
    out[16] = record.targetKind;
    std::memcpy(out + 17, record.targetCell, 3);
    for (int i = 0; i < 5; ++i) {
        int32_t bits;
        std::memcpy(&bits, &record.params[i], 4);
        putInt(out + 20 + 4 * i, bits);
    }
    out[40] = record.playerNumber;
    out[41] = record.actionType;
    std::memcpy(out + 42, record.reserved, sizeof record.reserved);
}

// Takes the bytes over as they are; readActionsMessage and insertReceivedAction check the player,
// action type and turn.
TurnActionRecord decodeTurnActionRecord(const uint8_t in[kTurnRecordSize])
{
    TurnActionRecord record;
    record.turn = getInt(in + 0);
    record.ownerId = getInt(in + 4);
    record.targetId = getInt(in + 8);
    record.ownerKind = in[12];
    std::memcpy(record.ownerCell, in + 13, 3);
    record.targetKind = in[16];
    std::memcpy(record.targetCell, in + 17, 3);
    for (int i = 0; i < 5; ++i) {
        int32_t bits = getInt(in + 20 + 4 * i);
        std::memcpy(&record.params[i], &bits, 4);
    }
    record.playerNumber = in[40];
    record.actionType = in[41];
    std::memcpy(record.reserved, in + 42, sizeof record.reserved);
    return record;
}

bool sendGameMessage(int32_t code, bool reliable)
{
    TurnEngineState& e = getTurnEngine();
    IGameNetwork* network = currentGameNetwork;
    if (!network || !network->isInGame())
        return false;
    if (code == TurnMessageActions) {
        writeActionsMessage(e, network);
        return true;
    }
    if (!e.controller)
        return false;
    int32_t sequence = 0;
    if (reliable && e.resendSequence == 0) {
        // A new reliable message is kept as its code alone, so a resend asks the controller to
        // write the payload anew. While an earlier one is pending, the message waits and goes out
        // through updateTurnMessages.
        sequence = ++e.sequenceCounter;
        e.pendingReliable[sequence] = code;
        if (e.pendingReliable.size() > 1)
            return false;
    } else {
        // A resend keeps its number, by which the receiver knows it as a repeat.
        sequence = e.resendSequence;
    }
    int32_t start = network->getOutgoingSize();
    if (!writeInt(network, code, reliable) || !writeInt(network, getNetworkLocalPlayerNumber(), reliable) ||
        !writeInt(network, sequence, reliable) || !writeInt(network, reliable ? 1 : 0, reliable)) {
        logError(__FILE__, __func__, __LINE__, "message %d does not fit the outgoing message (%d bytes written)", code,
                 start);
        return false;
    }
    if (!reliable) {
        e.controller->writeActionPayload(code);
        return true;
    }
    int32_t sizeOffset = network->getOutgoingSize();
    if (!writeInt(network, 0, true))
        return false;
    e.controller->writeActionPayload(code);
    // With the size at offset 116 and the payload ending at 140, the size is 140 - 120 = 20.
    patchInt(network, sizeOffset, network->getOutgoingSize() - (sizeOffset + 4));
    return true;
}

void sendAck(int32_t sequence, int32_t sender)
{
    IGameNetwork* network = currentGameNetwork;
    int32_t local = getNetworkLocalPlayerNumber();
    if (!network || !network->isInGame() || sender == local)
        return;
    // Written unreliably: if the acknowledgement is lost, the sender's next resend brings another.
    uint8_t bytes[kAckSize];
    putInt(bytes, TurnMessageAck);
    putInt(bytes + 4, local);
    putInt(bytes + 8, sequence);
    putInt(bytes + 12, sender);
    if (!network->writeOutgoing(bytes, kAckSize, false))
        logError(__FILE__, __func__, __LINE__, "the acknowledgement of message %d from player %d does not fit",
                 sequence, sender);
}

void receiveGameMessage(DataEvent* event)
{
    if (!event)
        return;
    auto data = event->pointerValues.find("data");
    auto size = event->intValues.find("dataSize");
    auto sender = event->intValues.find("playerNumber");
    if (data == event->pointerValues.end() || size == event->intValues.end() || sender == event->intValues.end())
        return;
    receiveGameMessageBytes(sender->second, static_cast<const uint8_t*>(data->second), size->second);
}

void receiveGameMessageBytes(int32_t sender, const uint8_t* data, int32_t size)
{
    TurnEngineState& e = getTurnEngine();
    if (!data || size < 4)
        return;
    Reader reader{data, size};
    int32_t code = 0;
    reader.readInt(code);
    bool more = true;
    while (more) {
        more = false;
        if (code == TurnMessageAck) {
            // The code has been read already, so 12 of the 16 bytes must be left.
            if (reader.remaining() < kAckSize - 4)
                break;
            readAcknowledgement(e, reader, sender);
            if (reader.remaining() < kAckSize)
                break;
            reader.readInt(code);
            more = true;
        } else if (code == TurnMessageActions) {
            more = readActionsMessage(e, reader, sender) && reader.readInt(code);
        } else if (readOtherMessage(e, reader, sender, code)) {
            more = reader.readInt(code);
        }
    }
    checkDesync(e);
}

bool isOutOfSync()
{
    return getTurnEngine().desyncTurn >= 10;
}

int32_t getDesyncTurn()
{
    return getTurnEngine().desyncTurn;
}

void updateTurnMessages(int32_t iteration)
{
    TurnEngineState& e = getTurnEngine();
    e.loopIteration = iteration;
    // Also here: a peer whose partner has gone receives nothing more to check after.
    checkDesync(e);
    // At least 1, as the rate is a divisor below. At 30 frames per second the resend falls on
    // iterations 0, 30 and 60.
    int32_t rate = std::max(1, static_cast<int32_t>(framesPerSecond));
    if (e.controller && !e.pendingReliable.empty() && iteration % rate == 0) {
        auto first = e.pendingReliable.begin();
        // Set for this call alone, which makes sendGameMessage reuse the oldest pending number; if
        // it stayed set, the next new reliable message would go out under that number and not be
        // kept.
        e.resendSequence = first->first;
        sendGameMessage(first->second, true);
        e.resendSequence = 0;
    }
    trimSyncLog();
}
