/*
 * Builds the tinted information boxes placed inside provider cards. The shared frame and heading
 * come from box(), which hands back its column so each caller can append its own rows. Fly.io and
 * Railway take plain numbered lines through linesBox. OVHcloud lays out one row per HTTP method,
 * each a fixed-width monospace tag followed by its path. Each box gets its own object name, which
 * is how the Fly.io and Railway boxes differ despite sharing a title.
 */
#include "screens/config/hint_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"

namespace {

// Every label in the boxes wraps by default; the OVHcloud rows switch wrapping off again for their
// monospace text.
QLabel* textLabel(const QString& text, TextStyle style, const QColor& color) {
    QLabel* label = Kit::label(text, style);
    label->setWordWrap(true);
    Kit::setTextColor(label, color);
    return label;
}

// The frame and heading every box shares; the caller fills the returned column.
Panel* box(const QString& title, QVBoxLayout** column, QWidget* parent) {
    // The panel is the returned widget; the caller places it and names it.
    auto* panel = new Panel(parent);
    QColor fill = AppColors::primary();
    // Fill and border are the primary colour at 8% and 30% opacity, so the box tints whatever
    // background it sits on.
    fill.setAlphaF(0.08);
    QColor line = AppColors::primary();
    line.setAlphaF(0.3);
    panel->setFill(fill);
    panel->setBorder(line);
    panel->setRadius(10);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    // Created without a parent; adding the heading to the panel's layout reparents it to the
    // panel.
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(QStringLiteral("info"), IconStyle::bold, AppColors::primary(), 16));
    heading->addWidget(glyph);
    QLabel* titleLabel = textLabel(title, TextStyle::bodyMedium, AppColors::primary());
    QFont f = titleLabel->font();
    f.setWeight(QFont::DemiBold);
    titleLabel->setFont(f);
    heading->addWidget(titleLabel, 1);
    layout->addLayout(heading);
    *column = layout;
    return panel;
}

QWidget* linesBox(const QString& title, const QStringList& lines, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    Panel* panel = box(title, &column, parent);
    for (const QString& line : lines)
        column->addWidget(textLabel(line, TextStyle::bodySmall, AppColors::textSecondary()));
    return panel;
}

} // namespace

namespace HintBoxes {

QWidget* flyTokenRequirements(QWidget* parent) {
    QWidget* w = linesBox(QStringLiteral("Token Requirements"),
                          {QStringLiteral("1. Select your organization when creating token"),
                           QStringLiteral("2. Enable \"Deploy\" permission"),
                           QStringLiteral("3. Use matching Organization Slug below")},
                          parent);
    w->setObjectName(QStringLiteral("flyioHint"));
    return w;
}

QWidget* railwayTokenRequirements(QWidget* parent) {
    QWidget* w = linesBox(QStringLiteral("Token Requirements"),
                          {QStringLiteral("1. Create a Team Token (not Account Token)"),
                           QStringLiteral("2. Go to Team Settings → Tokens"),
                           QStringLiteral("3. Token must have full access to projects")},
                          parent);
    w->setObjectName(QStringLiteral("railwayHint"));
    return w;
}

QWidget* ovhRequiredPermissions(QWidget* parent) {
    QVBoxLayout* column = nullptr;
    Panel* panel = box(QStringLiteral("Required Permissions"), &column, parent);
    panel->setObjectName(QStringLiteral("ovhcloudHint"));
    column->addWidget(textLabel(QStringLiteral("When creating your token, add these rights:"), TextStyle::bodySmall,
                                AppColors::textSecondary()));
    QFont mono = AppTheme::textFont(TextStyle::bodySmall);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // One row per method, all with the same path.
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* tag = new Panel;
        QColor fill = AppColors::primary();
        fill.setAlphaF(0.15);
        tag->setFill(fill);
        tag->setBorder(Qt::transparent, 0);
        tag->setRadius(4);
        auto* tagLayout = new QHBoxLayout(tag);
        tagLayout->setContentsMargins(6, 1, 6, 1);
        QLabel* name = textLabel(QString::fromLatin1(method), TextStyle::bodySmall, AppColors::primary());
        name->setFont(mono);
        name->setWordWrap(false);
        name->setAlignment(Qt::AlignCenter);
        tagLayout->addWidget(name);
        // The fixed 64-point width lines up the paths on every row whatever the method name's
        // length.
        tag->setFixedWidth(64);
        row->addWidget(tag);
        QLabel* path = textLabel(QStringLiteral("/cloud/project/*"), TextStyle::bodySmall, AppColors::textSecondary());
        path->setFont(mono);
        // Wrapping is off so the path stays on one line in its monospace font.
        path->setWordWrap(false);
        row->addWidget(path, 1);
        column->addLayout(row);
    }
    return panel;
}

} // namespace HintBoxes
