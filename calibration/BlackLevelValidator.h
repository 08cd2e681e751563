#pragma once

#include "RunRecord.h"

#include <QValidator>

// Black levels of the 12-bit scale in sixteenths, 0 .. 4095, as the BLC page's fields
// show them ("160.375"). A key that makes the text malformed or out of range is not
// taken; a text on its way to a sixteenth ("160.3") and an empty one are Intermediate:
// what they mean is the field's owner's rule.
class BlackLevelValidator : public QValidator
{
public:
    explicit BlackLevelValidator(QObject *parent) : QValidator(parent) {}

    State validate(QString &input, int &) const override
    {
        switch (BlackLevels::readLevel(input)) {
        case BlackLevels::Reading::Level:
            return Acceptable;
        case BlackLevels::Reading::Partial:
            return Intermediate;
        case BlackLevels::Reading::Malformed:
            break;
        }
        return Invalid;
    }
};
