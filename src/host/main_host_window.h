#pragma once

#include <QMainWindow>

class MainHostWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainHostWindow(QWidget* parent = nullptr);
    void awakeFromNib();
};
