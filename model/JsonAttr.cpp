/*
 * Turns one parameter's attribute string into the fields of a JsonAttr. The constructor resets the
 * record, keeps the attribute member's name without its first character and, when the member holds
 * a string, hands the text to parse. parse splits the text into key='value' pairs and passes each
 * one to apply in the order they appear. The key "default" goes on to applyDefault, which reads
 * the value by the type and size already set. So a default placed before its type is dropped, and
 * one placed before its size is read as a single value. After the last pair, parse decides whether
 * the member is an array.
 */
#include "JsonAttr.h"

#include "cJSON.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Limits in bytes: a key longer than 31 non-blank bytes or a value longer than 1023 bytes makes
// parse skip that whole pair.
constexpr int kMaxKeyBytes = 31;
constexpr int kMaxValueBytes = 1023;

// Drops every square bracket anywhere in the text, so "[12]" reads as "12" and "[1,2]" as "1,2".
QString withoutBrackets(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('['));
    out.remove(QLatin1Char(']'));
    return out;
}

// Decimal readers in the C locale; anything that is not a number reads as 0.
int toInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// toUInt fails on a minus sign, so "-3" reads as 0 here.
unsigned int toUInt(const QString &text)
{
    bool ok = false;
    const unsigned int v = text.trimmed().toUInt(&ok, 10);
    return ok ? v : 0u;
}

