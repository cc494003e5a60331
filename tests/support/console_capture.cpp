#include "support/console_capture.h"

ConsoleCapture::ConsoleCapture() {
    m_previous = Console::setSink([this](const QString& line) { m_lines.append(line); });
}

ConsoleCapture::~ConsoleCapture() {
    Console::setSink(std::move(m_previous));
}

bool ConsoleCapture::contains(const QString& needle) const {
    for (const QString& line : m_lines) {
        if (line.contains(needle))
            return true;
    }
    return false;
}

int ConsoleCapture::countStartingWith(const QString& prefix) const {
    int n = 0;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix))
            ++n;
    }
    return n;
}
