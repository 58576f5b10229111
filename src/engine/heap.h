// The working memory a call of the companion module may take from the
// heap. Outside the engine's per-tail namespace (tail.h): both tails'
// copies of the engine take the one type.
#pragma once

#include <cstddef>

namespace tarnwick {

// Where working memory beyond the stack comes from: at most one allocation
// a call, released before the call returns. allocate returns null when the
// memory cannot be had.
struct Heap {
    void* (*allocate)(std::size_t bytes) noexcept;
    void (*release)(void* memory) noexcept;
};

enum class ManyOutcome { done, no_memory };

}  // namespace tarnwick
