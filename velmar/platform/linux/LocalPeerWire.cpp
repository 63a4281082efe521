/*
 * Turns the peer session's messages into bytes and back. Each encoder fills a Writer and hands
 * over its buffer, and most decoders walk the input with a bounds-checked Reader in exactly the
 * order the encoder wrote, so a field added to one side must be added at the same place on the
 * other. Decoders report bad input by returning false and may have filled part of their output by
 * then, so results count only after true. No state is kept between calls.
 */
#include "velmar/platform/linux/LocalPeerWire.h"

namespace LocalPeerWire {
namespace {

// Appends fields low byte first by shifting, so the result does not depend on the host's byte
// order: u16 of 41730 (0xA302) gives 02 A3.
class Writer {
public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void text(const std::string& s) {
        // Cutting before the length is written keeps the length byte and the bytes after it in
        // step, as 255 is the most a u8 can hold.
        std::string cut = wireText(s);
        u8(uint8_t(cut.size()));
        bytes.insert(bytes.end(), cut.begin(), cut.end());
    }
    std::vector<uint8_t> bytes;
};

// Every read checks the remaining length first; a short read fails the whole message.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : data(d), length(n) {}
    bool u8(uint8_t& v) {
        if (!need(1)) return false;
        v = data[pos++];
        return true;
    }
    bool u16(uint16_t& v) {
        uint64_t w;
        if (!uint(2, w)) return false;
        v = uint16_t(w);
        return true;
    }
    bool u32(uint32_t& v) {
        uint64_t w;
        if (!uint(4, w)) return false;
        v = uint32_t(w);
        return true;
    }
    bool u64(uint64_t& v) { return uint(8, v); }
    bool text(std::string& s) {
        uint8_t n;
        // An empty text is valid: n is 0, need(0) holds and s becomes empty.
        if (!u8(n) || !need(n)) return false;
        s.assign(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return true;
    }
    bool atEnd() const { return pos == length; }

private:
    // Written as a subtraction because pos + n could wrap for a large n. The difference can't
    // wrap, since pos moves only after a successful check and so stays at or below length.
    bool need(size_t n) const { return length - pos >= n; }
    bool uint(int n, uint64_t& v) {
        if (!need(size_t(n))) return false;
        v = 0;
        // The widening to 64 bits comes before the shift; a shift by 32 or more on a promoted byte
        // would be undefined.
        for (int i = 0; i < n; ++i) v |= uint64_t(data[pos + i]) << (8 * i);
        pos += size_t(n);
        return true;
    }
    const uint8_t* data;
    size_t length;
    size_t pos = 0;
};

} // namespace

// The cut counts bytes, not characters: a text of 300 bytes keeps its first 255. Text compared
// with a decoded one needs this form too, or a long one would never match.
std::string wireText(const std::string& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

std::vector<uint8_t> encodeDiscovery(const Discovery& m) {
    Writer w;
    w.u32(kDiscoveryMagic);
    w.u8(kVersion);
    w.u8(uint8_t(m.kind));
    w.u32(m.peerId);
    w.u16(m.streamPort);
    w.text(m.sessionId);
    w.text(m.name);
    return w.bytes;
}

bool decodeDiscovery(const uint8_t* data, size_t length, Discovery& out) {
    Reader r(data, length);
    uint32_t magic;
    uint8_t version, kind;
    // The short circuit matters: each value is compared only after its read succeeded, as the
    // locals start uninitialised.
    if (!r.u32(magic) || magic != kDiscoveryMagic || !r.u8(version) || version != kVersion || !r.u8(kind)) {
        return false;
    }
    // The range is checked on the raw byte, before the cast, so out.kind only ever gets a named
    // kind. Probe and Bye must stay the lowest and highest values for this to hold.
    if (kind < uint8_t(DiscoveryKind::Probe) || kind > uint8_t(DiscoveryKind::Bye)) return false;
    out.kind = DiscoveryKind(kind);
    // Peer id 0 is refused throughout this protocol's decoders, and atEnd refuses a message with
    // bytes left over.
    return r.u32(out.peerId) && out.peerId != 0 && r.u16(out.streamPort) && r.text(out.sessionId) &&
           r.text(out.name) && r.atEnd();
}

std::vector<uint8_t> encodeHello(const Hello& m) {
    Writer w;
    w.u32(kHelloMagic);
    w.u8(kVersion);
    w.u32(m.peerId);
    w.u16(m.datagramPort);
    w.u8(m.mode);
    w.text(m.sessionId);
    w.text(m.name);
    return w.bytes;
}

bool decodeHello(const uint8_t* data, size_t length, Hello& out) {
    Reader r(data, length);
    uint32_t magic;
    uint8_t version;
    // The mode is handed on as the raw byte, without a range check here.
    return r.u32(magic) && magic == kHelloMagic && r.u8(version) && version == kVersion && r.u32(out.peerId) &&
           out.peerId != 0 && r.u16(out.datagramPort) && r.u8(out.mode) && r.text(out.sessionId) &&
           r.text(out.name) && r.atEnd();
}

// Has no magic or version of its own; the type byte of the frame around it tells what it is.
std::vector<uint8_t> encodeAccept(const Accept& m) {
    Writer w;
    w.u32(m.peerId);
    w.u16(m.datagramPort);
    w.u64(m.token);
    w.text(m.name);
    return w.bytes;
}

bool decodeAccept(const uint8_t* data, size_t length, Accept& out) {
    Reader r(data, length);
    return r.u32(out.peerId) && out.peerId != 0 && r.u16(out.datagramPort) && r.u64(out.token) &&
           r.text(out.name) && r.atEnd();
}

void appendFrame(std::vector<uint8_t>& out, FrameType type, const uint8_t* payload, size_t length) {
    // The length counts the type byte but not itself: a payload of 3 bytes gives 4 and takes 8
    // bytes in all, and an empty payload gives 1.
    uint32_t n = uint32_t(length + 1);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.push_back(uint8_t(type));
    if (length > 0) out.insert(out.end(), payload, payload + length);
}

std::vector<uint8_t> encodeDatagram(const DatagramHeader& h, const uint8_t* payload, size_t length) {
    Writer w;
    w.u32(h.relay ? kRelayDatagramMagic : kDatagramMagic);
    w.u64(h.token);
    w.u32(h.senderPeerId);
    // The extra id sits behind the sender, so both forms share their first 16 bytes; the magic
    // alone tells the reader whether it is there.
    if (h.relay) w.u32(h.relayPeerId);
    if (length > 0) w.bytes.insert(w.bytes.end(), payload, payload + length);
    return w.bytes;
}

bool decodeDatagramHeader(const uint8_t* data, size_t length, DatagramHeader& out, size_t& headerSize) {
    Reader r(data, length);
    uint32_t magic;
    if (!r.u32(magic) || (magic != kDatagramMagic && magic != kRelayDatagramMagic)) return false;
    out.relay = magic == kRelayDatagramMagic;
    if (!r.u64(out.token) || !r.u32(out.senderPeerId) || out.senderPeerId == 0) return false;
    if (out.relay && (!r.u32(out.relayPeerId) || out.relayPeerId == 0)) return false;
    // The constants must equal what was just read: 4 + 8 + 4 = 16 bytes, plus 4 for a relayed one
    // = 20. The payload starts there and may be empty.
    headerSize = out.relay ? kRelayDatagramHeaderSize : kDatagramHeaderSize;
    return true;
}

std::vector<uint8_t> encodeMembers(const std::vector<Member>& members) {
    Writer w;
    w.u8(uint8_t(members.size()));
    for (const Member& m : members) {
        w.u32(m.peerId);
        w.text(m.name);
    }
    return w.bytes;
}

bool decodeMembers(const uint8_t* data, size_t length, std::vector<Member>& out) {
    Reader r(data, length);
    uint8_t count;
    if (!r.u8(count)) return false;
    // Cleared so that the list replaces what the caller held; a count of 0 with nothing after it
    // is a valid, empty list.
    out.clear();
    for (int i = 0; i < count; ++i) {
        Member m;
        if (!r.u32(m.peerId) || m.peerId == 0 || !r.text(m.name)) return false;
        out.push_back(m);
    }
    return r.atEnd();
}

std::vector<uint8_t> encodeRelay(const std::vector<uint32_t>& targets, const uint8_t* message, size_t length) {
    Writer w;
    w.u8(uint8_t(targets.size()));
    for (uint32_t id : targets) w.u32(id);
    if (length > 0) w.bytes.insert(w.bytes.end(), message, message + length);
    return w.bytes;
}

bool decodeRelay(const uint8_t* data, size_t length, std::vector<uint32_t>& targets, size_t& messageOffset) {
    Reader r(data, length);
    uint8_t count;
    if (!r.u8(count) || count == 0 || count > kMaxRelayTargets) return false;
    targets.clear();
    for (int i = 0; i < count; ++i) {
        uint32_t id;
        if (!r.u32(id) || id == 0) return false;
        targets.push_back(id);
    }
    // One count byte and four per target: two targets put the message at offset 9. What follows is
    // not checked, so the message may be empty.
    messageOffset = 1 + 4 * size_t(count);
    return true;
}

std::vector<uint8_t> encodeRelayed(uint32_t origin, const uint8_t* message, size_t length) {
    Writer w;
    w.u32(origin);
    if (length > 0) w.bytes.insert(w.bytes.end(), message, message + length);
    return w.bytes;
}

// Gives no offset: the message begins right after the 4-byte origin, and the caller has to skip
// that itself.
bool decodeRelayed(const uint8_t* data, size_t length, uint32_t& origin) {
    Reader r(data, length);
    return r.u32(origin) && origin != 0;
}

} // namespace LocalPeerWire
