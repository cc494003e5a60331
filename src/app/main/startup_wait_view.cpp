#include "main/startup_wait_view.h"

#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/spinner.h"

StartupWaitView::StartupWaitView(const TickerFactory& tickers, QWidget* parent)
    : QWidget(parent)
    , m_spinner(new Spinner(AppColors::primary(), 28, this)) {
    setObjectName(QStringLiteral("startupWait"));
    m_spinner->setObjectName(QStringLiteral("startupSpinner"));
    m_spinner->setAccessibleName(QStringLiteral("Starting"));
    m_spinner->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    // A start that finishes quickly shows no spinner at all.
    Ticker* delay = tickers(this);
    connect(delay, &Ticker::tick, m_spinner, &QWidget::show);
    delay->start(spinnerDelay, false);
}
