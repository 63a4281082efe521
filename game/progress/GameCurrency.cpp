/*
 * Gives each new GameCurrency object its class name string.
 */
#include "game/progress/GameCurrency.h"

GameCurrency::GameCurrency()
{
    className = "GameCurrency";
}
