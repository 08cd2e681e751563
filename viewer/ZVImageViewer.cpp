#include "ZVImageViewer.h"

ZVImageViewer::ZVImageViewer(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("ZV Image Viewer"));
    resize(1280, 800);
}

ZVImageViewer::~ZVImageViewer() = default;
