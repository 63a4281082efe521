/*
 * Maps each product id to the currencies it grants, built up by repeated adds and held until
 * cleared.
 */
#include "game/progress/ProductRewards.h"

#include <map>

#include "velmar/profile/GameCurrencyAmount.h"

namespace {

std::map<std::string, GameCurrencyAmount*>& rewards()
{
    static auto* byProduct = new std::map<std::string, GameCurrencyAmount*>();
    return *byProduct;
}

}  // namespace

void addProductReward(const std::string& productId, const std::string& currency, int32_t amount)
{
    // The first use of an id inserts a null pointer, filled just below; later calls add further
    // currencies to the same reward.
    GameCurrencyAmount*& reward = rewards()[productId];
    if (reward == nullptr)
        reward = new GameCurrencyAmount();
    reward->add(currency, amount);
}

const GameCurrencyAmount* getProductReward(const std::string& productId)
{
    const auto it = rewards().find(productId);
    return it == rewards().end() ? nullptr : it->second;
}

void clearProductRewards()
{
    // The table holds raw pointers, so each must be released before the entries go.
    for (auto& [id, reward] : rewards())
        reward->release(1);
    rewards().clear();
}
