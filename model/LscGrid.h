#pragma once

// The lens-shading grid: 17 points per axis at 6.25 % steps of a length, 16 sectors
// between them, and the gradient tables the ISP derives from the sector sizes.

#include "CalibRecords.h"

#include <cstdint>

// Positions 0..16 of the grid over length: p0 = 0, pk = (int)(0.0625f * k * length) - 1.
void lscGridPositions(int length, int out[17]);
// Sixteen sector sizes per axis; size 0 is one larger, so the sizes add up to the length.
void lscSectorSizes(int width, int height, int xSect[16], int ySect[16]);
void lscSectorSizesU16(uint16_t width, uint16_t height, uint16_t xSect[16], uint16_t ySect[16]);

// Gradient of one sector size: (2^15 / size + 0.5) in double, cut to 16 bits.
uint16_t lscGradient(uint16_t size);
// Sets the header values 16 and 10 and both shifts 15, then the gradients from the
// record's first 8 sector sizes; stops at a zero size with "LscYSizeTbl is zeros!" or
// "LscXGradTbl is zeros!" (y first). Returns false when it stopped.
bool lscFillGradients(LscTableRecord *rec);
// The sector sizes and gradients of a raw size.
bool calcLscGradTables(LscTableRecord *rec, int width, int height);
