#pragma once

#include <QMainWindow>

// The image viewer: raw containers, packed raws, images and headerless frames.
class ZVImageViewer : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZVImageViewer(QWidget *parent = nullptr);
    ~ZVImageViewer() override;
};
