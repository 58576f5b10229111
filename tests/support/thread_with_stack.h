// Runs a body on a thread of its own with a stack of a given size, for calls
// that need more than a main thread may have (1 MiB on Windows).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace tarnwick::test {

// Whether the thread could be made and ran the body.
inline bool run_with_stack(std::size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool sized = pthread_attr_setstacksize(&attributes, bytes) == 0;
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool created =
        sized && pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    return created && pthread_join(thread, nullptr) == 0;
}

}  // namespace tarnwick::test
