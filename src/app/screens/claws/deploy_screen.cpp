/*
 * Builds the deploy form and handles what happens around its choices. The constructor stacks the
 * sections in a centred scroll column, and each _build method creates its widgets and keeps
 * pointers to the ones _applyState later updates from the shared TestDeployState. Tiles and
 * dropdowns call the choice methods, which change that state and then redraw. Watches on sign-in
 * and cloud storage redraw those sections when the providers change elsewhere. The remaining
 * methods copy the error, push other screens onto the page stack and close this one.
 */
#include "screens/claws/deploy_screen.h"

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/banner.h"
#include "core/ui/dropdown.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_field.h"
#include "providers/auth_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "screens/claws/deploy_tile.h"
#include "screens/config/cloud_storage_screen.h"
#include "screens/config/config_screen.h"

namespace {

// The column's width limit, passed to Kit::centreInScroll together with the column's margins.
constexpr int maxContentWidth = 640;
constexpr int deployButtonHeight = 56;
// The frame of a chosen application or install method.
constexpr qreal chosenBorderWidth = 2.0;
// How long the snack bar confirming a copied error stays up.
constexpr int errorCopiedMs = 2000;
// Starting text of the name field; _initDefaultName appends a number when instances already exist.
const QString defaultName = QStringLiteral("My OpenClaw");

// A Kit label in the given style and colour, with the primary text colour as the default.
QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color = AppColors::textPrimary()) {
    QLabel* label = Kit::label(text, style);
    Kit::setTextColor(label, color);
    return label;
}

// A section heading: titleMedium text made bold.
QLabel* sectionTitle(const QString& text) {
    QLabel* title = plainLabel(text, TextStyle::titleMedium);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    title->setFont(font);
    return title;
}

// Runs an action when the watched widget is held down (or asked for its context menu).
class LongPress final : public QObject {
public:
    // Parented to the watched widget, so it lives and dies with that widget and needs no separate
    // owner. The hold time follows the platform's press-and-hold setting. Setting the default
    // context menu policy makes the widget receive ContextMenu events, which this filter turns
    // into the action.
    LongPress(QWidget* watched, std::function<void()> action)
        : QObject(watched)
        , m_action(std::move(action)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_action(); });
        watched->installEventFilter(this);
        watched->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    Q_DISABLE_COPY_MOVE(LongPress)

protected:
    // A left press starts the single-shot timer. A release, leaving the widget or hiding it stops
    // the timer, so the action runs only after an unbroken hold. A context menu request runs the
    // action at once and is consumed, so no menu follows. Other events pass on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_timer.start();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
        case QEvent::Hide:
            m_timer.stop();
            break;
        case QEvent::ContextMenu:
            m_action();
            return true;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
    QTimer m_timer;
};

