#pragma once

#include "EnumTable.h"
#include "UIGenerator.h"

#include <QPointer>
#include <QtPlugin>

#include <memory>

struct cJSON;
class IQModel;
class QCheckBox;
class QTcpSocket;
class QWidget;

// What a page generator needs of the window that owns the tuning link: the model,
// the enum table, the baselines, the socket and a few controls of its form. The main
// window implements it; tests implement it with a small stand-in.
class TuningHost
{
public:
    virtual ~TuningHost() = default;

    virtual IQModel *tuningModel() const = 0;
    // The same model, kept alive for a task that reads it on another thread.
    virtual std::shared_ptr<IQModel> tuningModelShared() const = 0;
    virtual const EnumTable &tuningEnumTable() const = 0;
    virtual cJSON *sceneBaselineDoc() const = 0;
    virtual cJSON *documentBaselineDoc() const = 0;
    // The generator that receives the next reply of the tool server.
    virtual QPointer<UIGenerator> replyTargetGenerator() const = 0;
    virtual void setReplyTargetGenerator(UIGenerator *generator) = 0;
    // 0: no page or module read pending, 1: page read, 2: module read.
    virtual int pendingReadKind() const = 0;
    virtual void setPendingReadKind(int kind) = 0;
    virtual QTcpSocket *toolServerSocket() const = 0;
    // "Auto Write" is on: edits go to the board at once.
    virtual bool autoWriteEnabled() const = 0;
    // The widget the layout nudges resize.
    virtual QWidget *nudgeWidget() const = 0;
    // Hands a framed packet to the socket; 0 when it was written, 1 when not connected,
    // another value when the write failed.
    virtual int writeToToolServer(const char *data, qulonglong size) = 0;
};

#define TuningHost_iid "tonvix.TuningHost"
Q_DECLARE_INTERFACE(TuningHost, TuningHost_iid)
