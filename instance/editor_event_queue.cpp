/*
 * Turns editor calls into ring events, each group published whole or refused. A refused value
 * leaves only its parameter's bit, for which drain reads the store, so the store must be written
 * first. The open gesture's state decides how a value is framed.
 */
#include "instance/editor_event_queue.h"

template <std::size_t N>
bool EditorEventQueue::push(const Event (&events)[N], uint32_t keepFree) noexcept {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    // The unsigned difference holds after the counters wrap: head 2 and tail 4294967290 give 8.
    const uint32_t used = head - tail_.load(std::memory_order_acquire);
    if (used + N + keepFree > CAPACITY) return false;
    for (std::size_t k = 0; k < N; ++k) ring_[(head + k) & (CAPACITY - 1)] = events[k];
    head_.store(head + static_cast<uint32_t>(N), std::memory_order_release);
    return true;
}

void EditorEventQueue::value(int32_t param, double v) noexcept {
    if (param == open_) {
        // While the open gesture's begin is not in the ring, its values are only remembered.
        if (!openQueued_ || !push({Event{param, v, Kind::value}}, keptForEnd())) remember(param);
        return;
    }
    const Event framed[] = {{param, 0, Kind::begin}, {param, v, Kind::value}, {param, 0, Kind::end}};
    if (!push(framed, keptForEnd())) remember(param);
}

void EditorEventQueue::begin(int32_t param, double present) noexcept {
    if (open_ >= 0) end(open_);
    open_ = param;
    // Room for the end too, kept from here until the end is queued.
    openQueued_ = push({Event{param, 0, Kind::begin}, Event{param, present, Kind::value}}, 1);
    if (!openQueued_) remember(param);
}

void EditorEventQueue::end(int32_t param) noexcept {
    if (param != open_ || param < 0) return;
    // The slot kept at the begin is still free: this push cannot fail.
    if (openQueued_) push({Event{param, 0, Kind::end}}, 0);
    open_ = -1;
    openQueued_ = false;
}
