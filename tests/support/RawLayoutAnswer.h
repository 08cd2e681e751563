#pragma once

#include "dialogOptions.h"
#include "ui_dialogOptions.h"

#include <QDialog>

#include <functional>

// The answer to "Edit Options" that changes only the bit depth and the Bayer pattern
// (indices of the dialog's combos) and keeps the size; any other dialog is refused.
inline std::function<int(QDialog *)> rawLayoutAnswer(int bitsIndex, int bayerIndex)
{
    return [bitsIndex, bayerIndex](QDialog *d) {
        auto *options = dynamic_cast<dialogOptions *>(d);
        if (!options)
            return int(QDialog::Rejected);
        options->form()->comboBits->setCurrentIndex(bitsIndex);
        options->form()->comboBayer->setCurrentIndex(bayerIndex);
        return int(QDialog::Accepted);
    };
}
