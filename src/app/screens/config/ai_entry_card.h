#pragma once

#include <QAbstractButton>

class QLabel;
class RootScope;
struct AIConfigState;

// The first card of the credentials tab: whether the AI settings are ready, and the way to them.
// A tap anywhere opens the AI settings page.
class AIEntryCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIEntryCard)
public:
    explicit AIEntryCard(RootScope& scope, QWidget* parent = nullptr);

    bool isConfiguredShown() const { return m_configured; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply(const AIConfigState& state);
    void open();

    RootScope& m_scope;
    QLabel* m_title;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_chevron;
    bool m_configured = false;
    bool m_keyboardFocus = false;
};
