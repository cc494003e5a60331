/*
 * Builds a sheet for choosing which model a claw uses: a row that keeps the global setting, then
 * each provider's models. ModelPickerState holds every choice and decides the outcome. A model row
 * either yields a finished choice at once, emitted as selected, or opens a key view in which the
 * user marks one of the provider's keys and confirms. The two views share one vertical layout and
 * only one of them shows. The key view is built afresh each time it opens and dropped with
 * deleteLater when the user goes back or picks again. After each swap, _fitSheet makes the window
 * measure the sheet again.
 */
#include "widgets/model_picker_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/accessibility.h"
#include "core/ui/kit.h"
#include "core/ui/overlay.h"
#include "widgets/claw_card_parts.h"

using namespace ClawCardParts;

namespace {

// The provider gives its accent as an ARGB value; fromRgba keeps its alpha.
QColor accentOf(AIProvider provider) {
    return QColor::fromRgba(provider.accentColor());
}

// A small pill label: text in the colour, on that colour tinted at 0.15, with a little horizontal
// padding.
QLabel* smallTag(const QString& text, const QColor& color) {
    QLabel* tag = label(text, 10, QFont::DemiBold, color);
    tag->setContentsMargins(6, 1, 6, 1);
    tag->setAutoFillBackground(true);
    setTagColors(tag, color, AppColors::tint(color, 0.15));
    return tag;
}

// A tappable row: highlighted rows in the colour at 0.1 with a border at 0.4, others dark panels.
void styleRow(BoxButton* row, bool marked, const QColor& color) {
    if (marked)
        row->setColors(AppColors::tint(color, 0.1), AppColors::tint(color, 0.4));
    else
        row->setColors(AppColors::background(), AppColors::border());
}

// Setup shared by every tappable row: the choice role from Kit, an object name to find the row by,
// and a fixed height with an expanding width.
BoxButton* rowButton(const QString& objectName) {
    auto* row = new BoxButton;
    Kit::setChoiceRole(row);
    row->setObjectName(objectName);
    row->setRadius(10);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return row;
}

} // namespace

// Only the model view is built at first; the key view appears when a model needs a key.
ModelPickerSheet::ModelPickerSheet(ModelPickerState state, QString clawName, AppLocalizations l10n, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_clawName(std::move(clawName))
    , m_l10n(std::move(l10n))
    , m_views(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("modelPickerSheet"));
    m_views->setContentsMargins(16, 0, 16, 12);
    m_modelView = _buildModelSelectionView();
    m_views->addWidget(m_modelView);
}

// The height follows whichever view shows, plus the 12 pixels of bottom margin.
QSize ModelPickerSheet::sizeHint() const {
    QSize natural = QWidget::sizeHint();
    QWidget* shown = m_keyView ? m_keyView : m_modelView;
    natural.setHeight(shown->sizeHint().height() + 12);
    // At most 65 % of the window's height; the sheet scrolls the rest.
    if (QWidget* window = windowOf(const_cast<ModelPickerSheet*>(this)); window && window != this)
        natural.setHeight(qMin(natural.height(), int(window->height() * 0.65)));
    return natural;
}

QWidget* ModelPickerSheet::_buildModelSelectionView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("modelView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(glyph(QStringLiteral("brain"), AppColors::primary(), 22));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(text("aiConfig.selectModel"), 16, QFont::DemiBold, AppColors::textPrimary()));
    QLabel* name = label(m_clawName, 12, QFont::Normal, AppColors::textSecondary());
    name->setObjectName(QStringLiteral("pickerClawName"));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    layout->addWidget(_buildGlobalRow());

    auto* divider = new QHBoxLayout;
    divider->setSpacing(8);
    divider->addWidget(Kit::divider(), 1);
    divider->addWidget(label(text("aiConfig.orChoose"), 11, QFont::Normal, AppColors::textSecondary()));
    divider->addWidget(Kit::divider(), 1);
    layout->addLayout(divider);

    // One header per provider, then one row per model the provider offers.
    for (AIProvider provider : m_state.providers()) {
        const QColor accent = accentOf(provider);
        auto* providerHeader = new QHBoxLayout;
        providerHeader->setSpacing(8);
        QLabel* title =
            label(provider.displayName() + QStringLiteral(" · ") + provider.subtitle(), 13, QFont::DemiBold, accent);
        title->setObjectName(QStringLiteral("providerHeader_") + provider.id());
        providerHeader->addWidget(title);
        // The key count tag appears only when the provider has more than one key.
        if (const int keys = m_state.keyCount(provider); keys > 1) {
            QLabel* count = smallTag(QString::number(keys) + QStringLiteral(" keys"), accent);
            count->setObjectName(QStringLiteral("keyCount_") + provider.id());
            providerHeader->addWidget(count);
        }
        providerHeader->addStretch(1);
        layout->addLayout(providerHeader);
        for (const AIModelOption& option : ModelsByProvider::of(provider))
            layout->addWidget(_buildModelRow(provider, option));
    }
    layout->addStretch(1);
    return view;
}

