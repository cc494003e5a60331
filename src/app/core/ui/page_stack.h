#pragma once

#include <QStackedWidget>

// A stack of full-window pages over a root page. Pages pushed onto it are owned by the stack
// and deleted when popped.
class PageStack final : public QStackedWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageStack)
public:
    explicit PageStack(QWidget* root, QWidget* parent = nullptr);

    void push(QWidget* page);
    // Pops the top page; the root page stays.
    void pop();
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }

    // The nearest page stack around a widget.
    static PageStack* of(QWidget* widget);

Q_SIGNALS:
    void pagePopped();
};
