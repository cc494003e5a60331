/*
 * A card offering three token actions: sync to cloud, load from cloud and delete all, each button
 * just forwarding its click as a signal. apply takes the busy flags, changes texts and resets
 * icons only when a flag flips, and enables the buttons from both flags. While a button is busy
 * its icon becomes the arrows glyph, which setSyncAngle or setLoadAngle redraws at a given angle
 * each time the caller calls it.
 */
#include "screens/config/cloud_sync_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"

namespace {

// Icon edge in logical pixels, used both to draw the glyphs and to size the buttons' icons.
constexpr int kGlyph = 18;

// The glyph turned about its centre.
QIcon turned(const QString& name, const QColor& color, qreal degrees) {
    // Rendered at twice the device pixel ratio so the glyph stays sharp on high-density screens.
    const qreal ratio = 2.0;
    const QPixmap glyph = Icons::pixmap(name, IconStyle::bold, color, kGlyph, ratio);
    // An unturned glyph is used as it is, with no extra canvas.
    if (degrees == 0)
        return QIcon(glyph);
    // The canvas takes the glyph's physical size and the same ratio, so its logical size is kGlyph
    // too.
    QPixmap canvas(glyph.size());
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre, rotating, then drawing offset by half the size turns the
    // glyph about its own centre rather than its corner.
    painter.translate(kGlyph / 2.0, kGlyph / 2.0);
    painter.rotate(degrees);
    painter.drawPixmap(QPointF(-kGlyph / 2.0, -kGlyph / 2.0), glyph);
    return QIcon(canvas);
}

QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color = QColor()) {
    QLabel* label = Kit::label(text, style);
    label->setWordWrap(true);
    // An invalid (default) colour keeps the label's own text colour.
    if (color.isValid())
        Kit::setTextColor(label, color);
    return label;
}

} // namespace

CloudSyncCard::CloudSyncCard(QWidget* parent)
    : QWidget(parent)
    , m_sync(Kit::filledButton(QStringLiteral("Sync to Cloud")))
    , m_load(Kit::outlinedButton(QStringLiteral("Load from Cloud")))
    , m_deleteAll(Kit::outlinedButton(QStringLiteral("Delete All Cloud Tokens"))) {
    setObjectName(QStringLiteral("cloudSyncCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Panel;
    frame->setFill(AppColors::surface());
    frame->setBorder(AppColors::border());
    frame->setRadius(AppTheme::cardRadius);
    outer->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* cloud = new QLabel;
    cloud->setPixmap(Icons::pixmap(QStringLiteral("cloud"), IconStyle::fill, AppColors::primary(), 24));
    heading->addWidget(cloud);
    QLabel* title = styledLabel(QStringLiteral("Cloud Sync"), TextStyle::titleMedium);
    QFont f = title->font();
    // Only the title is demi-bold; the description keeps the style's weight.
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    column->addWidget(styledLabel(QStringLiteral("Sync your provider tokens to the cloud so they can be used during "
                                                 "deployment. Tokens stored in the cloud are only accessible by your "
                                                 "account."),
                                  TextStyle::bodySmall, AppColors::textSecondary()));

    m_sync->setObjectName(QStringLiteral("syncToCloudButton"));
    m_load->setObjectName(QStringLiteral("loadFromCloudButton"));
    m_deleteAll->setObjectName(QStringLiteral("deleteAllCloudTokensButton"));
    // All three icons start unturned; the two busy flags start false.
    Kit::setButtonIcon(m_sync, turned(QStringLiteral("cloud-arrow-up"), AppColors::textPrimary(), 0), kGlyph);
    Kit::setButtonIcon(m_load, turned(QStringLiteral("cloud-arrow-down"), AppColors::primary(), 0), kGlyph);
    Kit::setButtonIcon(m_deleteAll, turned(QStringLiteral("trash"), AppColors::primary(), 0), kGlyph);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(m_sync, 1);
    pair->addWidget(m_load, 1);
    column->addLayout(pair);
    column->addWidget(Kit::divider());
    column->addWidget(m_deleteAll);

    connect(m_sync, &QPushButton::clicked, this, &CloudSyncCard::syncRequested);
    connect(m_load, &QPushButton::clicked, this, &CloudSyncCard::loadRequested);
    connect(m_deleteAll, &QPushButton::clicked, this, &CloudSyncCard::deleteAllRequested);
}

// Texts and icons are touched only when a flag flips, so repeated calls with the same flags do not
// snap a turning icon back to zero.
void CloudSyncCard::apply(bool isSyncing, bool isLoading) {
    const bool syncChanged = isSyncing != m_isSyncing;
    const bool loadChanged = isLoading != m_isLoading;
    m_isSyncing = isSyncing;
    m_isLoading = isLoading;
    if (syncChanged) {
        m_sync->setText(isSyncing ? QStringLiteral("Syncing...") : QStringLiteral("Sync to Cloud"));
        m_sync->setAccessibleName(m_sync->text());
        // Called after m_isSyncing is updated, so the icon is chosen from the new state: arrows
        // when syncing starts, the cloud glyph when it ends.
        setSyncAngle(0);
    }
    if (loadChanged) {
        m_load->setText(isLoading ? QStringLiteral("Loading...") : QStringLiteral("Load from Cloud"));
        m_load->setAccessibleName(m_load->text());
        setLoadAngle(0);
    }
    // Sync stays enabled during a load, while load and delete-all are disabled by either
    // operation.
    m_sync->setEnabled(!isSyncing);
    m_load->setEnabled(!isSyncing && !isLoading);
    m_deleteAll->setEnabled(!isSyncing && !isLoading);
}

void CloudSyncCard::setSyncAngle(qreal degrees) {
    // When not syncing, the angle is ignored and the plain cloud glyph is set.
    Kit::setButtonIcon(m_sync,
                       m_isSyncing ? turned(QStringLiteral("arrows-clockwise"), AppColors::textPrimary(), degrees)
                                   : turned(QStringLiteral("cloud-arrow-up"), AppColors::textPrimary(), 0),
                       kGlyph);
}

void CloudSyncCard::setLoadAngle(qreal degrees) {
    // Same as the sync button, using the primary colour and the download glyph when idle.
    Kit::setButtonIcon(m_load,
                       m_isLoading ? turned(QStringLiteral("arrows-clockwise"), AppColors::primary(), degrees)
                                   : turned(QStringLiteral("cloud-arrow-down"), AppColors::primary(), 0),
                       kGlyph);
}
