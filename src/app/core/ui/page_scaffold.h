#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class AppBar;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Spinner;

// A screen's frame: an app bar (with a back button that pops the page stack when asked for), then
// one of three states: a centred spinner (loading), a message with a Retry button (error), or a
// scrolling column of content centred at a readable width (content).
class PageScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageScaffold)
public:
    enum class State { loading, error, content };

    explicit PageScaffold(const QString& title, bool showBack = false, QWidget* parent = nullptr);

    AppBar* appBar() const { return m_appBar; }
    // The column to fill, top-aligned.
    QVBoxLayout* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Shows content in place of the scrolling column, for a page that scrolls itself (a long list);
    // the column and its scroll area are gone.
    void setContent(QWidget* content);
    void setTitle(const QString& title);
    void setMaxContentWidth(int width);
    // Room around the content column; 16 at the sides, 8 above and 24 below unless set.
    void setContentMargins(const QMargins& margins);

    void setState(State state);
    State state() const { return m_state; }
    // Shows the error state with message (plain text).
    void setError(const QString& message);
    void setRetryText(const QString& text);
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    AppBar* m_appBar;
    QStackedWidget* m_states;
    QScrollArea* m_scroll;
    QWidget* m_columnWidget;
    QVBoxLayout* m_column;
    QLabel* m_errorText;
    QPushButton* m_retry;
    State m_state = State::content;
};
