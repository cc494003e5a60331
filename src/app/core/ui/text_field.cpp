/*
 * Composes a labelled input from three parts: a label row (label plus an optional grey tail), a
 * painted FieldFrame holding the editor and any reveal or copy buttons, and a hint line. The
 * editor starts as a QLineEdit. setMultiLine with more than one line swaps it for a
 * QPlainTextEdit, after which editor() and the text setters work on the new widget. Event filters
 * on the label and the editor restore the label colour after a re-polish and show focus on the
 * frame. The refresh helpers rebuild label, echo and font from the stored flags, so the setters
 * can be called in any order.
 */
#include "core/ui/text_field.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"

// The input's frame, painted: a fill, and a border that takes the accent while the editor has focus.
class TextField::FieldFrame final : public QFrame {
public:
    FieldFrame() { setFrameShape(QFrame::NoFrame); }

    void setColors(const QColor& fill, const QColor& border) {
        if (fill == m_fill && border == m_border)
            return;
        m_fill = fill;
        m_border = border;
        update();
    }
    void setFocused(bool focused) {
        if (focused == m_focused)
            return;
        m_focused = focused;
        update();
    }
    QColor fill() const { return m_fill; }
    // While the editor has focus, the theme's primary accent replaces any custom border; the fill
    // is unchanged.
    QColor border() const { return m_focused ? AppColors::primary() : m_border; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1px border on whole pixels; the corner radius is 12.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(path, m_fill);
        painter.setPen(QPen(border(), 1));
        painter.drawPath(path);
    }

private:
    static constexpr int radius = 12;
    QColor m_fill = AppColors::surface();
    QColor m_border = AppColors::border();
    bool m_focused = false;
};

