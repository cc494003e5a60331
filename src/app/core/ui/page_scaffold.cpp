/*
 * Frames a page as an app bar above a QStackedWidget whose three pages sit in the order of State.
 * The constructor builds the loading spinner, the error message with Retry, and a scroll area
 * holding a centred column, then shows the content page. setState switches the stacked index, and
 * setError sets the message before switching. setContent replaces the scroll area at the same
 * index; after that the column accessors return null and the width and margin setters do nothing.
 */
#include "core/ui/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "core/ui/spinner.h"

namespace {
// Content is at most 640 wide unless setMaxContentWidth changes it.
constexpr int defaultMaxWidth = 640;
} // namespace

PageScaffold::PageScaffold(const QString& title, bool showBack, QWidget* parent)
    : QWidget(parent)
    , m_appBar(new AppBar(title, showBack))
    , m_states(new QStackedWidget)
    , m_scroll(new QScrollArea)
    , m_columnWidget(new QWidget)
    , m_column(new QVBoxLayout)
    , m_errorText(Kit::label(QString(), TextStyle::bodyLarge))
    , m_retry(Kit::filledButton(QStringLiteral("Retry"))) {
    setObjectName(QStringLiteral("pageScaffold"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_states, 1);
    // Only a bar with a back button pops. The pop finds the nearest PageStack above the scaffold
    // and does nothing when there is none.
    if (showBack) {
        connect(m_appBar, &AppBar::backRequested, this, [this] {
            if (PageStack* stack = PageStack::of(this))
                stack->pop();
        });
    }

    // Loading.
    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("scaffoldLoading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(AppColors::primary(), 32);
    spinner->setObjectName(QStringLiteral("scaffoldSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);

    // Error.
    auto* error = new QWidget;
    error->setObjectName(QStringLiteral("scaffoldError"));
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(32, 32, 32, 32);
    errorLayout->setSpacing(16);
    errorLayout->addStretch(1);
    auto* errorIcon = new QLabel;
    errorIcon->setPixmap(Icons::pixmap(QStringLiteral("warning-circle"), IconStyle::regular, AppColors::danger(), 48));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText->setObjectName(QStringLiteral("scaffoldErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    Kit::setTextColor(m_errorText, AppColors::textTertiary());
    errorLayout->addWidget(m_errorText);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    // The fixed vertical policy and the 160 minimum width size Retry for centring here, rather
    // than at the kit button's full width.
    m_retry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_retry->setMinimumWidth(160);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    // The click is forwarded as retryRequested; the scaffold does not change its own state.
    connect(m_retry, &QPushButton::clicked, this, &PageScaffold::retryRequested);

    // Content: a scrolling column centred at a readable width.
    m_scroll->setObjectName(QStringLiteral("scaffoldScroll"));
    m_columnWidget->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    // Margins are 16 at the sides, 8 above and 24 below. AlignTop keeps a short column at the top
    // of the page.
    Kit::centreInScroll(m_scroll, m_columnWidget, defaultMaxWidth, QMargins(16, 8, 16, 24), Qt::AlignTop);

    // The insertion order must match State (loading 0, error 1, content 2), because setState uses
    // the enum value as the index.
    m_states->addWidget(loading);
    m_states->addWidget(error);
    m_states->addWidget(m_scroll);
    // Starts on content to match m_state's initial value, since setState returns early when the
    // state is unchanged.
    m_states->setCurrentWidget(m_scroll);
}

void PageScaffold::setTitle(const QString& title) {
    m_appBar->setTitle(title);
}

void PageScaffold::setContent(QWidget* content) {
    // Inserting at index 2 pushes the scroll area to 3 before it is removed, so the content ends
    // at index 2, where State::content expects it.
    m_states->insertWidget(int(State::content), content);
    m_states->removeWidget(m_scroll);
    // Deleting the scroll area also deletes the column widget and layout inside it, so their
    // pointers are cleared too.
    delete m_scroll;
    m_scroll = nullptr;
    m_columnWidget = nullptr;
    m_column = nullptr;
    // Reselects the current state's page, because the insert and the removal can move the current
    // index.
    m_states->setCurrentIndex(int(m_state));
}

void PageScaffold::setContentMargins(const QMargins& margins) {
    if (!m_scroll)
        return;
    // The margins go on the layout of the scroll area's inner widget, the one centreInScroll set
    // up, not on the column.
    if (QLayout* centring = m_scroll->widget()->layout())
        centring->setContentsMargins(margins);
}

void PageScaffold::setMaxContentWidth(int width) {
    if (m_columnWidget)
        m_columnWidget->setMaximumWidth(width);
}

void PageScaffold::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    m_states->setCurrentIndex(int(state));
}

void PageScaffold::setError(const QString& message) {
    Kit::setText(m_errorText, message);
    setState(State::error);
}

void PageScaffold::setRetryText(const QString& text) {
    if (m_retry->text() != text) {
        m_retry->setText(text);
        // The accessible name follows the new text.
        m_retry->setAccessibleName(text);
    }
}
