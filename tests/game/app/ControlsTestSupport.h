/*
 * Stands in for the top layer and keeps the text of each message and confirmation in call order;
 * both overrides return null, so the code under test gets no label or window back to work with.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"

// What the HUD asked the top layer to show: messages and confirmations.
struct ShownMessage {
    std::string text;
    float seconds;
    int32_t mode;
};

class RecordingTopLayer : public TopLayer {
public:
    LabelBox* showMessage(const std::string& text, int32_t, float duration, int32_t mode) override
    {
        shown.push_back({text, duration, mode});
        return nullptr;
    }
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper&, int32_t) override
    {
        questions.push_back(text);
        return nullptr;
    }
    std::vector<ShownMessage> shown;
    std::vector<std::string> questions;
};

