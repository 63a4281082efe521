/*
 * Copies option values between the graphics object and the data store. Both directions build their
 * keys with graphicsOptionDataKey, so a value is found again only under the same device code.
 */
#include "velmar/engine/graphics/GraphicsOptionStore.h"

#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/Device.h"

std::string graphicsOptionDataKey(const std::string& optionKey)
{
    return std::to_string(deviceCode) + ".graphics." + optionKey;
}

void storeGraphicsOptions()
{
    if (graphics == nullptr)
        return;
    beginDataBatch();
    for (const auto& entry : graphics->getAllOptions()) {
        const GraphicsOption* option = entry.second;
        const GraphicsOptionChoice* choice = option->getCurrentChoice();
        if (option->visible && choice != nullptr)
            setDataString(graphicsOptionDataKey(entry.first), choice->value);
    }
    endDataBatch();
}

void restoreGraphicsOptions()
{
    if (graphics == nullptr)
        return;
    for (const auto& entry : graphics->getAllOptions())
        if (entry.second->visible)
            graphics->setOptionValue(entry.first, getDataString(graphicsOptionDataKey(entry.first)));
    // Applied once after the loop, so the handlers run in key order with all the restored
    // selections already made.
    graphics->applyOptions();
}