TextField::TextField(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_labelText(label)
    , m_labelColor(AppColors::textTertiary())
    , m_label(Kit::label(label, TextStyle::labelLarge))
    , m_tailLabel(Kit::label(QString(), TextStyle::bodySmall))
    , m_frame(new FieldFrame)
    , m_line(new QLineEdit)
    , m_hint(Kit::label(QString(), TextStyle::bodySmall)) {
    setObjectName(QStringLiteral("textField"));
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_hint->setObjectName(QStringLiteral("fieldHint"));
    m_hint->setWordWrap(true);
    m_hint->hide();
    Kit::setTextColor(m_label, m_labelColor);
    // These filters feed eventFilter: the label's for polish and style changes, the editor's for
    // focus.
    m_label->installEventFilter(this);
    m_tailLabel->setObjectName(QStringLiteral("fieldOptional"));
    Kit::setTextColor(m_tailLabel, AppColors::textSecondary());
    m_tailLabel->hide();
    m_frame->setObjectName(QStringLiteral("fieldFrame"));
    m_line->setObjectName(QStringLiteral("fieldEdit"));
    m_line->setProperty("role", "bare");
    m_line->installEventFilter(this);
    // The buddy lets a mnemonic in the label move focus to the editor. setMultiLine moves it to
    // the new editor.
    m_label->setBuddy(m_line);

    auto* frameLayout = new QHBoxLayout(m_frame);
    // Only the trailing side has a margin, next to where makeFieldButton appends its buttons.
    frameLayout->setContentsMargins(0, 0, 6, 0);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_line, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(4);
    labelRow->addWidget(m_label);
    labelRow->addWidget(m_tailLabel, 0, Qt::AlignBaseline);
    labelRow->addStretch(1);
    layout->addLayout(labelRow);
    layout->addWidget(m_frame);
    layout->addWidget(m_hint);
    m_label->setVisible(!label.isEmpty());
    // Focus given to the TextField goes on to the editor. setMultiLine moves this proxy when it
    // swaps editors.
    setFocusProxy(m_line);

    // textEdited is forwarded rather than textChanged, so programmatic setText calls emit nothing.
    connect(m_line, &QLineEdit::textEdited, this, &TextField::textEdited);
    connect(m_line, &QLineEdit::returnPressed, this, &TextField::returnPressed);
}

QWidget* TextField::editor() const {
    // Only one editor exists at a time: m_multi once setMultiLine has created it, otherwise
    // m_line.
    return m_multi ? static_cast<QWidget*>(m_multi) : static_cast<QWidget*>(m_line);
}

void TextField::setLabel(const QString& label) {
    if (label == m_labelText)
        return;
    m_labelText = label;
    refreshLabel();
}

void TextField::setOptional(bool optional, const QString& tail) {
    if (optional == m_optional && tail == m_tail)
        return;
    m_optional = optional;
    m_tail = tail;
    refreshLabel();
}

void TextField::setColors(const QColor& fill, const QColor& border, const QColor& label) {
    m_frame->setColors(fill, border);
    // The label colour is also stored so that eventFilter can put it back after a re-polish.
    m_labelColor = label;
    Kit::setTextColor(m_label, label);
}

void TextField::refreshLabel() {
    // Schema labels such as "Endpoint (Optional)" say it themselves.
    const bool saysOptional = m_labelText.endsWith(QStringLiteral("(Optional)"), Qt::CaseInsensitive) ||
                              (!m_tail.isEmpty() && m_labelText.endsWith(m_tail, Qt::CaseInsensitive));
    // Example: with m_optional set and tail "(optional)", "Endpoint" gets "(optional)" after it.
    // "Endpoint (Optional)" or "Name (optional)" get none, because the label already ends in it.
    const QString tail = m_optional && !saysOptional ? m_tail : QString();
    Kit::setText(m_label, m_labelText);
    m_label->setVisible(!m_labelText.isEmpty());
    Kit::setText(m_tailLabel, tail);
    m_tailLabel->setVisible(!tail.isEmpty());
    // The accessible name is the plain label, without the tail.
    editor()->setAccessibleName(m_labelText);
}

void TextField::setPlaceholder(const QString& placeholder) {
    if (m_multi) {
        if (m_multi->placeholderText() != placeholder)
            m_multi->setPlaceholderText(placeholder);
    } else if (m_line->placeholderText() != placeholder) {
        m_line->setPlaceholderText(placeholder);
    }
}

void TextField::setHint(const QString& hint) {
    Kit::setText(m_hint, hint);
    m_hint->setVisible(!hint.isEmpty());
}

void TextField::setText(const QString& text) {
    if (m_multi) {
        if (m_multi->toPlainText() != text) {
            // Blocking signals keeps the textChanged handler from emitting textEdited. It also
            // skips that handler's refit, so fitMultiLine is called by hand.
            const QSignalBlocker block(m_multi);
            m_multi->setPlainText(text);
            fitMultiLine();
        }
        return;
    }
    // QLineEdit::setText emits textChanged only; textEdited stays for the user's typing.
    if (m_line->text() != text)
        m_line->setText(text);
}

QString TextField::text() const {
    return m_multi ? m_multi->toPlainText() : m_line->text();
}

void TextField::setSecret(bool secret) {
    if (secret == m_secret)
        return;
    m_secret = secret;
    refreshEcho();
}

QPushButton* TextField::makeFieldButton(const QString& icon, const QString& tip) {
    auto* button = new QPushButton;
    button->setProperty("variant", "icon");
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(18, 18));
    button->setIcon(Icons::icon(icon, IconStyle::regular, AppColors::textSecondary(), 18));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // The frame's layout is the QHBoxLayout made in the constructor. Buttons are appended after
    // the editor, in the order they are created.
    static_cast<QHBoxLayout*>(m_frame->layout())->addWidget(button);
    return button;
}

void TextField::setRevealable(bool revealable, const QString& showTip, const QString& hideTip) {
    // The tips are stored even when the button already exists. refreshEcho below applies them, so
    // this call also relabels an existing button.
    m_showTip = showTip;
    m_hideTip = hideTip;
    if (revealable && !m_reveal) {
        m_reveal = makeFieldButton(QStringLiteral("eye"), showTip);
        m_reveal->setObjectName(QStringLiteral("revealButton"));
        connect(m_reveal, &QPushButton::clicked, this, [this] { setRevealed(!m_revealed); });
    } else if (!revealable && m_reveal) {
        // Removing the button also clears the revealed state, so a secret field goes back to
        // bullets.
        delete m_reveal;
        m_reveal = nullptr;
        m_revealed = false;
    }
    refreshEcho();
}

void TextField::setRevealed(bool revealed) {
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    refreshEcho();
}

