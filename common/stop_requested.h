// The stop callback that long work polls: the text rules between lines and items, the city
// refresh between prefectures.
#pragma once

#include <functional>

namespace tovanel {

// True once the run has been asked to stop.
using StopRequested = std::function<bool()>;

}  // namespace tovanel
