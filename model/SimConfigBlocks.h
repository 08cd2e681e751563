#pragma once

// Writers of the blocks of the simulator's configuration file "config.dat".
//
// The blocks below carry no calibrated value: the simulator gets them from zero-filled
// parameters, so their text is fixed apart from one register that depends on the raw
// size. Each writes its block, in the file's text conventions, into the sink.

#include "TextSink.h"

#include <vector>

void writeSimBayerNrBlock(TextSink &out);
void writeSimMergeBlock(TextSink &out);
void writeSimHdrTmoBlock(TextSink &out, int width, int height);
void writeSimUvnrBlock(TextSink &out);
void writeSimYnrBlock(TextSink &out);
void writeSimMfnrBlock(TextSink &out);
void writeSimSharpBlock(TextSink &out);
void writeSimEdgeFilterBlock(TextSink &out);
void writeSimDehazeBlock(TextSink &out);

// The HDR merge curves for zero parameters: 17 points of
// min(1023, roundf(1024 / (1 + exp(-80 * 16k / 1023)))), single precision.
std::vector<int> simMergeCurve();
// "sw_hdrtmo_hist_high": trunc(width * height * 0.01 * 0.0625), double precision.
int simHdrTmoHistHigh(int width, int height);
