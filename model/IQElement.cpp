/*
 * Keeps a typed cache of one IQ member's value (a bool, text, number, number array or text list)
 * beside the member's cJSON node, and keeps the two in step. Setters take the path map's lock,
 * store in the cache, then write into the node when node() finds one. updateFromJson checks an
 * incoming value with fits, copies it into the node in place and rebuilds the cache from the node
 * with loadFrom. The cache used follows the attribute's type text, and reads of dynamic arrays
 * take their size from the document.
 */
#include "IQElement.h"

#include "CJsonHelpers.h"

#include "cJSON.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// cJSON's helper stores the double and sets valueint to it, saturated to the int range.
void setNumber(cJSON *item, double value)
{
    cJSON_SetNumberHelper(item, value);
}

// Type tests for the loops over every value of a table (cJSON's own are calls into the
// library).
bool isArray(const cJSON *item)
{
    return (item->type & 0xFF) == cJSON_Array;
}

bool isString(const cJSON *item)
{
    return (item->type & 0xFF) == cJSON_String;
}

bool isNumber(const cJSON *item)
{
    return (item->type & 0xFF) == cJSON_Number;
}

bool isBool(const cJSON *item)
{
    return (item->type & (cJSON_True | cJSON_False)) != 0;
}

void setText(cJSON *item, const QString &text)
{
    // Only a text node is written; a number or any other node keeps its value while the cache
    // takes the new text.
    if (cJSON_IsString(item))
        cJSON_SetValuestring(item, text.toUtf8().constData());
}

// Every leaf value below node in document order (arrays inside arrays are flattened).
template <class Visit> void visitLeaves(const cJSON *node, Visit visit)
{
    for (const cJSON *item = node->child; item; item = item->next) {
        if (isArray(item))
            visitLeaves(item, visit);
        else
            visit(item);
    }
}

// Like visitLeaves over the first limit top-level items; an item that is an array
// gives all its values.
template <class Visit> void visitLeaves(const cJSON *node, qint64 limit, Visit visit)
{
    qint64 seen = 0;
    // The limit counts top-level items: with limit 2, [[1, 2], [3, 4], [5]] visits 1, 2, 3 and 4.
    for (const cJSON *item = node->child; item && seen < limit; item = item->next, ++seen) {
        if (isArray(item))
            visitLeaves(item, visit);
        else
            visit(item);
    }
}

qint64 topLevelCount(const cJSON *node)
{
    qint64 n = 0;
    for (const cJSON *item = node->child; item; item = item->next)
        ++n;
    return n;
}

} // namespace

IQElement::IQElement(const QString &path, const JsonAttr &attribute, cJSON *rootNode, IQPathMap *map)
    : IQObject(path, attribute, rootNode, map)
{
    // An enum starts at its declared default, which is written into the node as well when node()
    // finds one.
    if (attr.type() == QLatin1String("enum"))
        setStringValue(attr.enumDefault());
}

IQElement *IQElement::cloneFrom(const IQObject *other)
{
    JsonAttr plain = other->attr;
    // Built without a root so that no enumerator is written, then given the root.
    auto *element = new IQElement(other->fullPath, plain, nullptr, other->pathMap);
    // The clone's text cache is emptied, so the enum default set by the constructor does not stay
    // in it.
    element->mStringValue.clear();
    element->root = other->root;
    return element;
}

void IQElement::copyState(const IQElement *source, IQElement *target)
{
    // Only the target's lock is taken; the attribute, root and every cached value are copied,
    // while the target's fullPath and pathMap stay.
    IQLocker lock(target->pathMap);
    target->attr = source->attr;
    target->root = source->root;
    target->mBoolValue = source->mBoolValue;
    target->mStringValue = source->mStringValue;
    target->mStringList = source->mStringList;
    target->mIntValue = source->mIntValue;
    target->mUIntValue = source->mUIntValue;
    target->mDoubleValue = source->mDoubleValue;
    target->mIntArray = source->mIntArray;
    target->mUIntArray = source->mUIntArray;
    target->mDoubleArray = source->mDoubleArray;
}

