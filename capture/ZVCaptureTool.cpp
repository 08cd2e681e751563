#include "ZVCaptureTool.h"

#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>

ZVCaptureTool::ZVCaptureTool(CaptureToolParam param, QWidget *parent)
    : QMainWindow(parent), mParam(std::move(param)), mModel(std::make_unique<IQModel>()),
      mParser(std::make_unique<JsonParser>(mModel.get()))
{
    setWindowTitle(QStringLiteral("ZV Capture Tool"));
    auto *central = new QWidget(this);
    auto *form = new QFormLayout(central);
    mIp = new QLineEdit(central);
    mIp->setObjectName(QStringLiteral("ipLineEdit"));
    mPort = new QLineEdit(central);
    mPort->setObjectName(QStringLiteral("portLineEdit"));
    form->addRow(QStringLiteral("IP"), mIp);
    form->addRow(QStringLiteral("Port"), mPort);
    setCentralWidget(central);

    if (mParam.uiFilePath.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Please load an UI file and try again."));
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    mParser->loadUIFile(mParam.uiFilePath);
    mSensors = JsonParser::listSensors(QStringLiteral("./config/SensorList.json"));
    mIp->setText(mParam.ip);
    mPort->setText(mParam.port);
}

ZVCaptureTool::~ZVCaptureTool() = default;

QString ZVCaptureTool::ipText() const
{
    return mIp->text();
}

QString ZVCaptureTool::portText() const
{
    return mPort->text();
}
