// Another build of the library, loaded by path beside the one the harness
// links, so that the two can be timed in one process on the same inputs.
#pragma once

#include "measurement.h"

#include <optional>
#include <string>

namespace tarnwick::bench {

class BaselineLibrary {
public:
    // Empty, after a message on stderr, when the file cannot be loaded or
    // exports no subr.
    static std::optional<BaselineLibrary> load(const std::string& path);

    Evaluation subr() const { return entry_; }

private:
    explicit BaselineLibrary(Evaluation entry) : entry_(entry) {}
    Evaluation entry_;  // the library stays loaded until the process ends
};

}  // namespace tarnwick::bench
