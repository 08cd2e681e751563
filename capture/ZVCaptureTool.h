#pragma once

#include "CaptureToolParam.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class IQModel;
class JsonParser;
class QLineEdit;

// The capture window: commands the board to capture raw and YUV frames.
class ZVCaptureTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZVCaptureTool(CaptureToolParam param, QWidget *parent = nullptr);
    ~ZVCaptureTool() override;

    IQModel *model() const { return mModel.get(); }
    const CaptureToolParam &param() const { return mParam; }
    QStringList sensorNames() const { return mSensors; }
    QString ipText() const;
    QString portText() const;

private:
    CaptureToolParam mParam;
    std::unique_ptr<IQModel> mModel;
    std::unique_ptr<JsonParser> mParser;
    QStringList mSensors;
    QLineEdit *mIp = nullptr;
    QLineEdit *mPort = nullptr;
};
