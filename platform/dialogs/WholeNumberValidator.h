#pragma once

#include <QValidator>

// Whole numbers bottom .. top written in plain decimal digits. A key that would make the
// text anything else (a sign, a letter, a number above top, more digits than any number of
// the range needs) is not taken, so a field shows only what it can hold. An empty text is
// Intermediate: what it means is the field's owner's rule.
class WholeNumberValidator : public QValidator
{
public:
    WholeNumberValidator(int bottom, int top, QObject *parent) : QValidator(parent), mBottom(bottom), mTop(top) {}

    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        // Leading zeros aside, no number of the range has more digits than this.
        if (input.size() > kMaxDigits)
            return Invalid;
        qint64 value = 0;
        for (const QChar ch : qAsConst(input)) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return Invalid;
            value = value * 10 + (ch.unicode() - '0');
        }
        if (value > mTop)
            return Invalid;
        return value >= mBottom ? Acceptable : Intermediate;
    }

private:
    static constexpr int kMaxDigits = 10; // a qint64 holds every 10-digit text
    int mBottom;
    int mTop;
};
