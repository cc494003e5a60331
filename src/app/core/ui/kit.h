#pragma once

#include <QFrame>
#include <QString>

class QIcon;
class QLabel;
class QMargins;
class QPushButton;
class QHBoxLayout;
class QScrollArea;

// Small builders for the theme's standard controls; the look comes from the application style (AppStyle).
namespace Kit {

// A card: surface colour, 16-point corners, 1-pixel border.
QFrame* card(QWidget* parent = nullptr);
// A 1-pixel divider line.
QFrame* divider(QWidget* parent = nullptr);
// Full-width 52-point buttons.
QPushButton* filledButton(const QString& text, QWidget* parent = nullptr);
QPushButton* outlinedButton(const QString& text, QWidget* parent = nullptr);
QPushButton* textButton(const QString& text, QWidget* parent = nullptr);
// Gives a labelled button a size x size icon that keeps clear of its label on either side.
void setButtonIcon(QPushButton* button, const QIcon& icon, int size);
// A round, flat button showing one icon. Give it a tooltip: it is also its accessible name.
QPushButton* iconButton(const QString& icon, const QColor& color, int size = 22, QWidget* parent = nullptr);
QPushButton* iconButton(const QString& icon, const QColor& color, const QString& tooltip, int size = 22,
                        QWidget* parent = nullptr);
// Makes scroll a frameless page that scrolls up and down only, showing column centred inside margins and at
// most maxWidth wide.
void centreInScroll(QScrollArea* scroll, QWidget* column, int maxWidth, const QMargins& margins,
                    Qt::Alignment alignment = {});

} // namespace Kit

// The bar at the top of a screen: a centred title, an optional back button and trailing actions.
class AppBar final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBar)
public:
    explicit AppBar(const QString& title, bool showBack = false, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Adds a widget at the bar's end.
    void addAction(QWidget* action);
    // Adds a widget at the bar's leading end, after the back button.
    void addLeading(QWidget* widget);
    QPushButton* backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    // The back arrow points toward the start of a right-to-left layout.
    void changeEvent(QEvent* event) override;

private:
    void refreshBackIcon();

    QLabel* m_title;
    QPushButton* m_back = nullptr;
    QHBoxLayout* m_actions;
    QHBoxLayout* m_leading;
};