void TextField::refreshEcho() {
    const bool hidden = m_secret && !m_revealed;
    const QLineEdit::EchoMode mode = hidden ? QLineEdit::Password : QLineEdit::Normal;
    // m_line is null once the field is multi-line, so echo mode is only set on a single-line
    // editor.
    if (m_line && m_line->echoMode() != mode)
        m_line->setEchoMode(mode);
    if (m_reveal) {
        // The button shows the action it will take: the eye and showTip while hidden, eye-slash
        // and hideTip while revealed.
        const QString tip = m_revealed ? m_hideTip : m_showTip;
        m_reveal->setIcon(Icons::icon(m_revealed ? QStringLiteral("eye-slash") : QStringLiteral("eye"),
                                      IconStyle::regular, AppColors::textSecondary(), 18));
        m_reveal->setToolTip(tip);
        m_reveal->setAccessibleName(tip);
    }
}

void TextField::setCopyable(bool copyable, const QString& tip) {
    if (copyable && !m_copy) {
        m_copy = makeFieldButton(QStringLiteral("copy"), tip);
        m_copy->setObjectName(QStringLiteral("copyButton"));
        connect(m_copy, &QPushButton::clicked, this, [this] {
            // clipboard() is checked before use; copied() is emitted either way.
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text());
            Q_EMIT copied();
        });
    } else if (!copyable && m_copy) {
        delete m_copy;
        m_copy = nullptr;
    } else if (m_copy) {
        m_copy->setToolTip(tip);
        m_copy->setAccessibleName(tip);
    }
}

void TextField::setMonospace(bool monospace) {
    if (monospace == m_monospace)
        return;
    m_monospace = monospace;
    refreshFont();
}

void TextField::refreshFont() {
    QFont font = AppTheme::textFont(TextStyle::bodyMedium);
    if (m_monospace) {
        // The system fixed-width font at 13px replaces the theme font entirely.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(13);
    }
    editor()->setFont(font);
    // A font change alters the line spacing, so the multi-line height is refitted.
    fitMultiLine();
}

void TextField::setMultiLine(int maxLines) {
    // Values below 1 are clamped to 1. Only the first call with more than one line converts the
    // editor. Later calls change the cap only, so setMultiLine(1) afterwards limits the height to
    // one line.
    m_maxLines = qMax(1, maxLines);
    if (m_maxLines > 1 && !m_multi) {
        m_multi = new QPlainTextEdit;
        m_multi->setObjectName(QStringLiteral("fieldEdit"));
        m_multi->setProperty("role", "bare");
        // The line edit's text and placeholder carry over before it is deleted.
        m_multi->setPlainText(m_line->text());
        m_multi->setPlaceholderText(m_line->placeholderText());
        // Tab moves focus rather than inserting a tab character, as in the single-line field.
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_multi->installEventFilter(this);
        static_cast<QHBoxLayout*>(m_frame->layout())->insertWidget(0, m_multi, 1);
        delete m_line;
        m_line = nullptr;
        setFocusProxy(m_multi);
        m_label->setBuddy(m_multi);
        // textChanged also fires on programmatic changes. setText silences it with a
        // QSignalBlocker so that only typing reports textEdited.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            fitMultiLine();
            Q_EMIT textEdited(m_multi->toPlainText());
        });
        // These calls re-apply monospace, the accessible name and the label's tail to the new
        // editor.
        refreshFont();
        refreshLabel();
    }
    fitMultiLine();
}

void TextField::fitMultiLine() {
    if (!m_multi)
        return;
    // Grows with its text up to maxLines, then scrolls.
    const QFontMetrics fm(m_multi->font());
    int lines = 0;
    for (QTextBlock block = m_multi->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(1, lines, m_maxLines);
    // The field's padding, the document's margin and a little slack for the line leading.
    const int height = lines * fm.lineSpacing() + 2 * 10 + 2 * int(m_multi->document()->documentMargin()) + 4;
    if (m_multi->height() != height)
        m_multi->setFixedHeight(height);
}

void TextField::setReadOnly(bool readOnly) {
    if (m_multi)
        m_multi->setReadOnly(readOnly);
    else
        m_line->setReadOnly(readOnly);
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // A re-polish of the label puts back the palette it first saw.
    if (watched == m_label && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
        Kit::setTextColor(m_label, m_labelColor);
    // Only the current editor's focus is tracked. The frame shows the accent while the editor
    // holds focus.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_frame->setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}
