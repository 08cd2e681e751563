#pragma once

#include "TuningHost.h"
#include "UIGenerator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

struct cJSON;
class IQElement;
class IQModel;

// The main window as the generators and editors see it: the model of a UI description and
// an IQ file, the scene and document baselines taken after the load, the reply target, and
// a board link that records every frame handed to it. Tests derive from it to add a page.
class FixtureHost : public QWidget, public TuningHost
{
    Q_OBJECT
    Q_INTERFACES(TuningHost)

public:
    FixtureHost(const QString &ui, const QString &iq, const QString &scene);
    // Releases the generator (and the editor windows it owns) before the baselines; a
    // derived host releases its page first.
    ~FixtureHost() override;

    IQModel *tuningModel() const override { return model.get(); }
    std::shared_ptr<IQModel> tuningModelShared() const override { return model; }
    const EnumTable &tuningEnumTable() const override { return enums; }
    cJSON *sceneBaselineDoc() const override { return sceneBaseline; }
    cJSON *documentBaselineDoc() const override { return documentBaseline; }
    QPointer<UIGenerator> replyTargetGenerator() const override { return replyTarget; }
    void setReplyTargetGenerator(UIGenerator *g) override { replyTarget = g; }
    int pendingReadKind() const override { return pendingRead; }
    void setPendingReadKind(int kind) override { pendingRead = kind; }
    QTcpSocket *toolServerSocket() const override { return socket; }
    bool autoWriteEnabled() const override { return autoWrite; }
    QWidget *nudgeWidget() const override { return nudge ? nudge : const_cast<FixtureHost *>(this); }
    int writeToToolServer(const char *data, qulonglong size) override;

    // A node as compact text: of a baseline, of the model's scene or of its whole document.
    QByteArray scene(const QString &pointer) const;
    QByteArray document(const QString &pointer) const;
    QByteArray modelScene(const QString &pointer) const;
    QByteArray modelDocument(const QString &pointer) const;
    IQElement *element(const QString &tag) const;

    // The payloads of the frames sent, and each one's JSON Patch.
    QList<QByteArray> payloads() const;
    QList<QJsonArray> patches() const;

    std::shared_ptr<IQModel> model;
    EnumTable enums;
    bool loaded = false;
    bool autoWrite = false;
    cJSON *sceneBaseline = nullptr;
    cJSON *documentBaseline = nullptr;
    QPointer<UIGenerator> replyTarget;
    int pendingRead = 0;
    UIGenerator *generator = nullptr;
    QWidget *nudge = nullptr;
    QList<QByteArray> frames;
    // The board link's socket, when a test gives one (the reply checks read from it).
    QTcpSocket *socket = nullptr;
    int writeResult = 0;
};
