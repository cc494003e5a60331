#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QScrollArea;

// A column of keyed rows inside a scroll area that keeps widgets only for the rows in view and a
// margin around them. The other rows are heights: measured when their row was last built, else
// the mean of the measured ones. A long list so costs what is in view, whatever its length.
// setKeys() keeps the row of every key it already has and updates it in place; a row that holds
// the keyboard focus is kept when it scrolls away, so nothing the user works in is torn down.
class VirtualColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VirtualColumn)
public:
    using Make = std::function<QWidget*(const QString& key)>;
    using Update = std::function<void(QWidget* row, const QString& key)>;

    // scroll: the area whose viewport decides what is in view; this column is somewhere inside it.
    VirtualColumn(QScrollArea* scroll, Make make, Update update, QWidget* parent = nullptr);
    ~VirtualColumn() override;

    // keys: in the order to show (repeats after the first are left out). Update runs on every built
    // row whose key stays, and on rows made from now on.
    void setKeys(const QStringList& keys);
    // The key's data changed: its row, when built, is updated and measured again.
    void refresh(const QString& key);
    void setSpacing(int spacing);
    // Room kept built above and below the viewport.
    void setMargin(int pixels);

    QWidget* row(const QString& key) const { return m_rows.value(key); }
    const QStringList& keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    // The rows that exist, in list order.
    QList<QWidget*> builtRows() const;
    // Builds the key's row and scrolls it into view.
    QWidget* ensureVisible(const QString& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _measure(QWidget* row) const;
    int _heightAt(int index) const;
    void _computeOffsets();
    void _place();
    void _chainFocus(const QList<QWidget*>& rows);
    void _drop(const QString& key);

    QPointer<QScrollArea> m_scroll;
    Make m_make;
    Update m_update;
    QStringList m_keys;
    QHash<QString, int> m_index;
    QHash<QString, QWidget*> m_rows;
    // Measured heights by key; -1 where none was measured at the current width.
    QHash<QString, int> m_heights;
    QList<int> m_offsets; // top of each row, then the total height
    int m_measuredTotal = 0;
    int m_measuredCount = 0;
    int m_spacing = 0;
    int m_margin = 400;
    int m_measuredWidth = -1;
    bool m_offsetsDirty = true;
    bool m_placing = false;
    QList<QWidget*> m_lastChain;
};