double toDouble(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// The only bytes parse treats as blanks: they are left out of keys and skipped after a value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// A record built from a null item or a non-string member still has type "unknown" and a 1 x 1
// size, because reset runs first.
JsonAttr::JsonAttr(cJSON *attrItem)
{
    reset();
    item = attrItem;
    if (!attrItem)
        return;
    if (attrItem->string)
        mName = QString::fromUtf8(attrItem->string).mid(1);
    if (cJSON_IsString(attrItem) && attrItem->valuestring)
        parse(QByteArray(attrItem->valuestring));
}

// Leaves the name, the enum texts and the default values as they are.
void JsonAttr::reset()
{
    mType = QStringLiteral("unknown");
    mAlias = QStringLiteral("unknown");
    mUiModule = QStringLiteral("unknown");
    uiModuleParam = QStringLiteral("unknown");
    rows = 1;
    cols = 1;
    rangeMin = kUnset;
    rangeMax = kUnset;
    digit = -1;
    dynamic = false;
    dynamicValue = 0;
    mIsArray = false;
    hide = false;
    aliasPrefixed = false;
    mDefaultBool = false;
}

// Zero is refused here, although apply accepts a size string such as "[0,5]".
void JsonAttr::setSize(int newRows, int newCols)
{
    if (newRows > 0 && newCols > 0) {
        rows = newRows;
        cols = newCols;
        return;
    }
    qDebug().noquote() << QStringLiteral("Incorrect size: [%1 ,%2]").arg(newRows).arg(newCols);
}

// Removes all brackets, then splits on commas when the text has any and on spaces otherwise,
// dropping empty pieces. "[0, 4095]" gives "0" and " 4095"; the pieces are not trimmed, but the
// number readers trim them. "[3 4]" gives "3" and "4".
QStringList JsonAttr::parseNumberList(const QString &text)
{
    static const QRegularExpression brackets(QStringLiteral("[\\[\\]]"));
    QString rest = text;
    rest.remove(brackets);
    const QChar separator = rest.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(' ');
    return rest.split(separator, Qt::SkipEmptyParts);
}

// Same pieces with ends trimmed and inner runs of blanks collapsed, so "[ a ,  b c]" gives "a" and
// "b c".
QStringList JsonAttr::parseStringList(const QString &text)
{
    QStringList pieces = parseNumberList(text);
    for (QString &piece : pieces)
        piece = piece.simplified();
    return pieces;
}

void JsonAttr::parse(const QByteArray &text)
{
    const int n = text.size();
    int i = 0;
    // Trace for "alias='Gain' type='u16'": the key "alias" runs to "=", the value "Gain" lies
    // between the quotes, the blank after it is skipped, and the next round reads "type".
    while (i < n) {
        // Key: up to "=", blanks stepped over.
        QByteArray key;
        bool keyTooLong = false;
        // Blanks inside a key are dropped, so "ui module" and "uimodule" are the same key.
        while (i < n && text[i] != '=') {
            if (!isBlank(text[i])) {
                if (key.size() < kMaxKeyBytes)
                    key.append(text[i]);
                else
                    keyTooLong = true;
            }
            ++i;
        }
        if (i >= n)
            break; // ended inside a key
        // "=" and everything up to the opening quote.
        while (i < n && text[i] != '\'')
            ++i;
        if (i >= n)
            break; // no opening quote
        ++i;
        const int valueStart = i;
        // There is no escaping: the next quote always ends the value, so a value cannot contain a
        // quote.
        while (i < n && text[i] != '\'')
            ++i;
        if (i >= n)
            break; // ended inside a value: the incomplete pair is dropped
        const int valueLength = i - valueStart;
        ++i; // closing quote
        // An over-long key or value still moves i past the pair, so only that pair is lost and
        // parsing goes on with the next one.
        if (!keyTooLong && valueLength <= kMaxValueBytes)
            apply(QString::fromUtf8(key), QString::fromUtf8(text.constData() + valueStart, valueLength));
        // Pairs may be separated by blanks, commas or stray quotes.
        while (i < n && (isBlank(text[i]) || text[i] == '\'' || text[i] == ','))
            ++i;
    }

    static const QStringList arrayTypes = {
        QStringLiteral("u8"),  QStringLiteral("u16"), QStringLiteral("u32"),
        QStringLiteral("s8"),  QStringLiteral("s16"), QStringLiteral("s32"),
        QStringLiteral("f32"), QStringLiteral("f64"), QStringLiteral("string")};
    // qint64 keeps rows x cols from overflowing int. A 1 x 17 "u16" becomes an array; a 1 x 1 one
    // does so only when dynamic. Types outside the list, such as bool, enum or struct, keep
    // mIsArray false.
    if (arrayTypes.contains(mType))
        mIsArray = dynamic || qint64(rows) * qint64(cols) > 1;
}

void JsonAttr::apply(const QString &key, const QString &value)
{
    // Keys are matched exactly and with case; an unknown key is ignored.
    if (key == QLatin1String("alias")) {
        mAlias = value;
    } else if (key == QLatin1String("type")) {
        mType = value;
    } else if (key == QLatin1String("size")) {
        // A dynamic size reads as 1 x 1, so a later default is read as a single value.
        if (value == QLatin1String("dynamic")) {
            dynamic = true;
            rows = cols = 1;
        } else if (value.startsWith(QLatin1Char('['))) {
            const QStringList pieces = parseNumberList(value);
            // Fewer than two pieces give -1 and go to the error branch. A piece that is not a
            // number reads as 0. For example, "[1,17]" sets 1 x 17 and "[3]" is reported.
            const int r = pieces.size() >= 2 ? toInt(pieces.at(0)) : -1;
            const int c = pieces.size() >= 2 ? toInt(pieces.at(1)) : -1;
            if (r >= 0 && c >= 0) {
                rows = r;
                cols = c;
            } else { // a negative dimension is no size either
                qDebug().noquote() << "JsonAttr(ERROR): parser size error:" << value;
                dynamic = false;
                rows = cols = 1;
            }
        } else {
            // Unlike the negative case, other text keeps a dynamic flag set earlier.
            qDebug().noquote() << "JsonAttr(ERROR): parser size error:" << value;
            rows = cols = 1;
        }
    } else if (key == QLatin1String("range")) {
        const QStringList pieces = parseNumberList(value);
        // An empty list such as "[]" falls back to 0..1. A single number sets only the minimum,
        // which leaves the maximum at kUnset or at an earlier value.
        if (pieces.isEmpty()) {
            qDebug().noquote() << "JsonAttr(ERROR): parser range error:" << value;
            rangeMin = 0.0f;
            rangeMax = 1.0f;
        } else {
            rangeMin = float(toDouble(pieces.at(0)));
            if (pieces.size() >= 2)
                rangeMax = float(toDouble(pieces.at(1)));
        }
    } else if (key == QLatin1String("digit")) {
        // Text that is not a number reads as 0; a negative count is reported and becomes 0.
        digit = toInt(withoutBrackets(value));
        if (digit < 0) {
            qDebug().noquote() << "JsonAttr(ERROR): parser digit error:" << value;
            digit = 0;
        }
    } else if (key == QLatin1String("dynamic")) {
        // dynamicValue keeps the mode for isDynamicCols (1) and isDynamicRows (2). A mode of 0 or
        // less clears a dynamic flag that size='dynamic' set earlier in the string.
        const int mode = toInt(withoutBrackets(value));
        dynamic = mode > 0;
        dynamicValue = mode;
    } else if (key == QLatin1String("hide")) {
        // Any non-zero number hides the member; text that is not a number reads as 0 and shows it.
        hide = toInt(withoutBrackets(value)) != 0;
    } else if (key == QLatin1String("ui_module")) {
        mUiModule = value;
    } else if (key == QLatin1String("enum_def")) {
        mEnumDef = value;
    } else if (key == QLatin1String("default")) {
        applyDefault(value);
    } else if (key == QLatin1String("ui_module_param")) {
        uiModuleParam = value;
    }
}

void JsonAttr::applyDefault(const QString &value)
{
    // n comes from the size already parsed. For size='[2,3]' type='s16' default='[1,2,3,4,5,6]', n
    // is 6 and six ints are appended.
    const qint64 n = qint64(rows) * qint64(cols);
    const bool isUnsigned = mType == QLatin1String("u8") || mType == QLatin1String("u16") ||
                            mType == QLatin1String("u32");
    const bool isSigned = mType == QLatin1String("s8") || mType == QLatin1String("s16") ||
                          mType == QLatin1String("s32");
    const bool isReal = mType == QLatin1String("f32") || mType == QLatin1String("f64");
    const bool allZeros = value == QLatin1String("all zeros");
    // "all zeros" stands for n values; a declared size this large is not a real default.
    const qint64 zeros = allZeros && n > 1 ? qMin<qint64>(n, kMaxDeclaredValues) : 0;

    // A size with a 0 dimension stores no string default.
    if (mType == QLatin1String("string")) {
        if (n == 1)
            mDefaultString = value;
        else if (n > 1)
            mDefaultStrings = parseStringList(value);
    } else if (mType == QLatin1String("bool")) {
        mDefaultBool = toInt(withoutBrackets(value)) != 0;
    } else if (mType == QLatin1String("enum")) {
        const QStringList pieces = parseStringList(value);
        mEnumDefault = pieces.isEmpty() ? QString() : pieces.first();
    } else if (isUnsigned) {
        // Values are appended, so a second default key adds to the first. A list longer or shorter
        // than n is kept as given. "all zeros" with size [2,3] appends six zeros.
        if (n == 1)
            mDefaultUInts.push_back(toUInt(withoutBrackets(value)));
        else if (n > 1 && allZeros)
            mDefaultUInts.insert(mDefaultUInts.end(), size_t(zeros), 0u);
        else if (n > 1)
            for (const QString &piece : parseNumberList(value))
                mDefaultUInts.push_back(toUInt(piece));
    } else if (isSigned) {
        if (n == 1)
            mDefaultInts.push_back(toInt(withoutBrackets(value)));
        else if (n > 1 && allZeros)
            mDefaultInts.insert(mDefaultInts.end(), size_t(zeros), 0);
        else if (n > 1)
            for (const QString &piece : parseNumberList(value))
                mDefaultInts.push_back(toInt(piece));
    } else if (isReal) {
        if (n == 1)
            mDefaultDoubles.push_back(toDouble(withoutBrackets(value)));
        else if (n > 1 && allZeros)
            mDefaultDoubles.insert(mDefaultDoubles.end(), size_t(zeros), 0.0);
        else if (n > 1)
            for (const QString &piece : parseNumberList(value))
                mDefaultDoubles.push_back(toDouble(piece));
    } else if ((mType == QLatin1String("struct") || mType == QLatin1String("struct_list")) && n == 0) {
        rows = cols = 1;
    }
}
