#pragma once

#include "StopCheck.h"

#include <cstddef>
#include <functional>

// Runs body(i) for i = 0 .. count-1 on a few threads of its own and returns when all
// are done. Each call must write only its own slot: the result then does not depend
// on the number of threads. An exception thrown by body is rethrown here after all
// threads have returned.
void parallelFor(std::size_t count, const std::function<void(std::size_t)> &body);

// The same, asking stop before each index: once it answers true no further index is
// begun (the bodies already running end), and the result is false. True when every
// index ran.
bool parallelFor(std::size_t count, const std::function<void(std::size_t)> &body, const StopCheck &stop);
