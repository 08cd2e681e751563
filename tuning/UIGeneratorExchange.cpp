// The tuning link's requests and replies: cell READ and WRITE, automatic writes, and
// the handling of the board's answers.
#include "UIGenerator.h"

#include "CJsonHelpers.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "ToolServerPacket.h"
#include "TuningHost.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

bool UIGenerator::isSystemPath(const QString &path)
{
    for (const char *part : {"/uapi/0", "/sys_static_cfg", "/sensor_calib", "/module_calib"}) {
        const QLatin1String prefix(part);
        if (path.startsWith(prefix) && (path.size() == prefix.size() || path.at(prefix.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

void UIGenerator::expectReply(const QString &path, PendingRequest::Kind kind)
{
    mPendingRequest.path = path;
    mPendingRequest.kind = kind;
}

// Sends a patch and lets the baseline take it only once the bytes have left: an edit
// made while the board cannot be reached stays pending and goes with the next write.
// The lines that say what is sent (intro, then the patch) are written once the frame
// is on its way, so that writing them does not hold it back; sending writes no line of
// its own, so the log reads the same.
void UIGenerator::sendPatchAndAbsorb(const QString &path, cJSON *patch, cJSON *baseline, const char *intro)
{
    const QByteArray text = CJsonHelpers::print(patch, false);
    const int sent = emit signalSendToToolServer(0, text.constData(), uint(text.size()));
    qDebug().noquote() << intro;
    qDebug().noquote() << ToolServerPacket::logExcerpt(text);
    if (sent != 0)
        return;
    const int status = cJSONUtils_ApplyPatches(baseline, patch);
    if (status != 0) {
        qDebug().noquote() << path;
        qDebug().noquote() << QStringLiteral("Apply patch failed, code=%1").arg(status);
    }
}

void UIGenerator::AutoWriteCellData(QString fullPath)
{
    if (!mHost || !mHost->autoWriteEnabled())
        return;
    IQModel *m = model();
    if (!m)
        return;
    const bool system = UIGenerator::isSystemPath(fullPath);
    cJSON *baseline = system ? mHost->documentBaselineDoc() : mHost->sceneBaselineDoc();
    cJSON *source = system ? m->document : (m->rootGroup ? m->rootGroup->root : nullptr);
    cJSON *from = IQModel::findNode(fullPath, baseline);
    cJSON *to = IQModel::findNode(fullPath, source);
    if (!from || !to) {
        qDebug().noquote() << "Can not find node: " + fullPath;
        return;
    }
    CJsonHelpers::Ptr patch(m->autoWritePatch(fullPath, from, to));
    if (!patch || !patch->child) {
        IQModel::dumpAutoWritePatch(patch.get()); // nothing changed; the dump says so
        return;
    }
    sendPatchAndAbsorb(fullPath, patch.get(), baseline, system ? "send uapi json." : "send common json.");
    // The dump goes after the frame, off the way to the board (applying the patch to
    // the baseline leaves the patch as it is).
    IQModel::dumpAutoWritePatch(patch.get());
}

int UIGenerator::slotReadCellData(QString widgetTag, QString cellType)
{
    qDebug().noquote() << "slotReadCellData called:" << widgetTag;
    const QByteArray request = ToolServerPacket::getRequest(widgetTag);
    qDebug().noquote() << ToolServerPacket::logExcerpt(request);
    pendingWidgetTag = widgetTag;
    pendingCellType = cellType;
    expectReply(widgetTag, currentCellName == QLatin1String("Param") ? PendingRequest::ParamRead
                                                                      : PendingRequest::CellRead);
    emit signalSendToToolServer(1, request.constData(), uint(request.size()));
    return 0;
}

namespace {

int writeCell(UIGenerator *generator, const QString &widgetTag, bool oneCombo)
{
    IQModel *m = generator->model();
    TuningHost *host = generator->host();
    IQGroup *group = m ? m->getGroup(widgetTag) : nullptr;
    if (!group || !host)
        return 1;
    cJSON *patch = nullptr;
    if (generator->currentCellName == QLatin1String("Param"))
        patch = group->makeWriteNoGroupPatch();
    else
        patch = oneCombo ? group->makeWritePatch() : group->makeWriteForceReplacePatch();
    if (!patch)
        return 1;
    CJsonHelpers::Ptr owned(patch);
    cJSON *baseline = UIGenerator::isSystemPath(widgetTag) ? host->documentBaselineDoc() : host->sceneBaselineDoc();
    // The patch must fit the board's last known state before it is sent.
    CJsonHelpers::Ptr trial(cJSON_Duplicate(baseline, true));
    const int status = cJSONUtils_ApplyPatches(trial.get(), patch);
    if (status != 0) {
        qDebug().noquote() << widgetTag;
        qDebug().noquote() << QStringLiteral("Apply patch failed, code=%1").arg(status);
        return 1;
    }
    generator->pendingWidgetTag = widgetTag;
    const QByteArray text = CJsonHelpers::print(patch, false);
    qDebug().noquote() << ToolServerPacket::logExcerpt(text);
    if (emit generator->signalSendToToolServer(0, text.constData(), uint(text.size())) != 0)
        return 1;
    cJSONUtils_ApplyPatches(baseline, patch);
    return 0;
}

} // namespace

int UIGenerator::slotWriteCellData(QString widgetTag)
{
    return writeCell(this, widgetTag, false);
}

int UIGenerator::slotWriteCellDataOneCombo(QString widgetTag)
{
    return writeCell(this, widgetTag, true);
}

int UIGenerator::slotReceiveFromToolServer(QByteArray dataReceived, int onlyUpdateUI, QString widgetTag,
                                           QString cellType)
{
    if (onlyUpdateUI == 1 && mHost)
        mHost->setPendingReadKind(0);
    if (onlyUpdateUI == 1) {
        pendingWidgetTag = widgetTag;
        pendingCellType = cellType;
        startRefresh(currentCellName == QLatin1String("Param"));
        return 0;
    }
    if (onlyUpdateUI != 0 && onlyUpdateUI != 2) {
        startRefresh(currentCellName == QLatin1String("Param"));
        return 0;
    }
    if (!ToolServerPacket::magicMatches(dataReceived.constData(), qMin<qint64>(dataReceived.size(), 4)) ||
        dataReceived.size() < 4) {
        qDebug().noquote() << "INET receive : packet magic check failed. return\n";
        if (mHost && mHost->toolServerSocket())
            mHost->toolServerSocket()->read(8192);
        return 1;
    }
    qDebug().noquote() << "INET receive : packet magic check pass.\n";
    QByteArray payload;
    ToolServerPacket::extractPayload(dataReceived, &payload);
    qDebug().noquote() << ToolServerPacket::logExcerpt(payload);

    // A reply changes only what was asked for, and its kind follows that request. Only
    // the reply that answers the open request closes it; any other leaves it waiting.
    const PendingRequest request = mPendingRequest;
    CJsonHelpers::Ptr doc(cJSON_ParseWithLength(payload.constData(), size_t(payload.size())));
    const QString path = doc && cJSON_IsArray(doc.get()) && doc->child
                             ? CJsonHelpers::text(cJSON_GetObjectItem(doc->child, "path")) : QString();
    auto readFailed = [&](const QString &cause) {
        const QString message = QStringLiteral("The board's reply to the READ of %1 can not be used: %2")
                                    .arg(request.path, cause);
        qDebug().noquote() << message;
        DialogProvider::instance()->notice(mHost ? mHost->nudgeWidget() : nullptr, QMessageBox::Warning,
                                           QStringLiteral("Warning"), message);
        return 1;
    };
    if (request.kind != PendingRequest::None && !doc) {
        // Nothing in it says what it answers: it is taken as the answer, and refused.
        mPendingRequest = PendingRequest();
        if (mHost)
            mHost->setPendingReadKind(0);
        return readFailed(QStringLiteral("it is not JSON, or nested too deep."));
    }
    if (request.kind == PendingRequest::None || path != request.path) {
        qDebug().noquote() << QStringLiteral("Reply for %1 does not answer the open request (%2); ignored.")
                                  .arg(path, request.path.isEmpty() ? QStringLiteral("none") : request.path);
        return kReplyNotForRequest;
    }
    mPendingRequest = PendingRequest();
    if (mHost)
        mHost->setPendingReadKind(0);
    IQModel *m = model();
    if (!m)
        return 1;
    JsonParser parser(m);
    const bool param = request.kind == PendingRequest::ParamRead;
    // The reply is parsed once: the tree read above is applied.
    const cJSON *tree = doc.get();
    const bool applied = param ? parser.getJsonParamForNoGroupParam(tree) : parser.getJsonParam(tree);
    if (!applied) {
        qDebug().noquote() << (param ? "getJsonParamForNoGroupParam failed." : "getJsonParam failed.");
        return readFailed(parser.lastError());
    }
    qDebug().noquote() << "getJsonParam success.";
    // What the board holds is now the baseline of that path: setting a value back to it
    // is still sent.
    if (mHost) {
        const bool system = UIGenerator::isSystemPath(path);
        cJSON *baseline = system ? mHost->documentBaselineDoc() : mHost->sceneBaselineDoc();
        cJSON *source = system ? m->document : (m->rootGroup ? m->rootGroup->root : nullptr);
        IQLocker lock(&m->pathMap);
        const cJSON *value = cJSON_GetObjectItem(doc->child, "value");
        if (param && value) {
            // Only the group's own leaves were read.
            for (const cJSON *member = value->child; member; member = member->next) {
                const QString memberPath = path + QLatin1Char('/') + QString::fromUtf8(member->string);
                cJSON *target = IQModel::findNode(memberPath, baseline);
                cJSON *now = IQModel::findNode(memberPath, source);
                if (target && now && !cJSON_IsObject(now))
                    CJsonHelpers::assign(target, now);
            }
        } else if (cJSON *target = IQModel::findNode(path, baseline)) {
            CJsonHelpers::assign(target, IQModel::findNode(path, source));
        }
    }
    if (onlyUpdateUI == 2 || request.kind == PendingRequest::PageRead)
        return 0;
    startRefresh(param);
    return 0;
}

int UIGenerator::slotSendToToolServer(int commandID, const char *data, uint dataSize)
{
    const QByteArray frame = ToolServerPacket::frame(quint32(commandID), QByteArray::fromRawData(data, int(dataSize)));
    if (!mHost)
        return 1;
    return mHost->writeToToolServer(frame.constData(), qulonglong(frame.size())) == 0 ? 0 : 1;
}
