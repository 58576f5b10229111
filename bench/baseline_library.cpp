#include "baseline_library.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarnwick::bench {

// By path, and with local binding: the baseline shares its soname and its
// two exports with the linked library, and each must keep calling its own.
std::optional<BaselineLibrary> BaselineLibrary::load(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", path.c_str(), GetLastError());
        return std::nullopt;
    }
    const auto symbol = reinterpret_cast<Evaluation>(reinterpret_cast<void*>(GetProcAddress(module, "subr")));
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return std::nullopt;
    }
    const auto symbol = reinterpret_cast<Evaluation>(dlsym(handle, "subr"));
#endif
    if (symbol == nullptr) {
        std::fprintf(stderr, "%s exports no subr\n", path.c_str());
        return std::nullopt;
    }
    return BaselineLibrary(symbol);
}

}  // namespace tarnwick::bench
