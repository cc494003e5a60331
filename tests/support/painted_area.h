/*
 * Gathers, as an event filter, the union of regions in the paint events a widget receives once
 * this object is made.
 */
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// What a widget paints from now on.
struct PaintedArea final : QObject {
    explicit PaintedArea(QWidget* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the widget still paint.
        return false;
    }
    QRegion region;
};