IQElement::Kind IQElement::kindOf(const QString &type)
{
    // Any other type text is Other, which fits accepts unchecked and loadFrom only reports.
    if (type == QLatin1String("u8") || type == QLatin1String("u16") || type == QLatin1String("u32"))
        return Kind::Unsigned;
    if (type == QLatin1String("s8") || type == QLatin1String("s16") || type == QLatin1String("s32"))
        return Kind::Signed;
    if (type == QLatin1String("f32") || type == QLatin1String("f64"))
        return Kind::Real;
    if (type == QLatin1String("bool"))
        return Kind::Bool;
    if (type == QLatin1String("enum"))
        return Kind::Enum;
    if (type == QLatin1String("string"))
        return Kind::String;
    return Kind::Other;
}

IQElement::Kind IQElement::kind() const
{
    return kindOf(attr.type());
}

// Each getter returns a copy of the cache under the path map's lock; none of them reads the node.
bool IQElement::boolValue() const { IQLocker l(pathMap); return mBoolValue; }
QString IQElement::stringValue() const { IQLocker l(pathMap); return mStringValue; }
QStringList IQElement::stringList() const { IQLocker l(pathMap); return mStringList; }
int IQElement::intValue() const { IQLocker l(pathMap); return mIntValue; }
unsigned int IQElement::uintValue() const { IQLocker l(pathMap); return mUIntValue; }
double IQElement::doubleValue() const { IQLocker l(pathMap); return mDoubleValue; }
std::vector<int> IQElement::intArray() const { IQLocker l(pathMap); return mIntArray; }
std::vector<unsigned int> IQElement::uintArray() const { IQLocker l(pathMap); return mUIntArray; }
std::vector<double> IQElement::doubleArray() const { IQLocker l(pathMap); return mDoubleArray; }

void IQElement::setIntValue(int value)
{
    // Each scalar setter updates the cache even when the element has no node; the node is written
    // only when node() finds one.
    IQLocker lock(pathMap);
    mIntValue = value;
    if (cJSON *item = node())
        setNumber(item, double(value));
}

void IQElement::setUIntValue(unsigned int value)
{
    IQLocker lock(pathMap);
    mUIntValue = value;
    if (cJSON *item = node())
        setNumber(item, double(value));
}

void IQElement::setDoubleValue(double value)
{
    IQLocker lock(pathMap);
    mDoubleValue = value;
    if (cJSON *item = node())
        setNumber(item, value);
}

void IQElement::setBoolValue(bool value)
{
    IQLocker lock(pathMap);
    mBoolValue = value;
    cJSON *item = node();
    if (!item)
        return;
    // The low byte is the cJSON type; the flag bits above it (reference, constant string) are kept
    // as they are.
    if (cJSON_IsBool(item)) {
        // A literal stays a literal, with the new value.
        item->type = (item->type & ~0xFF) | (value ? cJSON_True : cJSON_False);
        item->valueint = value ? 1 : 0;
        item->valuedouble = value ? 1.0 : 0.0;
    } else {
        // A bool stored as a number stays a number, set to 1 or 0.
        setNumber(item, value ? 1.0 : 0.0);
    }
}

void IQElement::setStringValue(const QString &value)
{
    IQLocker lock(pathMap);
    mStringValue = value;
    if (cJSON *item = node())
        setText(item, value);
}

template <class T, class Write>
void IQElement::writeArray(const std::vector<T> &values, cJSON *fresh(), Write write)
{
    // Without a node nothing is written; the caller has already set the cache.
    cJSON *array = node();
    if (!array)
        return;
    const size_t n = values.size();
    if (array->child && cJSON_IsArray(array->child)) {
        // Stored as rows: keep the shape, overwrite item by item.
        size_t i = 0;
        // The row form is never resized: with rows [[1, 2], [3, 4]] and three values, 1, 2 and 3
        // are overwritten and the fourth item keeps its old value; values beyond the items are
        // dropped.
        for (cJSON *row = array->child; row && i < n; row = row->next)
            for (cJSON *item = row->child; item && i < n; item = item->next)
                write(item, values[i++]);
        return;
    }
    // A node that is neither rows nor an array, such as a lone number, is left alone.
    if (!cJSON_IsArray(array))
        return;
    size_t count = size_t(topLevelCount(array));
    // Surplus items are deleted from the front and missing ones appended as fresh zeros or empty
    // texts. Every remaining item is overwritten below, so which ones were deleted does not
    // matter.
    while (count > n) {
        cJSON_DeleteItemFromArray(array, 0);
        --count;
    }
    while (count < n) {
        cJSON_AddItemToArray(array, fresh());
        ++count;
    }
    size_t i = 0;
    for (cJSON *item = array->child; item && i < n; item = item->next)
        write(item, values[i++]);
}

