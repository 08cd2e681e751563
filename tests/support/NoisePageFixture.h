#pragma once

// What the noise-page tests of the calibration window share: the window's parameters, its
// log as lines, the scripted answers to its scene and raw-options dialogs, and the
// calibrated ISO rows a module wrote into an IQ document.

#include "CalibrationToolZV62x.h"
#include "SceneSelectionDialog.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

inline QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

inline CalibrationToolParam params()
{
    CalibrationToolParam p;
    p.uiFilePath = repo("config/ui/ui_isp21.json");
    return p;
}

inline QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Calib_ISO rows of module's setting for the sensor mode, empty when it has none.
inline QJsonArray calibIsoRows(const QByteArray &iqText, const char *module, const QString &sensorMode)
{
    const QJsonArray settings = QJsonDocument::fromJson(iqText)
                                    .object()["main_scene"].toArray()[0].toObject()["sub_scene"].toArray()[0]
                                    .toObject()["scene_isp21"].toObject()[QLatin1String(module)].toObject()["CalibPara"]
                                    .toObject()["Setting"].toArray();
    for (const QJsonValue &entry : settings)
        if (entry.toObject()["Sensor_Mode"].toString() == sensorMode)
            return entry.toObject()["Calib_ISO"].toArray();
    return QJsonArray();
}

// Answers the scene dialog with "normal: day" and the raw-options dialog with the size;
// any other dialog is rejected.
inline std::function<int(QDialog *)> sceneAndRawSize(int width, int height)
{
    return [width, height](QDialog *d) {
        if (auto *o = qobject_cast<SceneSelectionDialog *>(d)) {
            const auto items = o->form->listWidget->findItems(QStringLiteral("normal: day"), Qt::MatchExactly);
            if (!items.isEmpty())
                o->form->listWidget->setCurrentItem(items.first());
            o->ok_on_clicked();
            return int(QDialog::Accepted);
        }
        if (auto *o = dynamic_cast<dialogOptions *>(d)) {
            o->form()->editWidth->setText(QString::number(width));
            o->form()->editHeight->setText(QString::number(height));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
}
