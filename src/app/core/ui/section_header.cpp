/*
 * Builds a vertical stack, with no margins and 2 pixels of spacing, of a semi-bold, word-wrapped
 * title label over a word-wrapped subtitle label. The subtitle label is hidden whenever its text
 * is empty, both here and in setSubtitle.
 */
#include "core/ui/section_header.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/label.h"

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_title(Kit::label(title, TextStyle::titleMedium))
    , m_subtitle(Kit::label(subtitle, TextStyle::bodySmall)) {
    setObjectName(QStringLiteral("sectionHeader"));
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
    // The weight is set on a copy of the label's current font, so the text style's other font
    // attributes are kept.
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SectionHeader::setTitle(const QString& title) {
    Kit::setText(m_title, title);
}

void SectionHeader::setSubtitle(const QString& subtitle) {
    Kit::setText(m_subtitle, subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}
