// The stop callback the text rules poll between lines and items.
#pragma once

#include <functional>

namespace tovanel {

// True once the run has been asked to stop.
using StopRequested = std::function<bool()>;

}  // namespace tovanel
