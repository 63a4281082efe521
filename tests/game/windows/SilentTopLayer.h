#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"

// A top layer that records the alerts and questions it is asked to show
// instead of showing them; questions keep their callbacks so that a test can
// answer them. `Base` is the top layer the code under test expects.
template <class Base = TopLayer>
class SilentTopLayer : public Base {
public:
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t) override
    {
        record(text, callback);
        return nullptr;
    }
    void confirmLast() { callbacks.back().callEvent(nullptr); }

    std::vector<std::string> alerts;
    std::vector<std::string> questions;
    std::vector<FunctorWrapper> callbacks;

protected:
    void record(const std::string& question, const FunctorWrapper& callback)
    {
        questions.push_back(question);
        callbacks.push_back(callback);
    }
};

// Also records keyed questions by their key, without looking up their text.
template <class Base = TopLayer>
class KeyedSilentTopLayer : public SilentTopLayer<Base> {
public:
    ConfirmWindow* showKeyedConfirm(const std::string& key, const FunctorWrapper& callback, int32_t) override
    {
        this->record(key, callback);
        return nullptr;
    }
};
