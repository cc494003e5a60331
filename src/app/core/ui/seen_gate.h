#pragma once

#include <functional>

#include <QObject>

class QWidget;

// Runs a widget's animation only while it can be seen. The animation stops when the widget is
// hidden (also on a hidden tab or page, or with its window minimised or hidden) and, at its next
// frame, when it is scrolled out of view; it starts again when the widget is painted, which is
// what being seen means. The owner says whether it wants the animation and reports each frame.
class SeenGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SeenGate)
public:
    using Run = std::function<void(bool run)>;

    SeenGate(QWidget* host, Run run);

    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    bool isRunning() const { return m_running; }
    // Called on each frame of the animation: stops it when the host is no longer seen; true while it runs.
    bool frame();

    static bool isSeen(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _set(bool run);

    QWidget* m_host;
    Run m_run;
    bool m_wanted = false;
    bool m_running = false;
};
