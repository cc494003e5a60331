/*
 * Builds what the two summary cards above the instance list show, the AI card and the storage
 * card, from their state alone. It also picks the instance that the storage screen opens for. Each
 * look starts from its card's fixed gradient and translated title and then takes one of two
 * branches: a configured one that uses the card's accent colours, or a fallback with neutral
 * colours and a status icon.
 */
#include "screens/claws/summary_card_looks.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"

namespace {

// Maps the active provider to an icon name; any value the switch does not return for gets the
// generic brain icon.
QString providerIcon(AIProvider provider) {
    switch (provider.value()) {
    case AIProvider::Value::claude:
        return QStringLiteral("sparkle");
    case AIProvider::Value::openai:
        return QStringLiteral("lightning");
    case AIProvider::Value::gemini:
        return QStringLiteral("google-logo");
    case AIProvider::Value::other:
        return QStringLiteral("robot");
    }
    return QStringLiteral("brain");
}

} // namespace

SummaryCardLook aiSummaryLook(const AIConfigState& state, const AppLocalizations& l10n) {
    SummaryCardLook look;
    look.gradientStart = AppColors::aiSummaryStart();
    look.gradientEnd = AppColors::aiSummaryEnd();
    look.title = l10n.translate(QStringLiteral("aiConfig.title"));
    const std::optional<AIProviderConfig> active = state.activeConfig();
    // The accent branch needs both an active config and one that reports itself configured. A
    // missing config and an unconfigured one both show the warning status.
    if (active && active->isConfigured()) {
        // The border uses a 0.4 tint of the provider's colour and the icon box a 0.15 tint, so the
        // box is fainter than the border.
        const QColor accent = QColor::fromRgba(state.activeProvider.accentColor());
        look.border = AppColors::tint(accent, 0.4);
        look.iconBox = AppColors::tint(accent, 0.15);
        look.iconColor = accent;
        look.icon = providerIcon(state.activeProvider);
        // The status reads as the provider's display name and the selected model, joined by a
        // middle dot.
        look.status = state.activeProvider.displayName() + QStringLiteral(" · ") + active->selectedModel;
        look.statusColor = accent;
        return look;
    }
    look.border = AppColors::neutralBorder();
    look.iconBox = AppColors::tint(AppColors::primary(), 0.15);
    look.iconColor = AppColors::primary();
    look.icon = QStringLiteral("brain");
    look.status = l10n.translate(QStringLiteral("aiConfig.notConfigured"));
    look.statusColor = AppColors::amberLight();
    look.statusIcon = QStringLiteral("warning");
    return look;
}

SummaryCardLook storageSummaryLook(const CloudStorageState& state, const AppLocalizations& l10n) {
    SummaryCardLook look;
    look.gradientStart = AppColors::storageSummaryStart();
    look.gradientEnd = AppColors::storageSummaryEnd();
    look.title = l10n.translate(QStringLiteral("cloudStorage.title"));
    const QColor blue = AppColors::lightBlue();
    look.iconBox = AppColors::tint(blue, 0.15);
    look.iconColor = blue;
    if (!state.remotes.isEmpty()) {
        look.border = AppColors::tint(blue, 0.4);
        look.icon = QStringLiteral("cloud-check");
        // The number comes from configuredCount(), not from the size of the remotes list. A count
        // of 2 shows as "2 " followed by the translated word.
        look.status = QString::number(state.configuredCount()) + QLatin1Char(' ') +
                      l10n.translate(QStringLiteral("cloudStorage.configured"));
        look.statusColor = blue;
        return look;
    }
    look.border = AppColors::neutralBorder();
    look.icon = QStringLiteral("cloud-arrow-up");
    look.status = l10n.translate(QStringLiteral("cloudStorage.notConfigured"));
    look.statusColor = AppColors::textSecondary();
    look.statusIcon = QStringLiteral("info");
    return look;
}

std::optional<Claw> storageTarget(const std::vector<Claw>* claws) {
    // A null pointer stands for a list that has not loaded, and yields no target, just like a list
    // with no running instance.
    if (!claws)
        return std::nullopt;
    for (const Claw& claw : *claws) {
        if (claw.status() == ClawStatus::running)
            return claw;
    }
    return std::nullopt;
}