// The deploy button: 56 high, primary colour, the primary colour at 30 % opacity while disabled,
// a cloud upload before the label (the label has its own rocket), an hourglass while a deployment runs.
class DeployButton final : public QPushButton {
public:
    // The button stretches across the column but keeps a fixed height.
    DeployButton() {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(deployButtonHeight);
        QFont font = AppTheme::textFont(TextStyle::titleMedium);
        font.setWeight(QFont::DemiBold);
        setFont(font);
    }
    Q_DISABLE_COPY_MOVE(DeployButton)

protected:
    // The fill darkens while pressed, turns 30% opaque when disabled and lightens slightly on
    // hover. A focused button also gets a 1.5 px outline, inset by one pixel.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = isDown() ? AppColors::primaryDark() : AppColors::primary();
        if (!isEnabled())
            fill.setAlphaF(0.3);
        else if (underMouse() && !isDown())
            fill = fill.lighter(106);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        if (hasFocus()) {
            painter.setPen(QPen(AppColors::textPrimary(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
        }

        const int glyph = 20;
        // _applyState disables the button exactly while a deployment runs, so a disabled button is
        // drawn as busy, with the hourglass.
        const bool busy = !isEnabled();
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        // The icon, a 10 px gap and the text are centred as one group. Example: on a 400 px button
        // with 100 px of text, the group is 130 wide and starts at 135. Left to right, the icon
        // sits at 135 and the text at 165; right to left, the text sits at 135 and the icon at
        // 245.
        const int width = textWidth + glyph + 10;
        const int start = (this->width() - width) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon leads in the reading direction.
        const int iconX = rtl ? start + textWidth + 10 : start;
        const int textX = rtl ? start : start + glyph + 10;
        painter.drawPixmap(QRect(iconX, (height() - glyph) / 2, glyph, glyph),
                           Icons::pixmap(busy ? QStringLiteral("hourglass") : QStringLiteral("cloud-arrow-up"),
                                         IconStyle::bold, AppColors::textPrimary(), glyph));
        painter.setPen(AppColors::textPrimary());
        painter.setFont(font());
        // The English label reads left to right on a right-to-left page too ("Deploying...").
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// Sections are added top to bottom in the order the form reads. Every _build method must run
// before _applyState, which uses the widgets they store. _buildNameInput must also come before
// _initDefaultName, which writes into its line edit.
TestDeployScreen::TestDeployScreen(RootScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_state(std::make_shared<TestDeployState>()) {
    setObjectName(QStringLiteral("testDeployScreen"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(QStringLiteral("Deploy OpenClaw"), true);
    connect(m_appBar, &AppBar::backRequested, this, &TestDeployScreen::_close);
    layout->addWidget(m_appBar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("deployScroll"));
    auto* column = new QWidget;
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(24);
    Kit::centreInScroll(scroll, column, maxContentWidth, QMargins(16, 8, 16, 32));
    layout->addWidget(scroll, 1);

    sections->addWidget(_buildLoginRequiredBanner());
    sections->addWidget(_buildAppTypeSelection());
    sections->addWidget(_buildDeploymentMethodSelection());
    sections->addWidget(_buildNameInput());
    sections->addWidget(_buildProviderSelection());
    sections->addWidget(_buildPlanSelection());
    sections->addWidget(_buildRegionSelection());
    sections->addWidget(_buildCloudStorageSelection());
    sections->addWidget(_buildErrorMessage());
    sections->addWidget(_buildDeployingStatus());
    sections->addWidget(_buildDeployButton());
    sections->addStretch(1);

    // The watches redraw sign-in and storage whenever those providers change while the screen
    // exists; the calls below draw the starting state once.
    m_scope.watch(isAuthenticatedProvider, this, [this](bool) { _applySignIn(); });
    m_scope.watch(cloudStorageProvider, this, [this](const CloudStorageState&) { _applyStorage(); });
    _initDefaultName();
    _applyState();
    _applySignIn();
}

TestDeployScreen::~TestDeployScreen() = default;

void TestDeployScreen::_initDefaultName() {
    // Example: with three instances loaded, the name becomes "My OpenClaw 4". With none, or while
    // the list has no value, the field keeps the plain default.
    const auto& claws = m_scope.read(clawNotifierProvider).state();
    if (const std::vector<Claw>* list = claws.value(); list && !list->empty())
        m_nameController->setText(defaultName + u' ' + QString::number(list->size() + 1));
}

QWidget* TestDeployScreen::_buildLoginRequiredBanner() {
    // Its visibility is set by _applySignIn.
    auto* banner = new Banner(BannerKind::info, QStringLiteral("info"),
                              QStringLiteral("Not signed in - Will auto sign in when deploying"));
    banner->setObjectName(QStringLiteral("loginRequiredBanner"));
    banner->textLabel()->setObjectName(QStringLiteral("loginRequiredText"));
    m_loginBanner = banner;
    return banner;
}

QWidget* TestDeployScreen::_buildAppTypeSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("appTypeSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("App")));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (const AppType& type : DeployTables::appTypes()) {
        auto* tile = new SelectableTile(SelectableTile::Layout::iconOverLabel);
        // Several types may be chosen together: check boxes, not radio buttons.
        Kit::setAccessibleRole(tile, QAccessible::CheckBox);
        tile->setObjectName(QStringLiteral("appType_") + type.id);
        tile->setIcon(type.icon);
        tile->setTitle(type.name);
        // Disabled types stay visible but cannot be tapped, and show "Coming Soon" in place of
        // their description.
        tile->setSubtitle(type.enabled ? type.desc : QStringLiteral("Coming Soon"));
        tile->setShowCheck(true);
        tile->setSelectedBorderWidth(chosenBorderWidth);
        tile->setEnabled(type.enabled);
        const QString id = type.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { _tapAppType(id); });
        row->addWidget(tile, 1);
        // Kept by id so _applyState can tick each tile from the chosen list.
        m_appTiles.insert(type.id, tile);
    }
    layout->addLayout(row);
    return section;
}

QWidget* TestDeployScreen::_buildDeploymentMethodSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("methodSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("Deployment Method")));
    for (const DeploymentMethod& method : DeployTables::deploymentMethods()) {
        // No subtitle or enabled state is set here: both depend on the provider and come from
        // _applyState.
        auto* tile = new SelectableTile(SelectableTile::Layout::iconAndTwoLines);
        tile->setObjectName(QStringLiteral("method_") + method.id);
        tile->setEmoji(method.icon);
        tile->setTitle(method.name);
        tile->setShowCheck(true);
        tile->setSelectedBorderWidth(chosenBorderWidth);
        const QString id = method.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { _tapMethod(id); });
        layout->addWidget(tile);
        m_methodTiles.insert(method.id, tile);
    }
    return section;
}

QWidget* TestDeployScreen::_buildNameInput() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("nameSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("Instance Name")));
    auto* field = new TextField;
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholder(QStringLiteral("Enter a name for your OpenClaw"));
    field->setText(defaultName);
    // The line edit is kept so the name can be read later and so _initDefaultName can replace it.
    m_nameController = field->lineEdit();
    m_nameController->setAccessibleName(QStringLiteral("Instance Name"));
    layout->addWidget(field);
    return section;
}

QWidget* TestDeployScreen::_buildProviderSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("providerSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("Cloud Provider")));
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    // Only enabled providers get a tile, and each provider's colour is read as an ARGB value.
    for (const DeployProvider& provider : DeployTables::enabledProviders()) {
        auto* tile = new SelectableTile(SelectableTile::Layout::iconAndTwoLines);
        tile->setObjectName(QStringLiteral("provider_") + provider.id);
        tile->setLogo(provider.id);
        tile->setIconColor(QColor::fromRgba(provider.color));
        tile->setTitle(provider.name);
        tile->setSubtitle(provider.desc);
        tile->setShowCheck(true);
        const QString id = provider.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { _tapProvider(id); });
        list->addWidget(tile);
        m_providerTiles.insert(provider.id, tile);
    }
    layout->addLayout(list);
    return section;
}

QWidget* TestDeployScreen::_buildPlanSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("planSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("Server Plan")));
    // Left empty here; _applyPlans fills it for the current provider and refills it when the
    // provider changes.
    m_planList = new QVBoxLayout;
    m_planList->setSpacing(8);
    layout->addLayout(m_planList);
    return section;
}

QWidget* TestDeployScreen::_buildRegionSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("regionSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("Region")));
    m_regionDropdown = new Dropdown;
    m_regionDropdown->setObjectName(QStringLiteral("regionDropdown"));
    m_regionDropdown->setAccessibleName(QStringLiteral("Region"));
    // A pick goes to _chooseRegion, which ignores an empty id.
    connect(m_regionDropdown, &Dropdown::idChosen, this, &TestDeployScreen::_chooseRegion);
    layout->addWidget(m_regionDropdown);
    return section;
}

QWidget* TestDeployScreen::_buildCloudStorageSelection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("storageSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionTitle(QStringLiteral("Chat & Media Storage")));
    header->addWidget(plainLabel(QStringLiteral("(Optional)"), TextStyle::bodySmall, AppColors::textSecondary()));
    header->addStretch(1);
    layout->addLayout(header);
    QLabel* line = plainLabel(QStringLiteral("Mount cloud storage for persistent chat history that survives reboots."),
                              TextStyle::bodySmall, AppColors::textSecondary());
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addSpacing(4);

    // Rows come from _applyStorage, whose first row has an empty id and the same wording as this
    // placeholder.
    m_storageDropdown = new Dropdown;
    m_storageDropdown->setObjectName(QStringLiteral("storageDropdown"));
    m_storageDropdown->setAccessibleName(QStringLiteral("Chat & Media Storage"));
    m_storageDropdown->setPlaceholderText(QStringLiteral("No persistent storage"));
    connect(m_storageDropdown, &Dropdown::idChosen, this, &TestDeployScreen::_chooseStorage);
    layout->addWidget(m_storageDropdown);

    // _applyStorage shows this only while a remote is chosen.
    m_rcloneNote = plainLabel(QStringLiteral("Cloud storage will be mounted at deploy time via rclone."),
                              TextStyle::bodySmall, AppColors::success());
    m_rcloneNote->setObjectName(QStringLiteral("rcloneNote"));
    m_rcloneNote->setWordWrap(true);
    layout->addWidget(m_rcloneNote);

    // Shown instead of the dropdown when no enabled remote exists. It opens the cloud storage
    // screen, and the storage watch refreshes this section when remotes change there.
    auto* configure = new TestDeployTile(TestDeployTile::Layout::row, TestDeployTile::Kind::action);
    configure->setObjectName(QStringLiteral("configureStorageRow"));
    configure->setLeading(Icons::pixmap(QStringLiteral("hard-drives"), IconStyle::regular, AppColors::primary(), 20));
    configure->setTitle(QStringLiteral("Configure cloud storage first"));
    configure->setTitleColor(AppColors::primary());
    configure->setTrailing(QString());
    configure->setChevron(true);
    m_configureStorageRow = configure;
    connect(m_configureStorageRow, &QAbstractButton::clicked, this, &TestDeployScreen::_openCloudStorageScreen);
    layout->addWidget(m_configureStorageRow);
    return section;
}

QWidget* TestDeployScreen::_buildErrorMessage() {
    // m_errorBox and m_errorBanner both point at this one banner: _applyState sets its text
    // through one and its visibility through the other.
    auto* box = new Banner(BannerKind::red, QStringLiteral("warning-circle"), QString());
    box->setObjectName(QStringLiteral("errorBox"));
    m_errorText = box->textLabel();
    m_errorText->setObjectName(QStringLiteral("errorText"));
    QLabel* hint = plainLabel(QStringLiteral("Long press to copy"), TextStyle::bodySmall, AppColors::danger());
    hint->setObjectName(QStringLiteral("errorCopyHint"));
    box->addWidget(hint);
    // Holding or right-clicking the banner copies the current error; the banner owns the
    // LongPress.
    new LongPress(box, [this] { _copyErrorMessage(); });
    m_errorBox = box;
    m_errorBanner = box;
    return box;
}

QWidget* TestDeployScreen::_buildDeployingStatus() {
    // _applyState shows this only while a deployment runs. The status label under its title
    // appears once there is status text.
    auto* box = new Banner(BannerKind::red, QStringLiteral("rocket-launch"), QStringLiteral("Deploying..."));
    box->setObjectName(QStringLiteral("statusBox"));
    box->setBusy(true);
    box->textLabel()->setObjectName(QStringLiteral("statusTitle"));
    m_statusText = plainLabel(QString(), TextStyle::bodySmall, AppColors::textSecondary());
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setWordWrap(true);
    box->addWidget(m_statusText);
    m_statusBox = box;
    return box;
}

QWidget* TestDeployScreen::_buildDeployButton() {
    m_deployButton = new DeployButton;
    m_deployButton->setText(QStringLiteral("🚀 Deploy"));
    m_deployButton->setObjectName(QStringLiteral("deployButton"));
    // _handleDeploy runs on click. The button is disabled while a deployment runs, and a disabled
    // button emits no clicks.
    connect(m_deployButton, &QPushButton::clicked, this, &TestDeployScreen::_handleDeploy);
    return m_deployButton;
}

void TestDeployScreen::_copyErrorMessage() {
    // With no error there is nothing to copy, and no snack bar appears.
    if (!m_state->errorMessage)
        return;
    QGuiApplication::clipboard()->setText(*m_state->errorMessage);
    SnackBarOptions copied;
    copied.text = QStringLiteral("Error message copied");
    copied.durationMs = errorCopiedMs;
    SnackBar::show(window(), copied);
}

void TestDeployScreen::_openConfigScreen() {
    // Without a page stack above this screen, nothing is pushed.
    if (PageStack* stack = PageStack::of(this)) {
        ConfigScreen::Options options;
        options.showBack = true;
        stack->push(new ConfigScreen(m_scope, std::move(options)));
    }
}

void TestDeployScreen::_openCloudStorageScreen() {
    if (PageStack* stack = PageStack::of(this))
        stack->push(new CloudStorageScreen(m_scope));
}

void TestDeployScreen::_close() {
    // Pops only when this screen is on top, so a late back request cannot pop a page opened above
    // it.
    if (PageStack* stack = PageStack::of(this); stack && stack->top() == this)
        stack->pop();
}

bool TestDeployScreen::_isMounted() const {
    // True while the screen is anywhere on its page stack, not only on top. The const_cast lets
    // this const method pass itself to PageStack::of and indexOf.
    const PageStack* stack = PageStack::of(const_cast<TestDeployScreen*>(this));
    return stack && stack->indexOf(const_cast<TestDeployScreen*>(this)) >= 0;
}
