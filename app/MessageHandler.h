#pragma once

// Hands every qDebug, qInfo, qWarning, qCritical and qFatal of every thread to the
// logger "File". Safe to install more than once.
void installFileLogMessageHandler();
