#include "main/tab_placeholder.h"

#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/ui/kit.h"
#include "providers/locale_provider.h"
#include "widgets/language_selector.h"

TabPlaceholder::TabPlaceholder(RootScope& scope, QString titleKey, Option option, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_titleKey(std::move(titleKey))
    , m_appBar(new AppBar(QString())) {
    setObjectName(QStringLiteral("tabPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (option == withLanguageSelector)
        m_appBar->addAction(new LanguageSelector(m_scope));
    layout->addWidget(m_appBar);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(16, 8, 16, 16);
    layout->addLayout(m_body);
    layout->addStretch(1);

    m_scope.watch(localeProvider, this, [this](const AppLocale&) { retranslate(); });
    retranslate();
}

void TabPlaceholder::setLead(QWidget* lead) {
    m_body->addWidget(lead);
}

void TabPlaceholder::retranslate() {
    m_appBar->setTitle(AppLocalizations(m_scope.read(localeProvider).state()).translate(m_titleKey));
}
