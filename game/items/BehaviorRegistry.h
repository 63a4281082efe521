#pragma once

class DataCollection;
class EventDispatcher;
template <class T>
class GameBehavior;

// Every live game behaviour, in construction order; a deleted one leaves by itself.
DataCollection& getBehaviorRegistry();
void registerGameBehavior(GameBehavior<EventDispatcher>* behavior);
// Each acts once: a second pause before a resume does nothing, so callers
// that nest pauses count them themselves. Only pausable behaviours take part.
void pauseAllBehaviors();
void resumeAllBehaviors();
bool areBehaviorsPaused();
