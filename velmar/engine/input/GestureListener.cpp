/*
 * Recognises a gesture as a set of steps, one per finger index, each of which must see its phase
 * within a time limit. addStep builds the steps and a recording slot for each; handleInput fills
 * the slots and calls onRecognized once all are full. Filled slots ignore further input, so
 * reset() is needed before the gesture can match again.
 */
#include "velmar/engine/input/GestureListener.h"

#include "velmar/engine/input/InputEvent.h"

std::vector<GestureListener*> gestureListeners;
bool gesturesEnabled = true;

GestureListener::GestureListener()
{
    init();
}

GestureListener::~GestureListener() = default;

int64_t GestureListener::microsecondsBetween(const Time& a, const Time& b)
{
    // Widened to 64 bits before multiplying, because seconds times 1000000 soon exceeds 32 bits.
    const int64_t from = static_cast<int64_t>(a.seconds) * 1000000 + static_cast<int64_t>(a.microseconds);
    const int64_t to = static_cast<int64_t>(b.seconds) * 1000000 + static_cast<int64_t>(b.microseconds);
    return to - from;
}

void GestureListener::init() {}

void GestureListener::handleInput(InputEvent* event)
{
    if (!enabled || event == nullptr)
        return;
    const int32_t k = event->code;
    if (k < 0 || k >= static_cast<int32_t>(steps.size()) || k >= static_cast<int32_t>(recorded.size()) ||
        recorded[k] != nullptr)
        return;
    int64_t elapsed = 0;
    if (lastStepTime.seconds != 0 && lastStepTime.microseconds != 0)
        elapsed = microsecondsBetween(lastStepTime, event->time);
    const GestureStep& step = *steps[k];
    const bool inTime = step.maxInterval == 0 || elapsed <= step.maxInterval;
    if (step.fingerIndex == k && step.phase == event->phase && inTime) {
        recordStep(event, k);
        // Each accepted step restarts the interval for the next one.
        lastStepTime = event->time;
    } else if (step.maxInterval >= 1 && elapsed > step.maxInterval) {
        // A late event clears the whole series and is not recorded itself: with a limit of 500000,
        // one that arrives after 600000 microseconds starts everything over.
        reset();
        return;
    }
    if (recorded.empty())
        return;
    for (const std::unique_ptr<InputEvent>& slot : recorded)
        if (slot == nullptr)
            return;
    recognized = true;
    onRecognized();
}

void GestureListener::recordStep(InputEvent* event, int32_t index)
{
    if (event == nullptr || index < 0 || index >= static_cast<int32_t>(recorded.size()))
        return;
    recorded[index] = std::make_unique<InputEvent>(*event);
}

void GestureListener::reset()
{
    for (std::unique_ptr<InputEvent>& slot : recorded)
        slot.reset();
    recognized = false;
    lastStepTime = Time{};
}

void GestureListener::update() {}

GestureStep* GestureListener::addStep(int32_t fingerIndex, int32_t phase, float seconds)
{
    auto step = std::make_unique<GestureStep>();
    step->fingerIndex = fingerIndex;
    step->phase = phase;
    // 0.5 seconds becomes 500000; a result of 0 means no time limit.
    step->maxInterval = static_cast<int32_t>(seconds * 1000000.0f);
    steps.push_back(std::move(step));
    // Both vectors must grow together, as one index serves a step and its slot.
    recorded.emplace_back();
    return steps.back().get();
}

void GestureListener::onRecognized()
{
    recognized = true;
    lastStepTime = Time{};
}
