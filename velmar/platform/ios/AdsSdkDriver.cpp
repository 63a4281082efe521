/*
 * Holds the event queue between the SDK's callbacks and the plug-in's tick, and the table that
 * maps SDK load errors to engine codes. appendEvent fills the queue and dispatchPendingEvents
 * empties it, both under the driver's lock.
 */
#include "velmar/platform/ios/AdsSdkDriver.h"

int32_t adsEngineErrorCode(int32_t sdkValue)
{
    // Indexed by the SDK value: 1 gives 0 (kAdErrorNoConnection), 5 gives 2 (kAdErrorNetwork), 8
    // to 10 give 9 (kAdErrorUnknown). Values such as -1 or 12 never reach the table and give 9
    // too.
    static const int32_t table[12] = {1, 0, 4, 3, 5, 2, 6, 7, 9, 9, 9, 8};
    if (sdkValue < 0 || sdkValue > 11)
        return kAdErrorUnknown;
    return table[sdkValue];
}

AdsSdkDriver::AdsSdkDriver()
{
    className = "AdsSdkDriver";
}

AdsSdkDriver::~AdsSdkDriver() = default;

void AdsSdkDriver::appendEvent(const AdsSdkDriverEvent& event)
{
    ThreadLockHolder hold(lock);
    pendingEvents.push_back(event);
}

void AdsSdkDriver::dispatchPendingEvents()
{
    ThreadLockHolder hold(lock);
    // A handler may call the SDK, which may answer at once: those wait for
    // the next tick.
    std::vector<AdsSdkDriverEvent> due;
    // The swap leaves pendingEvents empty, so an append made by a handler cannot disturb the loop
    // over due.
    due.swap(pendingEvents);
    for (AdsSdkDriverEvent& event : due) {
        event.target = this;
        // The event lives in due, so its address is good only until this method returns; a handler
        // that needs it longer must copy it.
        dispatchEventObject(&event);
    }
}

size_t AdsSdkDriver::getPendingEventCount()
{
    ThreadLockHolder hold(lock);
    return pendingEvents.size();
}
