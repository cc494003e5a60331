#pragma once

#include <functional>

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>

// A scrolling list of keyed rows, with an optional header above them and footer below, that keeps
// widgets only for the rows in view and a margin around them. The other rows are heights: measured
// when their row was last built (height for the width shown), else the mean of the measured ones.
// The list places its widgets in its viewport itself and keeps its own scroll range, so no widget
// is ever taller than the view and every row of any count is in reach of the scroll bar, the wheel
// and the keyboard (arrows, Page Up/Down, Home, End).
//
// setKeys() keeps the row of every key it already has and updates it in place; a row holding the
// keyboard focus is kept when it scrolls away. Tab walks the header, the rows in list order and
// the footer, and scrolls what takes the focus into view.
class VirtualList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VirtualList)
public:
    using Make = std::function<QWidget*(const QString& key)>;
    using Update = std::function<void(QWidget* row, const QString& key)>;

    // make builds a row's widget; update gives it its data, also right after make.
    VirtualList(Make make, Update update, QWidget* parent = nullptr);

    // Taken over; scrolls with the rows.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    // Around the content; the content is centred at no more than the maximum width.
    void setContentMargins(const QMargins& margins);
    void setMaxContentWidth(int width);
    // Between rows; and between the header, the rows and the footer where both sides show.
    void setSpacing(int spacing);
    void setSectionSpacing(int spacing);
    // Room kept built above and below the viewport.
    void setMargin(int pixels);

    // keys: in the order to show (repeats after the first are left out). Update runs on every built
    // row whose key stays, and on rows made from now on.
    void setKeys(const QStringList& keys);
    // The key's data changed: its row, when built, is updated and measured again.
    void refresh(const QString& key);

    const QStringList& keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    QWidget* row(const QString& key) const { return m_rows.value(key); }
    int heldCount() const { return int(m_rows.size()); }
    // The rows that exist, in list order.
    QList<QWidget*> builtRows() const;
    // Builds the key's row and scrolls it into view.
    QWidget* ensureVisible(const QString& key);
    // Scrolls a widget inside the list (header, row or footer) into view.
    void ensureWidgetVisible(const QWidget* child, int margin = 16);

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int _width() const;
    int _left() const;
    static int _heightOf(QWidget* widget, int width);
    int _heightAt(int index) const;
    void _computeOffsets();
    int _rowsTop() const;
    int _footerTop() const;
    int _total() const;
    void _scrollTo(int top, int bottom, int margin);
    void _place();
    void _placeOnce(bool& heightsChanged);
    void _chainFocus(const QList<QWidget*>& rows);
    void _drop(const QString& key);
    void _take(QWidget* part);

    Make m_make;
    Update m_update;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    QMargins m_contentMargins;
    int m_maxWidth = QWIDGETSIZE_MAX;
    int m_spacing = 0;
    int m_sectionSpacing = 0;
    int m_margin = 400;
    QStringList m_keys;
    QHash<QString, int> m_index;
    QHash<QString, QWidget*> m_rows;
    // Measured heights by key at m_measuredWidth.
    QHash<QString, int> m_heights;
    QList<int> m_offsets; // top of each row within the rows, then their total height
    qint64 m_measuredTotal = 0;
    int m_measuredWidth = -1;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    bool m_offsetsDirty = true;
    bool m_placing = false;
    QList<QWidget*> m_lastChain;
};
