#pragma once

#include "JsonAttr.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct cJSON;
class IQGroup;
class IQGroupArray;
class IQElement;
class IQPathMap;

// Common base of the parameter objects. An object knows where its value lives (a JSON
// pointer into a cJSON document) and how the member is described. What an object is
// follows from its attribute type: "struct" is an IQGroup, "struct_list" an
// IQGroupArray, any other type an IQElement.
class IQObject
{
public:
    IQObject(const QString &fullPath, const JsonAttr &attr, cJSON *root, IQPathMap *pathMap);
    virtual ~IQObject();
    IQObject(const IQObject &) = delete;
    IQObject &operator=(const IQObject &) = delete;

    QString name() const { return attr.name(); }
    bool isNamed(const QString &name) const { return attr.name() == name; }

    bool isGroup() const;        // "struct"
    bool isGroupArray() const;   // "struct_list"
    bool isElement() const { return !isGroup() && !isGroupArray(); }
    // Checked casts: null when the object is of another kind. A group array is a group too.
    IQGroup *asGroup();
    IQGroupArray *asGroupArray();
    IQElement *asElement();

    // The object's node, resolved anew from root on every call.
    cJSON *node() const;

    // Enters object and everything below it into its path map / takes it out again.
    static void registerSubtree(IQObject *object);
    static void unregisterSubtree(IQObject *object);

    QString fullPath;
    JsonAttr attr;
    cJSON *root = nullptr;
    QList<IQObject *> children;
    IQPathMap *pathMap = nullptr;

protected:
    // Keeps a newly made object alive for as long as the model (or this object, when
    // there is no model).
    template <class T> T *own(T *object);

private:
    std::vector<std::unique_ptr<IQObject>> mOwnedWithoutMap;
};

#include "IQPathMap.h"

template <class T> T *IQObject::own(T *object)
{
    if (pathMap)
        return pathMap->adopt(object);
    mOwnedWithoutMap.emplace_back(object);
    return object;
}
