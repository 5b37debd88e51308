// The editor's changes on their way to the host: values and gestures, written by the editor on
// the main thread, read by the process call on the audio thread (or by a flush), without a lock
// or an allocation on either side. A single-producer single-consumer ring sized at creation.
//
// When the ring is full (a host that does not process or flush for a long time while the
// editor keeps moving), a value that does not fit is remembered by its parameter alone and
// sent, unframed, with the parameter's latest value at the next drain: the last value of every
// parameter always arrives. A gesture's begin goes in only with room kept for its end, so no
// gesture is ever left unpaired; a gesture whose begin did not fit is not reported at all.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

#include "instance/params.h"

class EditorEventQueue {
public:
    enum class Kind : int32_t { value, begin, end };
    struct Event {
        int32_t param;
        double value;  // of a value event; 0 for a gesture's begin and end
        Kind kind;
    };
    static constexpr uint32_t CAPACITY = 256;  // a power of two

    // ---- The editor's side: one thread, the host's main thread ----

    // A new value: inside its parameter's open gesture as it is, otherwise framed by a gesture
    // of its own.
    void value(int32_t param, double v) noexcept;
    // Opens a gesture on param (ending any open one first), with the parameter's present value:
    // a host may read a gesture without a value as a change to 0.
    void begin(int32_t param, double present) noexcept;
    // Ends param's gesture when it is the open one.
    void end(int32_t param) noexcept;
    // The open gesture's parameter, or -1.
    int32_t openGesture() const noexcept { return open_; }

    // ---- The host's side: the process call, or a flush when not processing ----

    // Hands every queued event to emit(const Event&) in order, then the values that did not fit,
    // read from the store. A drain that finds another one under way (a host calling flush and
    // process at once, against the rules) returns at once rather than wait.
    template <class Emit>
    void drain(const ParamStore& store, Emit&& emit) noexcept;

    // Events in the ring now; for tests and the editor's own checks.
    uint32_t queued() const noexcept {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    // The i-th queued event from the oldest; for tests, with no drain running.
    const Event& peek(uint32_t i) const noexcept { return ring_[(tail_.load() + i) & (CAPACITY - 1)]; }

private:
    // Pushes the events when they fit with `keepFree` slots left over; all or none.
    template <std::size_t N>
    bool push(const Event (&events)[N], uint32_t keepFree) noexcept;
    void remember(int32_t param) noexcept { pending_.fetch_or(1u << param, std::memory_order_release); }
    // Slots kept for the open gesture's end.
    uint32_t keptForEnd() const noexcept { return openQueued_ ? 1 : 0; }

    static_assert(std::has_single_bit(CAPACITY));
    static_assert(PARAM_COUNT <= 32, "the pending set is one bit per parameter");

    std::array<Event, CAPACITY> ring_{};
    std::atomic<uint32_t> head_{0};  // written by the editor's side only
    std::atomic<uint32_t> tail_{0};  // written by the host's side only
    std::atomic<uint32_t> pending_{0};
    std::atomic_flag draining_ = ATOMIC_FLAG_INIT;
    int32_t open_ = -1;
    bool openQueued_ = false;  // the open gesture's begin is in the ring
};

template <class Emit>
void EditorEventQueue::drain(const ParamStore& store, Emit&& emit) noexcept {
    if (draining_.test_and_set(std::memory_order_acquire)) return;
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    const uint32_t head = head_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) emit(ring_[tail & (CAPACITY - 1)]);
    tail_.store(tail, std::memory_order_release);
    for (uint32_t p = pending_.exchange(0, std::memory_order_acq_rel); p; p &= p - 1) {
        const int32_t param = std::countr_zero(p);
        emit(Event{param, store[static_cast<std::size_t>(param)].load(), Kind::value});
    }
    draining_.clear(std::memory_order_release);
}