static cJSON *freshNumber() { return cJSON_CreateNumber(0); }
static cJSON *freshString() { return cJSON_CreateString(""); }

void IQElement::setIntArray(const std::vector<int> &values)
{
    IQLocker lock(pathMap);
    mIntArray = values;
    writeArray(values, freshNumber, [](cJSON *item, int v) { setNumber(item, double(v)); });
}

void IQElement::setUIntArray(const std::vector<unsigned int> &values)
{
    IQLocker lock(pathMap);
    mUIntArray = values;
    writeArray(values, freshNumber, [](cJSON *item, unsigned int v) { setNumber(item, double(v)); });
}

void IQElement::setDoubleArray(const std::vector<double> &values)
{
    IQLocker lock(pathMap);
    mDoubleArray = values;
    writeArray(values, freshNumber, [](cJSON *item, double v) { setNumber(item, v); });
}

void IQElement::setStringList(const QStringList &values)
{
    IQLocker lock(pathMap);
    mStringList = values;
    const std::vector<QString> copy(values.cbegin(), values.cend());
    writeArray(copy, freshString, [](cJSON *item, const QString &v) { setText(item, v); });
    attr.setSize(1, int(values.size()));
}

bool IQElement::resize(int rows, int cols)
{
    IQLocker lock(pathMap);
    if (!attr.isArray()) {
        qDebug().noquote() << "This element is not an array!";
        return false;
    }
    // Negative sizes count as 0, and the product is taken in 64 bits, so that 70000 by 70000 is
    // refused instead of overflowing an int.
    const qint64 n = qint64(qMax(rows, 0)) * qint64(qMax(cols, 0));
    if (n > kMaxValues) {
        qDebug().noquote() << QStringLiteral("(%1)Size too large: [%2 ,%3]").arg(fullPath).arg(rows).arg(cols);
        return false;
    }
    // Only the cache of the element's kind is resized, new places being 0 or empty texts. Bool and
    // enum elements only change their declared size, and the node is not touched.
    switch (kind()) {
    case Kind::Unsigned: mUIntArray.resize(size_t(n), 0u); break;
    case Kind::Signed: mIntArray.resize(size_t(n), 0); break;
    case Kind::Real: mDoubleArray.resize(size_t(n), 0.0); break;
    case Kind::String:
        while (mStringList.size() > n)
            mStringList.removeLast();
        while (mStringList.size() < n)
            mStringList.append(QString());
        break;
    default: break;
    }
    attr.setSize(rows, cols);
    return true;
}

namespace {

// The values a member of type can hold; false for types without a numeric range.
bool rangeOf(const QString &type, double *low, double *high)
{
    struct Range { const char *type; double low; double high; };
    static const Range ranges[] = {
        {"u8", 0, 255}, {"u16", 0, 65535}, {"u32", 0, 4294967295.0},
        {"s8", -128, 127}, {"s16", -32768, 32767}, {"s32", -2147483648.0, 2147483647.0},
        {"f32", -double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max())},
        {"f64", -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    };
    for (const Range &r : ranges) {
        if (type == QLatin1String(r.type)) {
            *low = r.low;
            *high = r.high;
            return true;
        }
    }
    return false;
}

} // namespace