QWidget* ModelPickerSheet::_buildGlobalRow() {
    BoxButton* row = rowButton(QStringLiteral("useGlobalRow"));
    const bool global = m_state.usesGlobal();
    const QColor color = global ? AppColors::primary() : AppColors::textSecondary();
    // The global row is highlighted in the primary colour only while the state uses the global
    // setting, and only then does it get a check mark.
    styleRow(row, global, AppColors::primary());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(glyph(QStringLiteral("globe"), color, 18));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = text("aiConfig.useGlobal");
    texts->addWidget(label(title, 14, QFont::Medium, global ? AppColors::primary() : AppColors::textPrimary()));
    QLabel* subtitle = label(m_state.globalSubtitle(), 12, QFont::Normal, AppColors::textSecondary());
    subtitle->setObjectName(QStringLiteral("globalSubtitle"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    if (global) {
        QLabel* check = glyph(QStringLiteral("check-circle"), AppColors::primary(), 18, true);
        check->setObjectName(QStringLiteral("checkMark"));
        layout->addWidget(check);
    }
    row->setAccessibleName(title);
    Kit::setChosen(row, global);
    connect(row, &QAbstractButton::clicked, this, &ModelPickerSheet::useGlobal);
    return row;
}

BoxButton* ModelPickerSheet::_buildModelRow(AIProvider provider, const AIModelOption& option) {
    // The object name joins provider and model ids, so each row can be found by both.
    BoxButton* row = rowButton(QStringLiteral("modelRow_%1_%2").arg(provider.id(), option.id));
    const QColor accent = accentOf(provider);
    const bool selected = m_state.isSelected(provider, option.id);
    styleRow(row, selected, accent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(option.displayName, 14, QFont::Medium, selected ? accent : AppColors::textPrimary()));
    QLabel* description = label(option.description, 12, QFont::Normal, AppColors::textSecondary());
    description->setWordWrap(true);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    if (selected) {
        QLabel* check = glyph(QStringLiteral("check-circle"), accent, 18, true);
        check->setObjectName(QStringLiteral("checkMark"));
        layout->addWidget(check);
    }
    row->setAccessibleName(option.displayName);
    row->setAccessibleDescription(option.description);
    Kit::setChosen(row, selected);
    // option is a reference, so the lambda captures its own copy of the id.
    const QString modelId = option.id;
    connect(row, &QAbstractButton::clicked, this, [this, provider, modelId] { _selectModel(provider, modelId); });
    return row;
}

void ModelPickerSheet::_selectModel(AIProvider provider, const QString& modelId) {
    // When the state can finish the choice at once, it is emitted straight away. Otherwise the
    // state keeps the model pending and the user must pick a key.
    if (const std::optional<ModelPickerState::Choice> choice = m_state.selectModel(provider, modelId)) {
        Q_EMIT selected(choice->provider, choice->modelId, choice->keyId);
        return;
    }
    _showKeyView();
}

void ModelPickerSheet::_showKeyView() {
    // Any earlier key view is dropped first, so at most one exists.
    _dropKeyView();
    m_keyView = _buildKeySelectionView();
    m_views->addWidget(m_keyView);
    m_modelView->hide();
    _fitSheet();
}

QWidget* ModelPickerSheet::_buildKeySelectionView() {
    // Dereferenced without a check: the key view opens only from _selectModel, once the state has
    // kept a provider pending.
    const AIProvider provider = *m_state.pendingProvider();
    const QColor accent = accentOf(provider);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("keyView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left layout the back arrow points right.
    QPushButton* back = Kit::iconButton(rtl ? QStringLiteral("arrow-right") : QStringLiteral("arrow-left"),
                                        AppColors::textPrimary(), 20);
    back->setObjectName(QStringLiteral("keyViewBack"));
    back->setToolTip(text("common.cancel"));
    back->setAccessibleName(text("common.cancel"));
    connect(back, &QPushButton::clicked, this, &ModelPickerSheet::_backToModelSelection);
    header->addWidget(back);
    header->addWidget(glyph(QStringLiteral("key"), accent, 20));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(text("aiConfig.selectKey"), 16, QFont::DemiBold, AppColors::textPrimary()));
    QLabel* subtitle =
        label(provider.displayName() + QStringLiteral(" · ") + m_state.pendingModelName(), 12, QFont::Normal, accent);
    subtitle->setObjectName(QStringLiteral("keyViewSubtitle"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The row widgets are kept so that _applyKeyMarks can restyle them when the chosen key
    // changes, without rebuilding the view.
    m_keyRowWidgets.clear();
    const std::optional<QString> defaultId = m_state.pendingDefaultKeyId();
    for (const ApiKeyEntry& key : m_state.pendingKeys()) {
        BoxButton* row = rowButton(QStringLiteral("keyRow_") + key.id);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        rowLayout->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        QLabel* name = label(key.name, 14, QFont::Medium, AppColors::textPrimary());
        nameRow->addWidget(name);
        // Only the key matching the state's default key id gets the default tag; with no default,
        // no row is tagged.
        if (defaultId && *defaultId == key.id) {
            QLabel* tag = smallTag(text("aiConfig.default"), AppColors::primary());
            tag->setObjectName(QStringLiteral("defaultTag"));
            nameRow->addWidget(tag);
        }
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        texts->addWidget(label(key.maskedKey(), 12, QFont::Normal, AppColors::textSecondary(), true));
        rowLayout->addLayout(texts, 1);
        // Every row gets a check glyph; _applyKeyMarks shows it only on the marked row.
        QLabel* check = glyph(QStringLiteral("check-circle"), accent, 18, true);
        check->setObjectName(QStringLiteral("checkMark"));
        rowLayout->addWidget(check);
        row->setAccessibleName(key.name);
        const QString keyId = key.id;
        connect(row, &QAbstractButton::clicked, this, [this, keyId] {
            // Clicking a key only records it and restyles the rows; nothing is emitted until
            // confirm.
            m_state.selectKey(keyId);
            _applyKeyMarks();
        });
        layout->addWidget(row);
        m_keyRowWidgets.append(KeyRow{key.id, row, name, check});
    }

    m_confirm = Kit::filledButton(text("common.confirm"));
    m_confirm->setObjectName(QStringLiteral("confirmKey"));
    connect(m_confirm, &QPushButton::clicked, this, &ModelPickerSheet::_confirmKeySelection);
    layout->addWidget(m_confirm);
    layout->addStretch(1);
    // Runs after the confirm button exists, so the button starts enabled only if the state can
    // already confirm.
    _applyKeyMarks();
    return view;
}

void ModelPickerSheet::_applyKeyMarks() {
    // With no pending provider, the accent falls back to the Claude provider's colour.
    const QColor accent = accentOf(m_state.pendingProvider().value_or(AIProvider::claude));
    for (const KeyRow& row : m_keyRowWidgets) {
        // A row is marked when its id equals the selected key id; with no key selected, no row is
        // marked.
        const bool marked = m_state.selectedKeyId() && *m_state.selectedKeyId() == row.id;
        styleRow(row.button, marked, accent);
        setTextColor(row.name, marked ? accent : AppColors::textPrimary());
        row.check->setVisible(marked);
        Kit::setChosen(row.button, marked);
    }
    if (m_confirm)
        m_confirm->setEnabled(m_state.canConfirm());
}

void ModelPickerSheet::_confirmKeySelection() {
    // Nothing is emitted when the state cannot confirm.
    if (const std::optional<ModelPickerState::Choice> choice = m_state.confirmKeySelection())
        Q_EMIT selected(choice->provider, choice->modelId, choice->keyId);
}

void ModelPickerSheet::_backToModelSelection() {
    // The state drops its pending model before the key view goes, so a later model click starts
    // clean.
    m_state.backToModelSelection();
    _dropKeyView();
    m_modelView->show();
    _fitSheet();
}

// The sheet measures its content when it is laid out: a change of view asks it to do so again.
void ModelPickerSheet::_fitSheet() {
    updateGeometry();
    if (QWidget* window = windowOf(this); window && window != this) {
        // The event carries the window's unchanged size. Whatever places the sheet on window
        // resizes runs again with the new size hint.
        QResizeEvent again(window->size(), window->size());
        QCoreApplication::sendEvent(window, &again);
    }
}

// The view may hold the button whose click is being delivered: it goes later, out of the tree now.
void ModelPickerSheet::_dropKeyView() {
    if (!m_keyView)
        return;
    // Taken out of the layout first, so the layout no longer places a widget that is about to go.
    m_views->removeWidget(m_keyView);
    m_keyView->hide();
    // Unparented at once so it leaves the widget tree now, while deleteLater frees it after the
    // current click has been delivered.
    m_keyView->setParent(nullptr);
    m_keyView->deleteLater();
    m_keyView = nullptr;
    // The confirm button and key rows die with the view. Clearing them keeps _applyKeyMarks from
    // touching widgets that are being deleted.
    m_confirm = nullptr;
    m_keyRowWidgets.clear();
}
