/*
 * Holds one process-wide dial map text. SetDialMap replaces it and DialMap returns a copy; both
 * take the same mutex, so any thread may call either.
 */
#include "platform/DialMap.h"

#include <utility>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace platform {

namespace {

struct MapState {
    Mutex lock;
    std::string map TREVO_GUARDED_BY(lock);
};

MapState& State() {
    static MapState* state = new MapState;  // outlives every thread that dials
    return *state;
}

}  // namespace

void SetDialMap(std::string map) {
    MapState& state = State();
    const Mutex::Guard guard(state.lock);
    state.map = std::move(map);
}

std::string DialMap() {
    MapState& state = State();
    const Mutex::Guard guard(state.lock);
    return state.map;
}

}  // namespace platform
