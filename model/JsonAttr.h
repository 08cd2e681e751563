#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct cJSON;

// The attributes of one parameter, parsed from its attribute string
// ("alias='Gain' type='u16' size='[1,17]' range='[0,4095]' digit='[0]'").
class JsonAttr
{
public:
    // The most values one member may declare (rows x cols). The largest members of the
    // real descriptions declare a few hundred (17 x 17 lens-shading tables), the largest
    // tables the program is benchmarked with 131,072; a larger size is not a real member.
    static constexpr qint64 kMaxDeclaredValues = qint64(1) << 20;

    // A record with every text empty; the loaders set name, type and uiModule themselves.
    JsonAttr() = default;
    // Builds the record from a detached "@x" string member. A null item leaves the
    // record at its initial values.
    explicit JsonAttr(cJSON *item);

    // Texts back to "unknown", numbers and flags back to their initial values.
    void reset();

    const QString &name() const { return mName; }
    const QString &type() const { return mType; }
    QString alias() const { return mAlias; }
    QString uiModule() const { return mUiModule; }
    int size(int index) const { return index == 0 ? rows : cols; }
    float range(int index) const { return index == 0 ? rangeMin : rangeMax; }
    bool isArray() const { return mIsArray; }
    bool isDynamic() const { return dynamic; }
    bool isDynamicCols() const { return dynamicValue == 1; }
    bool isDynamicRows() const { return dynamicValue == 2; }
    bool isAliasPrefixed() const { return aliasPrefixed; }
    bool hasRange() const { return !(rangeMin == kUnset && rangeMax == kUnset); }
    bool defaultBool() const { return mDefaultBool; }
    std::vector<double> defaultDoubles() const { return mDefaultDoubles; }
    std::vector<int> defaultInts() const { return mDefaultInts; }
    std::vector<unsigned int> defaultUInts() const { return mDefaultUInts; }
    QString defaultString() const { return mDefaultString; }
    QStringList defaultStrings() const { return mDefaultStrings; }
    QString enumDefault() const { return mEnumDefault; }
    QString enumDef() const { return mEnumDef; }

    void setName(const QString &name) { mName = name; }
    void setType(const QString &type) { mType = type; }
    void setUiModule(const QString &uiModule) { mUiModule = uiModule; }
    void setAlias(const QString &alias) { mAlias = alias; }
    void setAliasPrefixed(bool prefixed) { aliasPrefixed = prefixed; }
    // Sets the size when both dimensions are at least 1; otherwise reports and keeps it.
    void setSize(int rows, int cols);

    static QStringList parseNumberList(const QString &text);
    static QStringList parseStringList(const QString &text);

    static constexpr float kUnset = -5050.0f;   // "no range given"

    cJSON *item = nullptr;   // the detached "@x" member; owned by the model
    QString uiModuleParam;
    int rows = 1;
    int cols = 1;
    float rangeMin = kUnset;
    float rangeMax = kUnset;
    int digit = -1;
    bool dynamic = false;
    int dynamicValue = 0;
    bool hide = false;
    bool aliasPrefixed = false;

private:
    void parse(const QByteArray &text);
    void apply(const QString &key, const QString &value);
    void applyDefault(const QString &value);

    QString mName;
    QString mType;
    QString mAlias;
    QString mUiModule;
    bool mIsArray = false;
    QString mDefaultString;
    QStringList mDefaultStrings;
    std::vector<double> mDefaultDoubles;
    std::vector<int> mDefaultInts;
    std::vector<unsigned int> mDefaultUInts;
    bool mDefaultBool = false;
    QString mEnumDef;
    QString mEnumDefault;
};
