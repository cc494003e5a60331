#pragma once

#include <QAbstractButton>

#include "screens/claws/summary_card_looks.h"

class ElidedLabel;
class QLabel;
class Panel;

// One of the two cards above the instance list: a diagonal gradient with a border, an icon box,
// the title over a status line, and a trailing arrow. The whole card is one button.
class ClawsSummaryCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClawsSummaryCard)
public:
    explicit ClawsSummaryCard(QWidget* parent = nullptr);

    void apply(const SummaryCardLook& look);
    const SummaryCardLook& look() const { return m_look; }
    QString statusText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SummaryCardLook m_look;
    Panel* m_iconBox;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_statusIcon;
    ElidedLabel* m_status;
    QLabel* m_arrow;
};
