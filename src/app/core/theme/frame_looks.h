#pragma once

#include <QByteArray>
#include <QMargins>
#include <QRgb>

class QWidget;

// The roles of the application style: frames that paint a panel, fields and the pages that take the window's
// background.
namespace StyleLooks {

struct FrameLook {
    const char* role;
    QRgb fill;
    QRgb border;
    int radius;
};

QByteArray roleOf(const QWidget* widget);

// The look of a frame whose "role" names one; null for other widgets and roles.
const FrameLook* frameLook(const QWidget* widget);
bool isRole(const FrameLook& look, const char* role);
// The frame's own border, kept clear of its contents.
QMargins frameInsets(const QWidget* widget);

bool isField(const QWidget* widget);
// An editor with no frame of its own.
bool isBare(const QWidget* widget);
// The border and padding around a field's text.
QMargins fieldInsets(const QWidget* widget);

// Scroll areas and their pages that take the window's background.
bool takesWindowBackground(const QWidget* widget);

} // namespace StyleLooks
