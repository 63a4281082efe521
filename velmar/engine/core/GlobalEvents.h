#pragma once

#include <cstdint>

#include "velmar/engine/core/FunctorWrapper.h"

class EventDispatcher;
class ThreadLock;

// The application-wide event bus. Every add, remove and dispatch holds the
// global event lock, which is recursive: listeners may add, remove and post.
// Both are made on first use, so static initialisers may register.
ThreadLock* getGlobalEventLock();
EventDispatcher* getGlobalEventDispatcher();
void addGlobalEventListener(int32_t type, const FunctorWrapper& listener);
void removeGlobalEventListener(int32_t type, const FunctorWrapper& listener);
void dispatchGlobalEvent(int32_t type, void* target = nullptr);