bool IQElement::fits(const cJSON *value, QString *why, Source source) const
{
    const Kind k = kind();
    double low = 0.0;
    double high = 0.0;
    // The description's own values may lie outside their type (the typed readers cut
    // them to the member's width); files and replies must not.
    const bool ranged = source != Source::Description && rangeOf(attr.type(), &low, &high);
    QString outside; // the first number outside the type's range
    // Bools pass as numbers, and an infinite value never passes. The range applies only when
    // ranged is set, so a description value of 300 for a u8 still fits.
    auto numeric = [&](const cJSON *item) {
        if (isBool(item))
            return true;
        if (!isNumber(item))
            return false;
        const double v = item->valuedouble;
        // A number too large for a double (1e309) is read as infinity and could only be
        // saved as null.
        const bool inRange = std::isfinite(v) && (!ranged || (v >= low && v <= high));
        if (!inRange && outside.isEmpty())
            outside = std::isfinite(v) ? QString::number(v, 'g', 17) : QStringLiteral("a number beyond any double");
        return inRange;
    };
    auto rangeWhy = [&] {
        return ranged ? QStringLiteral("%1 is outside the range of %2 (%3 to %4)")
                            .arg(outside, attr.type(), QString::number(low, 'g', 17), QString::number(high, 'g', 17))
                      : QStringLiteral("%1 is not a usable value").arg(outside);
    };
    qint64 leaves = 0; // counted by allLeaves
    // The short-circuit stops testing after the first failure, so outside names the first bad
    // number, while leaves still counts every value.
    auto allLeaves = [&](auto test) {
        bool ok = true;
        visitLeaves(value, [&](const cJSON *item) {
            ++leaves;
            ok = ok && test(item);
        });
        return ok;
    };
    switch (k) {
    case Kind::Bool:
        // Any finite number is accepted; loadFrom later reads it by its integer part, so 0.5 reads
        // as false.
        if (!cJSON_IsBool(value) && !(cJSON_IsNumber(value) && std::isfinite(value->valuedouble))) {
            *why = QStringLiteral("a bool takes true, false or a number");
            return false;
        }
        return true;
    case Kind::Enum:
        // Any string is accepted; it is not compared with the enumerators.
        if (!cJSON_IsString(value)) {
            *why = QStringLiteral("an enum takes a string");
            return false;
        }
        return true;
    case Kind::String:
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Real: {
        const bool isText = k == Kind::String;
        auto leafOk = [&](const cJSON *item) { return isText ? isString(item) : numeric(item); };
        if (cJSON_IsArray(value)) {
            if (!allLeaves(leafOk)) {
                *why = !outside.isEmpty() ? rangeWhy()
                       : isText           ? QStringLiteral("the array holds items that are not strings")
                                          : QStringLiteral("the array holds items that are not numbers");
                return false;
            }
            const qint64 count = leaves;
            // Leaves are counted after nested arrays are flattened, so [[1, 2], [3]] counts 3
            // values.
            if (count > kMaxValues) {
                *why = QStringLiteral("the array holds %1 values").arg(count);
                return false;
            }
            const qint64 declared = qint64(attr.rows) * qint64(attr.cols);
            const bool fixed = attr.isArray() && !attr.isDynamic();
            // A fixed array must hold at least its declared count; more is refused only from an IQ
            // file, since the read keeps just the first rows times cols top-level items. Declared
            // 3 by 3: 8 values fail, 10 from a reply pass.
            if (fixed && (count < declared || (source == Source::IQFile && count > declared))) {
                *why = QStringLiteral("the array holds %1 values, %2 are declared").arg(count).arg(declared);
                return false;
            }
            return true;
        }
        if (!leafOk(value)) {
            *why = !outside.isEmpty() ? rangeWhy()
                   : isText           ? QStringLiteral("a string value was expected")
                                      : QStringLiteral("a number was expected");
            return false;
        }
        return true;
    }
    case Kind::Other:
        return true;
    }
    return true;
}

bool IQElement::updateFromJson(const cJSON *value, bool checked)
{
    if (!value)
        return false;
    IQLocker lock(pathMap);
    cJSON *item = node();
    if (!item)
        return false;
    QString why;
    // checked skips the test for callers that already ran fits. Otherwise only shape and type are
    // checked, as the Description source turns the range test off.
    if (!checked && !fits(value, &why, Source::Description)) {
        qDebug().noquote() << QStringLiteral("(%1)Value refused, %2 (type %3)").arg(fullPath, why, attr.type());
        return false;
    }
    // The node is rewritten in place and the cache is rebuilt from it, not from value, so both end
    // equal to what the document holds.
    CJsonHelpers::assign(item, value);
    loadFrom(item);
    return true;
}

void IQElement::loadFromJson()
{
    IQLocker lock(pathMap);
    // Rebuilds the cache from the node's current content; without a node the cache keeps its
    // values.
    if (const cJSON *item = node())
        loadFrom(item);
}

