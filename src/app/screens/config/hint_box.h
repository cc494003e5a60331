#pragma once

#include <QWidget>

// The boxes under some provider cards' main field: an info glyph and a title in the primary colour
// over grey lines of advice.
namespace HintBoxes {

QWidget* flyTokenRequirements(QWidget* parent = nullptr);
QWidget* railwayTokenRequirements(QWidget* parent = nullptr);
QWidget* ovhRequiredPermissions(QWidget* parent = nullptr);

} // namespace HintBoxes
