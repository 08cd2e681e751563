/*
 * Computes the lens-shading grid over a raw size: grid positions per axis, sector sizes as their
 * differences, then gradients from the sector sizes, which calcLscGradTables writes into an
 * LscTableRecord.
 */
#include "LscGrid.h"

#include <QDebug>

void lscGridPositions(int length, int out[17])
{
    out[0] = 0;
    for (int k = 1; k <= 16; ++k) {
        // Single precision as the ISP tools compute it: 6.25 k / 100 is exactly 0.0625 k.
        const float fraction = (6.25f * float(k)) / 100.0f;
        // Each position is the last pixel of its sector; for length 1920, k = 1 gives 120 - 1 =
        // 119 and k = 16 gives 1919.
        out[k] = int(fraction * float(length)) - 1;
    }
}

void lscSectorSizes(int width, int height, int xSect[16], int ySect[16])
{
    int p[17];
    lscGridPositions(width, p);
    for (int i = 0; i < 16; ++i)
        xSect[i] = p[i + 1] - p[i];
    // Sector 0 starts at pixel 0 rather than after a position, so it is one wider; for 1920 every
    // size is 120 and they add to 1920.
    xSect[0] += 1;
    lscGridPositions(height, p);
    for (int i = 0; i < 16; ++i)
        ySect[i] = p[i + 1] - p[i];
    ySect[0] += 1;
}

void lscSectorSizesU16(uint16_t width, uint16_t height, uint16_t xSect[16], uint16_t ySect[16])
{
    int x[16];
    int y[16];
    lscSectorSizes(width, height, x, y);
    for (int i = 0; i < 16; ++i) {
        xSect[i] = uint16_t(x[i]);
        ySect[i] = uint16_t(y[i]);
    }
}

uint16_t lscGradient(uint16_t size)
{
    // Size 120 gives 32768 / 120 + 0.5 = 273.57, kept as 273.
    return uint16_t(uint32_t(32768.0 / double(size) + 0.5));
}

bool lscFillGradients(LscTableRecord *rec)
{
    rec->headerValue1 = 16;
    rec->headerValue2 = 10;
    rec->xGradShift = 15;
    rec->yGradShift = 15;
    for (int i = 0; i < 8; ++i) {
        // A zero size would divide by zero in lscGradient.
        if (rec->LscYSizeTbl[i] == 0) {
            qDebug().noquote() << "LscYSizeTbl is zeros!";
            return false;
        }
        rec->LscYGradTbl[i] = lscGradient(rec->LscYSizeTbl[i]);
    }
    for (int i = 0; i < 8; ++i) {
        if (rec->LscXSizeTbl[i] == 0) {
            qDebug().noquote() << "LscXGradTbl is zeros!";
            return false;
        }
        rec->LscXGradTbl[i] = lscGradient(rec->LscXSizeTbl[i]);
    }
    return true;
}

bool calcLscGradTables(LscTableRecord *rec, int width, int height)
{
    int x[16];
    int y[16];
    lscSectorSizes(width, height, x, y);
    // Only the first 8 sectors of each axis go into the record.
    for (int i = 0; i < 8; ++i) {
        rec->LscXSizeTbl[i] = uint16_t(x[i]);
        rec->LscYSizeTbl[i] = uint16_t(y[i]);
    }
    return lscFillGradients(rec);
}
