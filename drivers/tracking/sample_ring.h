// One writer hands whole samples to any number of readers without locks.
//
// The writer fills the next of kSlots slots and then names it as the
// latest, by its publication number. A reader copies the slot that number
// names and keeps the copy only if, afterwards, the writer has not yet
// begun to fill that slot again (that is publication + kSlots, begun only
// after publication + kSlots - 1 was named). So a copy is always exactly
// the publication the reader looked up: never a mixture of two samples,
// and never older than what an earlier read of the same thread returned.
// The writer never waits; a reader repeats only when it was held up for
// several publications. Every shared word is an atomic, so the copy is no
// data race.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace aurx::orbsense {

template <class T>
class SampleRing {
    static_assert(std::is_trivially_copyable<T>::value, "samples are copied bytewise");
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "samples are whole 32-bit words");

public:
    static constexpr uint32_t kSlots = 4;
    static constexpr size_t kWords = sizeof(T) / sizeof(uint32_t);

    // One slot's words, as a reader sees them while it copies. A field is
    // loaded on its own, at its own width: a reader that takes the fields
    // it needs straight from here never stores a sample only to load it
    // back in other widths, which costs more than the whole read.
    class alignas(64) Words {  // own cache lines: filling one slot leaves readers of another alone
    public:
        // The 32-bit field at byte offset `at` of the sample.
        template <class F>
        F Get(size_t at) const
        {
            static_assert(sizeof(F) == sizeof(uint32_t) && std::is_trivially_copyable<F>::value, "one word");
            const uint32_t bits = words_[at / sizeof(uint32_t)].load(std::memory_order_relaxed);
            F field;
            std::memcpy(&field, &bits, sizeof field);
            return field;
        }

    private:
        friend class SampleRing;
        std::atomic<uint32_t> words_[kWords] = {};
    };

    // Single writer.
    void Publish(const T& sample)
    {
        uint32_t words[kWords];
        std::memcpy(words, &sample, sizeof words);
        const uint32_t next = latest_.load(std::memory_order_relaxed) + 1;
        Words& slot = slots_[next % kSlots];
        // Orders the naming of the previous publication before these words,
        // for any reader that sees one of them.
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            slot.words_[i].store(words[i], std::memory_order_relaxed);
        latest_.store(next, std::memory_order_release);
    }

    // Any thread. Calls copy(words) on the latest publication's slot, again
    // until what it copied was that one publication; `copy` only loads and
    // keeps what it loaded. All zero before the first publication.
    template <class Copy>
    void Read(Copy copy) const
    {
        // A look at every slot first: the one the writer filled last, when
        // it changed on another core, then comes over while latest_ does,
        // instead of after it; the others are at hand already.
        Touch(std::make_index_sequence<kSlots>());
        for (;;) {
            const uint32_t latest = latest_.load(std::memory_order_acquire);
            copy(slots_[latest % kSlots]);
            // Orders the word loads before the second look at latest_.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (latest_.load(std::memory_order_relaxed) - latest < kSlots - 1)
                return;
        }
    }

    // The whole sample.
    void Read(T& out) const
    {
        Read([&out](const Words& w) {
            CopyAll(w, reinterpret_cast<unsigned char*>(&out), std::make_index_sequence<kWords>());
        });
    }

private:
    static constexpr size_t kWordsPerLine = 64 / sizeof(uint32_t);
    static constexpr size_t kLines = (kWords + kWordsPerLine - 1) / kWordsPerLine;

    // One load in each cache line of every slot.
    template <size_t... S>
    void Touch(std::index_sequence<S...>) const
    {
        (TouchLines(slots_[S], std::make_index_sequence<kLines>()), ...);
    }

    template <size_t... L>
    static void TouchLines(const Words& slot, std::index_sequence<L...>)
    {
        ((void)slot.words_[L * kWordsPerLine].load(std::memory_order_relaxed), ...);
    }

    template <size_t... I>
    static void CopyAll(const Words& w, unsigned char* out, std::index_sequence<I...>)
    {
        const uint32_t words[kWords] = {w.template Get<uint32_t>(I * sizeof(uint32_t))...};
        std::memcpy(out, words, sizeof words);
    }

    Words slots_[kSlots];
    alignas(64) std::atomic<uint32_t> latest_{0};
};

}  // namespace aurx::orbsense
