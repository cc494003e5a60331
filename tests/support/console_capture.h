#pragma once

#include <QString>
#include <QStringList>

#include "core/console.h"

// Captures every console line while it lives, and restores the previous sink after. Captures nest:
// a line seen by an inner one (a screen fixture's) is seen by the outer ones too.
class ConsoleCapture final {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    Q_DISABLE_COPY_MOVE(ConsoleCapture)

    const QStringList& lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    // True when any line contains needle.
    bool contains(const QString& needle) const;
    // Number of lines that start with prefix.
    int countStartingWith(const QString& prefix) const;
    void clear() { m_lines.clear(); }

private:
    void record(const QString& line);

    QStringList m_lines;
    Console::Sink m_previous;
    ConsoleCapture* m_outer;
};
