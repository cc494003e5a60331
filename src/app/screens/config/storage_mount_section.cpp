/*
 * Shows the mount section and reports the user's choices as signals: the drop-down's idChosen
 * becomes remoteChosen, and the two buttons become mountRequested and unmountRequested. The
 * constructor builds every widget with empty texts. apply fills them from each new state and is
 * the only update path. It restyles only when the mounted flag flips and rebuilds the drop-down
 * items only when the remotes list changes. It also decides whether the chooser, the mount button
 * or the unmount button shows. The static helpers give the same mount decisions from a state
 * alone.
 */
#include "screens/config/storage_mount_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/busy_button.h"
#include "core/ui/dropdown.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "core/ui/section_header.h"

namespace {

constexpr int dotSize = 10;

// Drawn at twice the size, 20×20 pixels, with a device pixel ratio of 2. It shows as a 10×10
// logical dot that stays sharp on dense screens.
QPixmap dot(const QColor& color) {
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(dotSize, dotSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    return pixmap;
}

} // namespace

StorageMountSection::StorageMountSection(QWidget* parent)
    : QWidget(parent)
    , m_header(new SectionHeader(QString()))
    , m_headerIcon(new QLabel)
    , m_box(new Panel)
    , m_dot(new QLabel)
    , m_status(Kit::label(QString(), TextStyle::bodyMedium))
    , m_remoteName(new ElidedLabel(QString(), TextStyle::bodySmall))
    , m_selectLabel(Kit::label(QString(), TextStyle::bodySmall))
    , m_dropdown(new Dropdown)
    , m_mount(
          new BusyButton(QStringLiteral("hard-drives"), QString(), AppColors::textPrimary(), BusyButton::Look::filled))
    , m_unmount(new BusyButton(QStringLiteral("plugs"), QString(), AppColors::danger(), BusyButton::Look::outlined))
    , m_error(Kit::label(QString(), TextStyle::bodySmall))
    , m_info(Kit::label(QString(), TextStyle::bodySmall)) {
    setObjectName(QStringLiteral("mountSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    m_headerIcon->setPixmap(Icons::pixmap(QStringLiteral("hard-drives"), IconStyle::fill, AppColors::amber(), 22));
    m_headerIcon->setFixedSize(22, 22);
    heading->addWidget(m_headerIcon, 0, Qt::AlignTop);
    m_header->setObjectName(QStringLiteral("mountHeader"));
    heading->addWidget(m_header, 1);
    column->addLayout(heading);

    m_box->setObjectName(QStringLiteral("mountBox"));
    m_box->setFill(AppColors::surface());
    m_box->setRadius(12);
    auto* box = new QVBoxLayout(m_box);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(12);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_dot->setFixedSize(dotSize, dotSize);
    statusRow->addWidget(m_dot);
    m_status->setObjectName(QStringLiteral("mountStatus"));
    QFont statusFont = m_status->font();
    statusFont.setWeight(QFont::DemiBold);
    m_status->setFont(statusFont);
    statusRow->addWidget(m_status);
    m_remoteName->setObjectName(QStringLiteral("mountedRemoteName"));
    Kit::setTextColor(m_remoteName, AppColors::textSecondary());
    statusRow->addWidget(m_remoteName, 1);
    box->addLayout(statusRow);

    m_selectLabel->setObjectName(QStringLiteral("mountRemoteLabel"));
    Kit::setTextColor(m_selectLabel, AppColors::textSecondary());
    box->addWidget(m_selectLabel);
    m_dropdown->setObjectName(QStringLiteral("mountRemoteDropdown"));
    box->addWidget(m_dropdown);

    m_mount->setObjectName(QStringLiteral("mountButton"));
    m_mount->setFullWidth(true);
    m_mount->setFrameColor(AppColors::darkAmber());
    m_mount->setStrong(true);
    box->addWidget(m_mount);
    m_unmount->setObjectName(QStringLiteral("unmountButton"));
    m_unmount->setFullWidth(true);
    m_unmount->setFrameColor(AppColors::tint(AppColors::danger(), 0.5));
    m_unmount->setStrong(true);
    box->addWidget(m_unmount);

    m_error->setObjectName(QStringLiteral("mountError"));
    m_error->setWordWrap(true);
    Kit::setTextColor(m_error, AppColors::danger());
    box->addWidget(m_error);

    auto* infoRow = new QHBoxLayout;
    infoRow->setSpacing(8);
    auto* infoIcon = new QLabel;
    infoIcon->setPixmap(Icons::pixmap(QStringLiteral("info"), IconStyle::regular, AppColors::textSecondary(), 16));
    infoIcon->setFixedSize(16, 16);
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_info->setObjectName(QStringLiteral("mountInfo"));
    m_info->setWordWrap(true);
    Kit::setTextColor(m_info, AppColors::textSecondary());
    infoRow->addWidget(m_info, 1);
    box->addLayout(infoRow);
    column->addWidget(m_box);

    connect(m_dropdown, &Dropdown::idChosen, this, &StorageMountSection::remoteChosen);
    connect(m_mount, &QAbstractButton::clicked, this, &StorageMountSection::mountRequested);
    connect(m_unmount, &QAbstractButton::clicked, this, &StorageMountSection::unmountRequested);
}

// Walks the remotes in list order and skips the ones not configured. The remembered id wins as
// soon as it is met. For example, with [A not configured, B, C], remembered C gives C, remembered
// A gives B, and nothing remembered gives B. It returns nullopt when no remote is configured.
std::optional<QString> StorageMountSection::remoteToMount(const CloudStorageState& state,
                                                          const std::optional<QString>& remembered) {
    std::optional<QString> first;
    for (const CloudStorageRemote& remote : state.remotes) {
        if (!remote.isConfigured())
            continue;
        if (remembered && remote.id == *remembered)
            return remote.id;
        if (!first)
            first = remote.id;
    }
    return first;
}

// Only the instance is compared. The mounted remote id only has to be present.
bool StorageMountSection::isMountedHere(const CloudStorageState& state, const QString& clawId) {
    return state.mountedRemoteId && state.mountedClawId && *state.mountedClawId == clawId;
}

// m_items holds the configured remotes in state order, so this gives the same answer as
// remoteToMount for the state apply last read.
std::optional<QString> StorageMountSection::_remoteToMount(const std::optional<QString>& remembered) const {
    if (m_items.isEmpty())
        return std::nullopt;
    if (remembered) {
        for (const Dropdown::Item& item : m_items) {
            if (item.first == *remembered)
                return item.first;
        }
    }
    return m_items.first().first;
}

void StorageMountSection::apply(const CloudStorageState& state, const QString& clawId,
                                const std::optional<QString>& remembered, const MountSectionTexts& texts) {
    m_header->setTitle(texts.title);
    m_header->setSubtitle(texts.description);
    Kit::setText(m_info, texts.info);
    Kit::setText(m_selectLabel, texts.selectRemote);

    const bool mounted = isMountedHere(state, clawId);
    // m_shownMounted starts empty, so the first apply always sets the border, dot and status
    // colour.
    if (m_shownMounted != mounted) {
        m_shownMounted = mounted;
        m_box->setBorder(mounted ? AppColors::tint(AppColors::success(), 0.5) : AppColors::neutralBorder());
        m_dot->setPixmap(dot(mounted ? AppColors::success() : AppColors::textSecondary()));
        Kit::setTextColor(m_status, mounted ? AppColors::success() : AppColors::textSecondary());
    }
    // Texts are set on every call because they may change, for example with the language.
    Kit::setText(m_status, mounted ? texts.mounted : texts.notMounted);

    // A change elsewhere in the state (the active remote, a sync) leaves the remotes shared and
    // costs no pass over them; the drop-down keeps its items, choice and focus.
    if (m_shownRemotes != state.remotes) {
        m_shownRemotes = state.remotes;
        m_items.clear();
        for (const CloudStorageRemote& remote : state.remotes) {
            // Each item's label is the kind's emoji, a space and the remote's name.
            if (remote.isConfigured())
                m_items.append({remote.id, remote.type.emoji() + u' ' + remote.name});
        }
        m_dropdown->setItems(m_items);
    }
    QString mountedName;
    if (mounted) {
        // The name is shown only when the mounted remote is found and configured. Otherwise the
        // label stays visible while mounted, but empty.
        const auto found = std::find_if(state.remotes.cbegin(), state.remotes.cend(), [&](const CloudStorageRemote& r) {
            return r.id == *state.mountedRemoteId && r.isConfigured();
        });
        if (found != state.remotes.cend())
            mountedName = found->name;
    }
    m_remoteName->setFullText(mountedName);
    m_remoteName->setVisible(mounted);

    // The chooser shows only when nothing is mounted and more than one remote is configured. That
    // also means _remoteToMount always has an item to return here.
    const bool choose = !mounted && m_items.size() > 1;
    m_selectLabel->setVisible(choose);
    m_dropdown->setVisible(choose);
    if (choose) {
        m_dropdown->setCurrentId(_remoteToMount(remembered).value_or(QString()));
        // Set only when it differs, so repeated applies don't reset it.
        if (m_dropdown->accessibleName() != texts.selectRemote)
            m_dropdown->setAccessibleName(texts.selectRemote);
    }

    m_mount->setVisible(!mounted);
    m_unmount->setVisible(mounted);
    // While a mount or unmount runs, the visible button is busy and disabled and shows the
    // in-progress label. The unmount text also drops from danger to secondary colour.
    if (mounted) {
        m_unmount->setBusy(state.isMounting);
        m_unmount->setLabel(state.isMounting ? texts.unmounting : texts.unmount);
        m_unmount->setTextColor(state.isMounting ? AppColors::textSecondary() : AppColors::danger());
        m_unmount->setEnabled(!state.isMounting);
    } else {
        m_mount->setBusy(state.isMounting);
        m_mount->setLabel(state.isMounting ? texts.mounting : texts.mountNow);
        m_mount->setEnabled(!state.isMounting);
    }

    // A missing or empty error hides the label.
    const QString error = state.mountError.value_or(QString());
    Kit::setText(m_error, error);
    m_error->setVisible(!error.isEmpty());
}
