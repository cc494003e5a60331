#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class Spinner;

// Refresh by pulling past the top of a scrolling list: wheel-scrolling up while at the top edge,
// or dragging down from it, beyond a threshold starts a refresh. A spinner in the given colour
// shows at the top of the area until setRefreshing(false).
class PullToRefresh final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullToRefresh)
public:
    static constexpr int threshold = 120;

    PullToRefresh(QAbstractScrollArea* area, const QColor& color);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }
    Spinner* indicator() const { return m_spinner; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;
    void pull(int distance);
    void place();

    QPointer<QAbstractScrollArea> m_area;
    Spinner* m_spinner;
    bool m_enabled = true;
    bool m_refreshing = false;
    int m_pulled = 0;
    bool m_dragging = false;
    int m_dragStartY = 0;
};
