#pragma once

#include <cstdint>
#include <string>

class GameCurrencyAmount;

// What one unit of a store product grants, by product id.
void addProductReward(const std::string& productId, const std::string& currency, int32_t amount);
// None for a product without a reward.
const GameCurrencyAmount* getProductReward(const std::string& productId);
void clearProductRewards();
