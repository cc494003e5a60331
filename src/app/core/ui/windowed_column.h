#pragma once

#include <functional>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractScrollArea;

// A column of keyed rows inside a scroll area that holds a widget only for the rows within a
// screenful of what the viewport shows; every other row is just its last known height. Scrolling
// makes the rows that come into reach and drops those that leave it (not the one holding focus).
// setItems() keeps every row it holds and updates it in place, so focus and hover in a kept row
// survive a change; a change costs what is held, not what is listed.
//
// Rows keep their layout order in the Tab chain; the accessible tree holds the rows that exist.
class WindowedColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowedColumn)
public:
    using Make = std::function<QWidget*(const QString& key)>;
    using Update = std::function<void(QWidget* row, const QString& key)>;

    // make builds a row's widget; update gives it its data, also right after make.
    WindowedColumn(Make make, Update update, QWidget* parent = nullptr);
    ~WindowedColumn() override;

    void setSpacing(int spacing);
    // keys: unique, in the order to show. Runs update on every row it holds.
    void setItems(const QStringList& keys);

    QStringList keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    // The row's widget when it is held, else nullptr.
    QWidget* row(const QString& key) const;
    int heldCount() const { return int(m_rows.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Held rows measured at that width, the others at their last known height: the enclosing
    // layout learns the column's height in the same pass in which it learns its width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Span {
        int top;
        int bottom;
    };
    void relayout();
    void attachToScrollArea();
    Span reach() const;
    int heightOf(QWidget* row) const { return heightAt(row, width()); }
    static int heightAt(QWidget* row, int width);
    int estimate() const;
    void dropRow(const QString& key);
    void orderTabChain();

    Make m_make;
    Update m_update;
    int m_spacing = 0;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_rows;
    // Last measured height of every row measured so far, at m_measuredWidth.
    QHash<QString, int> m_heights;
    int m_measuredWidth = -1;
    int m_total = 0;
    bool m_inRelayout = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
};
