/*
 * Loads a UI description and an IQ file into a fresh model and, only when both load, keeps deep
 * copies of the model's scene root and whole document as baselines. The TuningHost overrides hand
 * these back to the generators and editors. Frames written to the board link are kept whole, and
 * payloads() and patches() decode them later, in the order they were sent.
 */
#include "FixtureHost.h"

#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "ToolServerPacket.h"

#include "cJSON.h"

#include <QJsonDocument>

FixtureHost::FixtureHost(const QString &ui, const QString &iq, const QString &sceneName)
    : model(new IQModel)
{
    JsonParser parser(model.get());
    // NewIQ runs only after the UI file loads; on either failure the baselines stay null.
    loaded = parser.loadUIFile(ui) && parser.NewIQ(iq, sceneName);
    enums = JsonParser::parseEnumTable(ui);
    if (loaded) {
        sceneBaseline = cJSON_Duplicate(model->rootGroup->root, true);
        documentBaseline = cJSON_Duplicate(model->document, true);
    }
    generator = new UIGenerator(this);
}

FixtureHost::~FixtureHost()
{
    delete generator;
    cJSON_Delete(sceneBaseline);
    cJSON_Delete(documentBaseline);
}

int FixtureHost::writeToToolServer(const char *data, qulonglong size)
{
    // Every frame is kept, whatever writeResult the test has set to return.
    frames.append(QByteArray(data, int(size)));
    return writeResult;
}

QByteArray FixtureHost::scene(const QString &pointer) const
{
    return CJsonHelpers::print(JsonPointer::resolve(sceneBaseline, pointer), false);
}

QByteArray FixtureHost::document(const QString &pointer) const
{
    return CJsonHelpers::print(JsonPointer::resolve(documentBaseline, pointer), false);
}

QByteArray FixtureHost::modelScene(const QString &pointer) const
{
    return CJsonHelpers::print(JsonPointer::resolve(model->rootGroup->root, pointer), false);
}

QByteArray FixtureHost::modelDocument(const QString &pointer) const
{
    return CJsonHelpers::print(JsonPointer::resolve(model->document, pointer), false);
}

IQElement *FixtureHost::element(const QString &tag) const
{
    return model->getElement(tag);
}

QList<QByteArray> FixtureHost::payloads() const
{
    QList<QByteArray> out;
    for (const QByteArray &frame : frames) {
        QByteArray payload;
        // Frames whose payload can not be extracted are dropped, so there may be fewer payloads
        // than frames.
        if (ToolServerPacket::extractPayload(frame, &payload))
            out << payload;
    }
    return out;
}

QList<QJsonArray> FixtureHost::patches() const
{
    QList<QJsonArray> out;
    for (const QByteArray &payload : payloads())
        out << QJsonDocument::fromJson(payload).array();
    return out;
}
