// One writer hands whole samples to any number of readers without locks.
//
// The writer fills the next of kSlots slots under that slot's sequence
// number (odd while it writes) and then names it as the latest. A reader
// copies the latest slot and keeps the copy only if the slot's sequence was
// even and unchanged around the copy, so it never sees a mixture of two
// samples. The writer never waits; a reader repeats only when the writer has
// come round to its slot again, i.e. when the reader was held up for several
// publications. Every shared word is an atomic, so the copy is no data race.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orbsense {

template <class T>
class SampleRing {
    static_assert(std::is_trivially_copyable<T>::value, "samples are copied bytewise");
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "samples are whole 32-bit words");

public:
    static constexpr uint32_t kSlots = 4;
    static constexpr size_t kWords = sizeof(T) / sizeof(uint32_t);

    // Single writer.
    void Publish(const T& sample)
    {
        uint32_t words[kWords];
        std::memcpy(words, &sample, sizeof words);
        const uint32_t next = latest_.load(std::memory_order_relaxed) + 1;
        Slot& slot = slots_[next % kSlots];
        const uint32_t seq = slot.Sequence.load(std::memory_order_relaxed);
        slot.Sequence.store(seq + 1, std::memory_order_relaxed);
        // Orders the odd sequence before the words for any reader that sees a word.
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            slot.Words[i].store(words[i], std::memory_order_relaxed);
        slot.Sequence.store(seq + 2, std::memory_order_release);
        latest_.store(next, std::memory_order_release);
    }

    // Any thread. All zero before the first publication.
    void Read(T& out) const
    {
        uint32_t words[kWords];
        for (;;) {
            const Slot& slot = slots_[latest_.load(std::memory_order_acquire) % kSlots];
            const uint32_t before = slot.Sequence.load(std::memory_order_acquire);
            if (before & 1u)
                continue;
            for (size_t i = 0; i < kWords; ++i)
                words[i] = slot.Words[i].load(std::memory_order_relaxed);
            // Orders the word loads before the second look at the sequence.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.Sequence.load(std::memory_order_relaxed) == before)
                break;
        }
        std::memcpy(&out, words, sizeof words);
    }

private:
    // Own cache lines, so the writer filling one slot does not disturb
    // readers of another.
    struct alignas(64) Slot {
        std::atomic<uint32_t> Sequence{0};
        std::atomic<uint32_t> Words[kWords] = {};
    };
    Slot slots_[kSlots];
    alignas(64) std::atomic<uint32_t> latest_{0};
};

}  // namespace orbsense
