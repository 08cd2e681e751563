#pragma once

#include <functional>

// How a long routine of the detector learns that its caller wants it to end early: it is
// asked between the steps of every stage (a tile, a column of blocks, a candidate, a
// seed), from any of the routine's threads, and answers true once the caller wants the
// routine to stop. It must keep answering true from then on. Empty: never stop.
using StopCheck = std::function<bool()>;

inline bool stopAsked(const StopCheck &stop)
{
    return stop && stop();
}
