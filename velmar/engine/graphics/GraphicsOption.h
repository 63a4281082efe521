#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The option that sends the per-vertex light values of the meshes that have
// them ("0" off, "1" on); without it the values stay in the mesh.
inline constexpr const char* kVertexLightOptionKey = "vertex_light";

// One choice of a graphics option, owned by its option.
struct GraphicsOptionChoice {
    std::string label;    // shown, such as "High"
    std::string message;  // stands in for a missing capability; empty otherwise
    std::string value;    // stored and compared, such as "2"
    int32_t index = 0;
    bool isDefault = false;
};

// One user-facing renderer setting with a short list of choices. A new
// option counts as changed, so the first IGraphics::applyOptions applies it;
// without a selection the default counts as selected.
class GraphicsOption {
public:
    GraphicsOption(const std::string& key, const std::string& title);
    ~GraphicsOption();
    GraphicsOption(const GraphicsOption&) = delete;
    GraphicsOption& operator=(const GraphicsOption&) = delete;

    GraphicsOptionChoice* addChoice(const std::string& label, const std::string& value);
    GraphicsOptionChoice* addDisabledChoice(const std::string& label, const std::string& value,
                                            const std::string& message);
    // An index out of range means the last choice.
    void setDefaultChoice(int index);
    // Texts compare byte for byte; empty or unknown text selects the default.
    void selectValue(const std::string& text);

    // The selected choice, else the default; none for an option without choices.
    const GraphicsOptionChoice* getCurrentChoice() const;
    const GraphicsOptionChoice* getSelectedChoice() const { return selected; }
    const GraphicsOptionChoice* getDefaultChoice() const { return defaultChoice; }
    const std::vector<GraphicsOptionChoice*>& getChoices() const { return choices; }
    const std::string& getKey() const { return key; }
    const std::string& getTitle() const { return title; }

    bool visible = true;
    bool changed = true;

private:
    std::string title;
    std::string key;
    std::vector<GraphicsOptionChoice*> choices;
    GraphicsOptionChoice* selected = nullptr;
    GraphicsOptionChoice* defaultChoice = nullptr;
};
