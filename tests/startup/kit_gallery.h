#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/ui/banner.h"
#include "core/ui/busy_glyph.h"
#include "core/ui/dropdown.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/progress_bar.h"
#include "core/ui/provider_logo.h"
#include "core/ui/section_header.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/summary_card.h"
#include "core/ui/tag.h"
#include "core/ui/text_field.h"

// Every kit control in its states on one page, for a person to look at.
inline QWidget* makeKitGallery(const AppLocale& locale) {
    const AppLocalizations l10n(locale);
    const auto t = [&l10n](const char* key) { return l10n.translate(QString::fromLatin1(key)); };

    auto* page = new PageScaffold(t("aiConfig.title"), true);
    page->setObjectName(QStringLiteral("kitGallery"));
    page->setMaxContentWidth(900);
    QVBoxLayout* column = page->column();

    column->addWidget(new SectionHeader(t("aiConfig.defaultProvider"), QStringLiteral("<b>x</b><img src=a>")));

    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* icon;
        const char* title;
        QRgb accent;
        bool selected;
        bool dot;
        bool enabled;
    } tileSpecs[] = {
        {"sparkle", "Claude", AppColors::primaryRgb, true, true, true},
        {"brain", "GPT", AppColors::primaryRgb, false, true, true},
        {"robot", "Gemini", AppColors::primaryRgb, false, false, true},
        {"cpu", "Other", AppColors::primaryRgb, false, false, false},
    };
    for (const auto& spec : tileSpecs) {
        auto* tile = new SelectableTile(SelectableTile::Layout::iconOverLabel);
        tile->setIcon(QString::fromLatin1(spec.icon));
        tile->setTitle(QString::fromLatin1(spec.title));
        tile->setSelected(spec.selected);
        tile->setBadgeDot(spec.dot);
        tile->setEnabled(spec.enabled);
        tileRow->addWidget(tile);
    }
    column->addWidget(tiles);

    auto* chips = new QWidget;
    auto* flow = new Kit::FlowLayout(chips, 8, 8);
    for (int i = 0; i < 7; ++i) {
        auto* chip = new SelectableTile(SelectableTile::Layout::twoLines);
        chip->setTitle(QStringLiteral("gpt-5.%1").arg(i));
        chip->setSubtitle(i == 2 ? QStringLiteral("<b>x</b><img src=a>") : t("aiConfig.default"));
        chip->setSelected(i == 1);
        chip->setShowCheck(i == 1);
        chip->setBusy(i == 4);
        flow->addWidget(chip);
    }
    column->addWidget(chips);

    auto* providers = new QWidget;
    auto* providerGrid = new QGridLayout(providers);
    providerGrid->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* id;
        QRgb colour;
    } providerSpecs[] = {
        {"hetzner", 0xFFDC2626}, {"digitalocean", 0xFF2563EB}, {"aws", 0xFFF97316}, {"vercel-sandbox", 0xFFAEAEB2}};
    int column0 = 0;
    for (const auto& spec : providerSpecs) {
        auto* tile = new SelectableTile(SelectableTile::Layout::iconAndTwoLines);
        tile->setLogo(QString::fromLatin1(spec.id));
        tile->setIconColor(QColor::fromRgba(spec.colour));
        tile->setTitle(QString::fromLatin1(spec.id));
        tile->setSubtitle(t("aiConfig.configured"));
        tile->setSelected(column0 == 0);
        tile->setShowCheck(true);
        providerGrid->addWidget(tile, column0 / 2, column0 % 2);
        ++column0;
    }
    column->addWidget(providers);

    auto* tags = new QWidget;
    auto* tagRow = new QHBoxLayout(tags);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->addWidget(new Tag(t("aiConfig.active"), AppColors::primary()));
    tagRow->addWidget(new Tag(t("aiConfig.configured"), AppColors::success()));
    tagRow->addWidget(new Tag(QStringLiteral("3 keys"), AppColors::openai()));
    tagRow->addWidget(new Tag(QStringLiteral("<b>x</b>"), AppColors::textSecondary()));
    for (const char* id : {"hetzner", "vultr", "linode", "flyio", "gcp", "azure", "cloudflare"})
        tagRow->addWidget(new ProviderLogo(QString::fromLatin1(id), AppColors::textTertiary(), 22));
    auto* glyph = new BusyGlyph(QStringLiteral("arrows-clockwise"), AppColors::cyan(), 18);
    glyph->setBusy(true);
    tagRow->addWidget(glyph);
    tagRow->addStretch(1);
    column->addWidget(tags);

    column->addWidget(new Banner(BannerKind::info, QStringLiteral("info"), t("cloudStorage.syncInProgress")));
    auto* amber = new Banner(BannerKind::amber, QStringLiteral("warning"), QStringLiteral("<b>x</b><img src=a>"));
    column->addWidget(amber);
    auto* cyan = new Banner(BannerKind::cyan, QStringLiteral("cloud"), t("cloudStorage.syncInProgress"));
    cyan->setBusy(true);
    column->addWidget(cyan);
    auto* red = new Banner(BannerKind::red, QStringLiteral("warning-circle"),
                           (t("account.signOut") + QLatin1Char(' ')).repeated(20));
    red->setMaxLines(1);
    column->addWidget(red);

    auto* name = new TextField(t("aiConfig.apiKeys"));
    name->setOptional(true, QStringLiteral("(optional)"));
    name->setPlaceholder(QStringLiteral("sk-ant-..."));
    name->setHint(t("cloudStorage.syncInProgress"));
    column->addWidget(name);
    auto* secret = new TextField(QStringLiteral("Secret Access Key"));
    secret->setSecret(true);
    secret->setRevealable(true);
    secret->setCopyable(true);
    secret->setMonospace(true);
    secret->setText(QStringLiteral("sk-not-a-real-key"));
    column->addWidget(secret);
    auto* notes = new TextField(QStringLiteral("Notes"));
    notes->setMultiLine(3);
    notes->setText(QStringLiteral("one\ntwo"));
    column->addWidget(notes);

    auto* dropdown = new Dropdown;
    dropdown->setItems({{QStringLiteral("us"), QStringLiteral("US East (N. Virginia)")},
                        {QStringLiteral("eu"), QStringLiteral("EU (Frankfurt)")}});
    column->addWidget(dropdown);

    auto* running = new ThinProgressBar;
    running->setRunning(true);
    column->addWidget(running);
    auto* half = new ThinProgressBar;
    half->setValue(0.6);
    column->addWidget(half);

    auto* cards = new QWidget;
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    auto* ai = new SummaryCard;
    ai->setGradient(AppColors::aiSummaryStart(), AppColors::aiSummaryEnd());
    ai->setBorderColor(AppColors::tint(AppColors::openai(), 0.4));
    ai->setIcon(QStringLiteral("brain"), AppColors::openai());
    ai->setValue(t("aiConfig.title"));
    ai->setLabel(QStringLiteral("GPT · gpt-5.4"));
    ai->setStatus(t("aiConfig.configured"), AppColors::openai());
    ai->setPressable(true);
    cardRow->addWidget(ai);
    auto* storage = new SummaryCard;
    storage->setGradient(AppColors::storageSummaryStart(), AppColors::storageSummaryEnd());
    storage->setBorderColor(AppColors::tint(AppColors::lightBlue(), 0.4));
    storage->setIcon(QStringLiteral("cloud"), AppColors::lightBlue());
    storage->setValue(QStringLiteral("2"));
    storage->setLabel(QStringLiteral("<b>x</b><img src=a>"));
    cardRow->addWidget(storage);
    column->addWidget(cards);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(Kit::filledButton(t("aiConfig.addKey")));
    buttonRow->addWidget(Kit::outlinedButton(t("aiConfig.setDefault")));
    auto* disabled = Kit::filledButton(t("aiConfig.setDefault"));
    disabled->setEnabled(false);
    buttonRow->addWidget(disabled);
    buttonRow->addWidget(Kit::iconButton(QStringLiteral("trash"), AppColors::danger(), QStringLiteral("Delete")));
    column->addWidget(buttons);
    return page;
}
