#pragma once

class TextureData;

// A holder's link in a texture's list of users; the holder owns the record.
// The texture clears `texture` when it dies.
struct TextureUserRecord {
    TextureData* texture = nullptr;
    TextureUserRecord* next = nullptr;
};
