#pragma once

#include "CalibrationToolParam.h"

#include <QMainWindow>

#include <memory>

class IQModel;
class JsonParser;
class QPlainTextEdit;

// The calibration window: computes ISP parameters from raw captures and writes them
// into an IQ file held in its own model.
class CalibrationToolZV62x : public QMainWindow
{
    Q_OBJECT

public:
    explicit CalibrationToolZV62x(CalibrationToolParam param, QWidget *parent = nullptr);
    ~CalibrationToolZV62x() override;

    IQModel *model() const { return mModel.get(); }
    QString logText() const;

signals:
    void signalSendDebugInfo(QString info);

public slots:
    void slotDebugInfo(QString info);

private:
    CalibrationToolParam mParam;
    std::unique_ptr<IQModel> mModel;
    std::unique_ptr<JsonParser> mParser;
    QPlainTextEdit *mLog = nullptr;
};
