/*
 * Records which network events occurred and the error of each, with each error stored at the index
 * of its event's single bit.
 */
#include "platform/NetworkEventRecord.h"

namespace platform {

namespace {

// Gives the position of a one-bit mask; 0 or any mask with several bits gives -1, so ErrorOf
// answers 0 for it and Add ignores it.
int BitIndex(long eventBit) {
    for (int i = 0; i < FD_MAX_EVENTS; ++i) {
        if (eventBit == (1L << i)) return i;
    }
    return -1;
}

}  // namespace

int NetworkEventRecord::ErrorOf(long eventBit) const {
    const int index = BitIndex(eventBit);
    return index < 0 ? 0 : errors[index];
}

void NetworkEventRecord::Add(long eventBit, int error) {
    const int index = BitIndex(eventBit);
    if (index < 0) return;
    events |= eventBit;
    errors[index] = error;
}

}  // namespace platform
