#pragma once

#include "CalibTypes.h"

#include <QDialog>

namespace Ui {
class dialogOptions;
}

// The modal dialog that sets the raw-file options: width, height, bit depth, Bayer
// pattern. The caller runs it and reads the getters when it was accepted.
class dialogOptions : public QDialog
{
public:
    explicit dialogOptions(RawOptions options, QWidget *parent = nullptr);
    ~dialogOptions() override;

    int width() const;
    int height() const;
    int bitDepth() const;
    int bayerPattern() const;

    Ui::dialogOptions *form() const { return ui; }

private:
    Ui::dialogOptions *ui;
};
