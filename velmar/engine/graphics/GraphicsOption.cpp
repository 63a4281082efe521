/*
 * Keeps one option's choices in the order they were added, with two pointers into that list: the
 * selected choice and the default. Choices have to be added before a default can be set. Later
 * selections by text move the selected pointer and raise the changed flag, which
 * IGraphics::applyOptions consumes.
 */
#include "velmar/engine/graphics/GraphicsOption.h"

GraphicsOption::GraphicsOption(const std::string& optionKey, const std::string& optionTitle)
    : title(optionTitle), key(optionKey)
{
}

GraphicsOption::~GraphicsOption()
{
    for (GraphicsOptionChoice* choice : choices)
        delete choice;
}

GraphicsOptionChoice* GraphicsOption::addChoice(const std::string& label, const std::string& value)
{
    return addDisabledChoice(label, value, std::string());
}

GraphicsOptionChoice* GraphicsOption::addDisabledChoice(const std::string& label, const std::string& value,
                                                        const std::string& message)
{
    auto* choice = new GraphicsOptionChoice();
    choice->label = label;
    choice->message = message;
    choice->value = value;
    choice->index = static_cast<int32_t>(choices.size());
    choices.push_back(choice);
    return choice;
}

void GraphicsOption::setDefaultChoice(int index)
{
    if (choices.empty())
        return;
    const int count = static_cast<int>(choices.size());
    if (index < 0 || index >= count)
        index = count - 1;
    // A selection equal to the old default is dropped, so it follows the new default; any other
    // selection stays.
    if (selected != nullptr && selected == defaultChoice)
        selected = nullptr;
    if (defaultChoice != nullptr)
        defaultChoice->isDefault = false;
    defaultChoice = choices[static_cast<size_t>(index)];
    defaultChoice->isDefault = true;
    if (selected == nullptr) {
        selected = defaultChoice;
        changed = true;
    }
}

const GraphicsOptionChoice* GraphicsOption::getCurrentChoice() const
{
    return selected != nullptr ? selected : defaultChoice;
}

void GraphicsOption::selectValue(const std::string& text)
{
    const GraphicsOptionChoice* current = getCurrentChoice();
    if (current != nullptr && current->value == text)
        return;
    // Handled before the search, so empty text raises changed even when the default is already
    // selected, while unknown text below does so only if the selection moves.
    if (text.empty()) {
        selected = defaultChoice;
        changed = true;
        return;
    }
    for (GraphicsOptionChoice* choice : choices) {
        if (choice->value == text) {
            selected = choice;
            changed = true;
            return;
        }
    }
    if (selected != defaultChoice) {
        selected = defaultChoice;
        changed = true;
    }
}
