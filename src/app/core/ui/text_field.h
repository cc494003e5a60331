#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A labelled text input: the label above (with an optional grey tail such as "(optional)"), a
// filled field with the theme's border (the accent while focused), an optional hint line under it.
// Secret fields show bullets and may have a reveal toggle and a copy button. setText() with the
// text already shown does nothing (cursor and focus stay); programmatic sets never emit textEdited.
class TextField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextField)
public:
    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // tail: the translated "(optional)" text shown after the label, smaller and grey; a label that
    // already ends in "(Optional)" gets no second one.
    void setOptional(bool optional, const QString& tail = QStringLiteral("(optional)"));
    // The field's fill and border and the label's colour, where a screen's differ from the theme's.
    void setColors(const QColor& fill, const QColor& border, const QColor& label);
    void setPlaceholder(const QString& placeholder);
    // A grey line under the field.
    void setHint(const QString& hint);
    void setText(const QString& text);
    QString text() const;
    void setSecret(bool secret);
    // An eye button that shows and hides a secret; tooltips are its accessible names.
    void setRevealable(bool revealable, const QString& showTip = QStringLiteral("Show"),
                       const QString& hideTip = QStringLiteral("Hide"));
    void setRevealed(bool revealed);
    bool isRevealed() const { return m_revealed; }
    // A button that copies the text to the clipboard and emits copied().
    void setCopyable(bool copyable, const QString& tip = QStringLiteral("Copy"));
    void setMonospace(bool monospace);
    // maxLines > 1: a multi-line field that grows with its text up to maxLines, then scrolls.
    void setMultiLine(int maxLines);
    void setReadOnly(bool readOnly);

    // The single-line editor (null for a multi-line field), for tests and focus.
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    QWidget* editor() const;
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* copyButton() const { return m_copy; }
    QLabel* labelWidget() const { return m_label; }
    QLabel* optionalWidget() const { return m_tailLabel; }

Q_SIGNALS:
    void textEdited(const QString& text);
    void returnPressed();
    void copied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshLabel();
    void refreshEcho();
    void refreshFont();
    void fitMultiLine();
    QPushButton* makeFieldButton(const QString& icon, const QString& tip);

    QString m_labelText;
    QString m_tail;
    bool m_optional = false;
    bool m_secret = false;
    bool m_revealed = false;
    bool m_monospace = false;
    int m_maxLines = 1;
    QColor m_labelColor;
    QString m_showTip;
    QString m_hideTip;
    class FieldFrame;
    QLabel* m_label;
    QLabel* m_tailLabel;
    FieldFrame* m_frame;
    QLineEdit* m_line;
    QPlainTextEdit* m_multi = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_hint;
};
