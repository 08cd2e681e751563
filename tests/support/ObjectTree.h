/*
 * Builds a tree of parameter objects from an annotated JSON document and registers each object in
 * a path map. The constructor parses the text and makes the root group, then build walks the
 * document recursively. Each member with an "@" sibling becomes a group, a group array or an
 * element, and is attached either to its parent group or to the first entity of an enclosing group
 * array. The parsed document is freed in the destructor.
 */
#pragma once

#include "IQElement.h"
#include "IQGroup.h"
#include "IQGroupArray.h"
#include "IQPathMap.h"
#include "JsonPointer.h"

#include "cJSON.h"

#include <QByteArray>

// Builds parameter objects over a small annotated document: every member x has a
// sibling "@x" attribute string. The root object becomes the group "/"; each
// "struct_list" keeps its item 0 as the template of entity 0.
class ObjectTree
{
public:
    // When parsing fails, doc is null and the root group is still made, but with no children.
    explicit ObjectTree(const QByteArray &json) : doc(cJSON_Parse(json.constData()))
    {
        JsonAttr rootAttr;
        rootAttr.setName(QStringLiteral("root"));
        rootAttr.setType(QStringLiteral("struct"));
        rootGroup = map.adopt(new IQGroup(QStringLiteral("/"), rootAttr, doc, &map));
        // The root is inserted under "/" here, while build relies on the objects' constructors and
        // adopt for the rest.
        map.insert(QStringLiteral("/"), rootGroup);
        if (doc)
            build(doc, rootGroup, nullptr);
    }
    ~ObjectTree() { cJSON_Delete(doc); }

    IQObject *object(const QString &path) const { return map.value(path); }
    IQElement *element(const QString &path) const
    {
        IQObject *o = object(path);
        return o ? o->asElement() : nullptr;
    }
    IQGroupArray *groupArray(const QString &path) const
    {
        IQObject *o = object(path);
        return o ? o->asGroupArray() : nullptr;
    }
    // Resolves path as a JSON pointer against the parsed document.
    cJSON *node(const QString &path) const { return JsonPointer::resolve(doc, path); }
    QByteArray print(const QString &path) const
    {
        // A path that resolves to nothing prints as an empty array.
        char *text = cJSON_PrintUnformatted(node(path));
        QByteArray out(text ? text : "");
        cJSON_free(text);
        return out;
    }

    cJSON *doc;
    IQPathMap map;
    IQGroup *rootGroup = nullptr;

private:
    void build(cJSON *object, IQGroup *parent, IQGroupArray *entityOwner)
    {
        // Inside a struct_list, members get paths beneath item 0 of the array's path rather than
        // beneath the group's own path.
        const QString base = entityOwner ? JsonPointer::item(entityOwner->fullPath, 0) : parent->fullPath;
        for (cJSON *member = object->child; member; member = member->next) {
            // Skips the attribute strings themselves and any unnamed members.
            if (!member->string || member->string[0] == '@')
                continue;
            const QByteArray attrName = QByteArray("@").append(member->string);
            cJSON *attrItem = cJSON_GetObjectItemCaseSensitive(object, attrName.constData());
            // A member without an "@" attribute sibling gets no object.
            if (!attrItem)
                continue;
            const JsonAttr attr(attrItem);
            // The path uses the attribute's name, not the JSON key.
            const QString path = JsonPointer::child(base, attr.name());
            IQObject *created = nullptr;
            if (attr.type() == QLatin1String("struct")) {
                auto *group = map.adopt(new IQGroup(path, attr, doc, &map));
                build(member, group, nullptr);
                created = group;
            } else if (attr.type() == QLatin1String("struct_list")) {
                auto *array = map.adopt(new IQGroupArray(path, attr, doc, &map));
                // Only the first item is built, as the template; an empty or non-array value
                // leaves the array with no entity members.
                if (cJSON_IsArray(member) && member->child)
                    build(member->child, array, array);
                created = array;
            } else {
                created = map.adopt(new IQElement(path, attr, doc, &map));
                created->asElement()->loadFromJson();
            }
            // Items built directly under a struct_list join its entity 0. A nested struct passes a
            // null owner, so its own children attach to that group instead.
            if (entityOwner) {
                if (created->isGroupArray())
                    entityOwner->addGroupArrayToEntity(created->asGroupArray());
                else if (created->isGroup())
                    entityOwner->addGroupToEntity(created->asGroup());
                else
                    entityOwner->addElementToEntity(created->asElement());
            } else {
                parent->addChild(created);
            }
        }
    }
};
