/*
 * Tags a new currency with its class name; the header's defaults fill the rest.
 */
#include "velmar/profile/GameCurrency.h"

GameCurrency::GameCurrency()
{
    className = "GameCurrency";
}
