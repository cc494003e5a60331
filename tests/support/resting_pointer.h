#pragma once

class QWidget;

namespace RestingPointer {

// Takes the pointer off the window, so that a screenshot shows no control in the hover a click or a
// page shown under the pointer left behind; false when a hover stays.
bool moveAway(QWidget* window);

} // namespace RestingPointer
