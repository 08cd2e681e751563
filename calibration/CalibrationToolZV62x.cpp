#include "CalibrationToolZV62x.h"

#include "IQModel.h"
#include "JsonParser.h"

#include <QPlainTextEdit>

CalibrationToolZV62x::CalibrationToolZV62x(CalibrationToolParam param, QWidget *parent)
    : QMainWindow(parent), mParam(std::move(param)), mModel(std::make_unique<IQModel>()),
      mParser(std::make_unique<JsonParser>(mModel.get()))
{
    setWindowTitle(QStringLiteral("Calibration Tool for ISP21"));
    mLog = new QPlainTextEdit(this);
    mLog->setReadOnly(true);
    setCentralWidget(mLog);
    resize(1200, 800);
    connect(this, &CalibrationToolZV62x::signalSendDebugInfo, this, &CalibrationToolZV62x::slotDebugInfo);

    if (mParam.uiFilePath.isEmpty()) {
        emit signalSendDebugInfo(QStringLiteral("Please load an UI file and try again."));
        return;
    }
    if (!mParser->loadUIFile(mParam.uiFilePath))
        emit signalSendDebugInfo(QStringLiteral("->ERROR(IQ): ") + mParser->lastError());
}

CalibrationToolZV62x::~CalibrationToolZV62x() = default;

QString CalibrationToolZV62x::logText() const
{
    return mLog->toPlainText();
}

void CalibrationToolZV62x::slotDebugInfo(QString info)
{
    mLog->appendPlainText(info);
}
