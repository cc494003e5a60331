#include "main_host_window.h"

MainHostWindow::MainHostWindow(QWidget* parent) : QMainWindow(parent) { resize(1100, 760); }

void MainHostWindow::awakeFromNib() {}
