/*
 * Defines the shared settings object, which starts with the header's defaults.
 */
#include "velmar/io/sound/SoundSettings.h"

SoundSettings soundSettings;