void IQElement::loadFrom(const cJSON *item)
{
    const Kind k = kind();
    switch (k) {
    case Kind::Bool:
        // A literal decides directly; any other node uses valueint, the integer part cJSON keeps,
        // so 0.5 reads as false.
        mBoolValue = cJSON_IsTrue(item) || (!cJSON_IsFalse(item) && item->valueint != 0);
        return;
    case Kind::Enum:
        mStringValue = CJsonHelpers::text(item);
        return;
    case Kind::String:
        // A dynamic text list takes every text, nested arrays flattened, and its size becomes one
        // row of the top-level item count. An empty array leaves the list empty and the size as
        // declared.
        if (attr.isDynamic()) {
            QStringList list;
            if (cJSON_IsArray(item))
                visitLeaves(item, [&](const cJSON *leaf) { list.append(CJsonHelpers::text(leaf)); });
            else
                list.append(CJsonHelpers::text(item)); // a lone text is a list of one
            mStringList = list;
            if (!list.isEmpty())
                attr.setSize(1, int(cJSON_IsArray(item) ? topLevelCount(item) : 1));
        } else if (attr.isArray()) {
            QStringList list;
            // A fixed text array takes at most rows times cols top-level items; a lone text
            // becomes a list of one.
            if (cJSON_IsArray(item)) {
                const qint64 limit = qint64(attr.rows) * qint64(attr.cols);
                visitLeaves(item, limit, [&](const cJSON *leaf) { list.append(CJsonHelpers::text(leaf)); });
            } else {
                list.append(CJsonHelpers::text(item));
            }
            mStringList = list;
        } else {
            // A scalar text read from an array takes its first item; an empty array gives an empty
            // text.
            mStringValue = CJsonHelpers::text(cJSON_IsArray(item) ? item->child : item);
        }
        return;
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Real:
        break;
    case Kind::Other:
        qDebug().noquote() << "Unknown type: " + attr.type();
        return;
    }

    // Numbers are read as doubles first and converted once: toUInt truncates and clamps, so -5
    // becomes 0 and 3.9 becomes 3; toInt saturates to 32 bits.
    auto store = [&](std::vector<double> &&values) {
        switch (k) {
        case Kind::Unsigned:
            mUIntArray.resize(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                mUIntArray[i] = CJsonHelpers::toUInt(values[i]);
            break;
        case Kind::Signed:
            mIntArray.resize(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                mIntArray[i] = CJsonHelpers::toInt(values[i]);
            break;
        default:
            mDoubleArray = std::move(values);
            break;
        }
    };

    if (attr.isDynamic() || attr.isArray()) {
        std::vector<double> values;
        // A lone number under an array type becomes an array of one value.
        if (!cJSON_IsArray(item)) {
            values.push_back(CJsonHelpers::number(item));
        } else if (attr.isDynamic()) {
            visitLeaves(item, [&](const cJSON *leaf) { values.push_back(CJsonHelpers::number(leaf)); });
        } else {
            const qint64 limit = qint64(attr.rows) * qint64(attr.cols);
            visitLeaves(item, limit, [&](const cJSON *leaf) { values.push_back(CJsonHelpers::number(leaf)); });
        }
        store(std::move(values));
        // Only a dynamic element read from an array gets a new size, from its top-level item count
        // n; when neither direction is dynamic the size stays.
        if (attr.isDynamic() && cJSON_IsArray(item)) {
            const qint64 n = topLevelCount(item);
            const qint64 m = qint64(attr.rows) * qint64(attr.cols);
            // Dynamic columns keep the row count fixed, and dynamic rows keep the column count
            // fixed: with 3 fixed rows and 12 items, the size becomes 3 by 4.
            const bool byRows = attr.isDynamicCols();
            const bool byCols = attr.isDynamicRows();
            if (byRows || byCols) {
                const int fixed = byRows ? attr.rows : attr.cols;
                if (n == 0) {
                    // An empty list: the cache is empty, the declared size stays.
                } else if (fixed <= 0 || n % fixed != 0 || n > kMaxValues) {
                    // A count that does not divide by the fixed side, such as 10 items with 3
                    // rows, falls back to one row of n values, capped at kMaxValues.
                    qDebug().noquote() << QStringLiteral("(%1)Size mismatch: IQ(%2) != Module(%3)").arg(fullPath).arg(n).arg(m);
                    attr.setSize(1, int(qMin<qint64>(n, kMaxValues)));
                } else if (byRows) {
                    attr.setSize(fixed, int(n / fixed));
                } else {
                    attr.setSize(int(n / fixed), fixed);
                }
            }
        }
        return;
    }

    // A scalar stored as an array takes its first item; a missing or non-numeric item reads as 0,
    // and a bool as 1 or 0.
    const cJSON *scalar = cJSON_IsArray(item) ? item->child : item;
    const double v = CJsonHelpers::number(scalar);
    if (k == Kind::Unsigned)
        mUIntValue = CJsonHelpers::toUInt(v);
    else if (k == Kind::Signed)
        mIntValue = CJsonHelpers::toInt(v);
    else
        mDoubleValue = v;
}
