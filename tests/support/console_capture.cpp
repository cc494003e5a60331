/*
 * Records console lines for as long as a capture object lives, with captures stacking through a
 * file-level pointer to the innermost one.
 */
#include "support/console_capture.h"

namespace {
// Each constructor pushes itself here and each destructor pops back to its outer capture, so
// captures must end in reverse order of creation.
ConsoleCapture* innermost = nullptr;
} // namespace

ConsoleCapture::ConsoleCapture()
    : m_outer(innermost) {
    innermost = this;
    m_previous = Console::setSink([this](const QString& line) { record(line); });
}

ConsoleCapture::~ConsoleCapture() {
    Console::setSink(std::move(m_previous));
    innermost = m_outer;
}

void ConsoleCapture::record(const QString& line) {
    m_lines.append(line);
    // Forwarding up the chain lets every enclosing capture see the line as well.
    if (m_outer)
        m_outer->record(line);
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
