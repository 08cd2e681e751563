#pragma once

#include "IQObject.h"

#include <QStringList>

#include <vector>

// A leaf parameter. The cache holds its value; every setter writes the value into the
// cache and straight into the cJSON node.
class IQElement : public IQObject
{
public:
    enum class Kind { Bool, Enum, String, Unsigned, Signed, Real, Other };

    // An "enum" element writes its default enumerator into cache and node at once.
    IQElement(const QString &fullPath, const JsonAttr &attr, cJSON *root, IQPathMap *pathMap);
    // A new element with other's path, attribute, root and path map and an empty cache.
    static IQElement *cloneFrom(const IQObject *other);
    // target takes source's attribute, root and cache; its path and map stay.
    static void copyState(const IQElement *source, IQElement *target);

    Kind kind() const;
    static Kind kindOf(const QString &type);

    bool boolValue() const;
    QString stringValue() const;
    QStringList stringList() const;
    int intValue() const;
    unsigned int uintValue() const;
    double doubleValue() const;
    std::vector<int> intArray() const;
    std::vector<unsigned int> uintArray() const;
    std::vector<double> doubleArray() const;

    void setBoolValue(bool value);
    void setIntValue(int value);
    void setUIntValue(unsigned int value);
    void setDoubleValue(double value);
    void setStringValue(const QString &value);
    void setIntArray(const std::vector<int> &values);
    void setUIntArray(const std::vector<unsigned int> &values);
    void setDoubleArray(const std::vector<double> &values);
    void setStringList(const QStringList &values);

    // Resizes the array cache and the attribute size; the node is not touched.
    bool resize(int rows, int cols);
    // Makes the node equal to value and refreshes the cache. A value whose JSON kind or
    // length does not fit the attribute is refused with a message; returns whether the
    // node took the value. checked: the caller has found that value fits() as an IQ
    // file's or a reply's value, which is stricter; it is not looked at again.
    bool updateFromJson(const cJSON *value, bool checked = false);
    // Refreshes the cache from the node.
    void loadFromJson();

    // Largest number of values an array element may hold.
    static constexpr qint64 kMaxValues = 1 << 24;

    // How strictly fits() checks a value.
    enum class Source {
        Description, // the description's own value: type, finite numbers, no fewer values than declared
        IQFile,      // and each number within its type's range, no more values than declared
        Reply,       // a board's reply: as an IQ file, but extra values may follow (they are dropped)
    };
    // Whether value fits this element; says why when not.
    bool fits(const cJSON *value, QString *why, Source source = Source::Reply) const;

private:
    // Refreshes the cache from item, the element's node.
    void loadFrom(const cJSON *item);

    template <class T, class Write>
    void writeArray(const std::vector<T> &values, cJSON *fresh(), Write write);

    bool mBoolValue = false;
    QString mStringValue;
    QStringList mStringList;
    int mIntValue = 0;
    unsigned int mUIntValue = 0;
    double mDoubleValue = 0.0;
    std::vector<int> mIntArray;
    std::vector<unsigned int> mUIntArray;
    std::vector<double> mDoubleArray;
};
