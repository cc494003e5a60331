/*
 * Exercises the kit's controls one behaviour at a time: how they show text from outside, text
 * fields, tiles, dialogs and their focus and keys, accessible roles, the flow layout, animations,
 * drop-downs, page scaffolds, elided and mirrored text, snack bars, bottom sheets, scroll bars and
 * tags. init gives each case a fresh 600 by 500 window with a vertical layout, already exposed.
 * cleanup deletes that window and everything parented to it, so a case either adds its controls to
 * m_window's layout or parents them to m_window. Rendering cases grab images and find ink by
 * comparing pixels against the colour in a top-left corner.
 */
#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/app_dialog.h"
#include "core/ui/banner.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/animation_clock.h"
#include "core/ui/busy_glyph.h"
#include "core/ui/progress_bar.h"
#include "core/ui/spinner.h"
#include "screens/chat/typing_dots.h"
#include "core/ui/dropdown.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/section_header.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_card.h"
#include "core/ui/tag.h"
#include "core/ui/text_field.h"

namespace {

// Markup that a rich-text or auto-format label would interpret. checkPlainLabels finds the labels
// whose text contains it and requires each of them to use the PlainText format.
const QString markup = QStringLiteral("<b>x</b><img src=a>");

using Build = std::function<QWidget*(QWidget* window, const QString& text)>;

// Every label under root that shows text draws it as plain text; returns the labels that show text.
int checkPlainLabels(QWidget* root, const QString& text) {
    // Returns -1 at the first label that holds the text in any other format. Otherwise it returns
    // how many labels hold the text, so 0 means the text reached no label at all.
    int showing = 0;
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    // findChildren does not include root itself, so a control that is itself a label is added in
    // front.
    if (auto* self = qobject_cast<QLabel*>(root))
        labels.prepend(self);
    for (QLabel* label : labels) {
        if (!label->text().contains(text))
            continue;
        ++showing;
        if (label->textFormat() != Qt::PlainText)
            return -1;
    }
    return showing;
}

// The columns of image in which some pixel differs clearly from the colour at its top-left corner.
QList<bool> inkedColumns(const QImage& image) {
    const QColor background = image.pixelColor(0, 0);
    QList<bool> inked(image.width(), false);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height() && !inked[x]; ++y) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as ink when its channel differences from the corner colour sum to
            // more than 60. For example, a pixel 25 off in each channel sums to 75 and counts,
            // which keeps faint antialiasing from counting as ink.
            inked[x] = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                           qAbs(c.blue() - background.blue()) >
                       60;
        }
    }
    return inked;
}

// The widest run of blank columns between the first and the last inked one.
int widestInnerGap(const QList<bool>& inked) {
    // With no inked column, first is -1, the loop condition fails at once, and the result is 0.
    const qsizetype first = inked.indexOf(true);
    const qsizetype last = inked.lastIndexOf(true);
    int widest = 0;
    int run = 0;
    for (qsizetype x = first; first >= 0 && x <= last; ++x) {
        // Each inked column resets the run. For example, inked, blank, blank, inked gives a widest
        // gap of 2.
        run = inked[x] ? 0 : run + 1;
        widest = qMax(widest, run);
    }
    return widest;
}

} // namespace

// Registers the function type so that Build can be a QTest data column.
Q_DECLARE_METATYPE(Build)

class TestKitControls final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void init();
    void cleanup();

    void textFromOutsideShowsAsPlainText_data();
    void textFromOutsideShowsAsPlainText();
    void settingTheSameTextKeepsCursorAndFocus_data();
    void settingTheSameTextKeepsCursorAndFocus();
    void secretFieldRevealsAndCopies();
    void multiLineFieldGrowsUpToItsLimit();
    void tileClicks_data();
    void tileClicks();
    void dialogButtonMayKeepTheDialogOpen_data();
    void dialogButtonMayKeepTheDialogOpen();
    void returnPressesTheDefaultButton();
    void destructiveConfirmationsDefaultToCancel();
    void choicesReportTheirCheckedState_data();
    void choicesReportTheirCheckedState();
    void escapeInAFieldClosesLikeAClickOutside();
    void pressablesHaveNamesAndRoles_data();
    void pressablesHaveNamesAndRoles();
    void flowLayoutWrapsAndMirrors();
    void busyGlyphsShareOneClock();
    void animationsRunOnlyWhereSeen_data();
    void animationsRunOnlyWhereSeen();
    void dropdownReportsOnlyUserPicks();
    void wheelOverAnUnfocusedDropdownScrollsThePage();
    void tabStaysInsideADialog();
    void scaffoldStatesAndRetry();
    void elidedLabelShowsFullTextAsTooltip();
    void latinTextStartsAtTheLeadingSide();
    void aSelectedChipShowsItsWholeTitle_data();
    void aSelectedChipShowsItsWholeTitle();
    void wrappedLatinTextStartsAtTheLeadingSide_data();
    void wrappedLatinTextStartsAtTheLeadingSide();
    void snackBarsUseTheOutcomeColours();
    void snackBarsFloatAboveWhatTheyKeepClearOf();
    void snackBarIconLeadsTheText_data();
    void snackBarIconLeadsTheText();
    void sheetScrollsOnlyWhenItsContentIsTaller_data();
    void sheetScrollsOnlyWhenItsContentIsTaller();
    void aScrollBarShowsOnlyWhatItScrolls_data();
    void aScrollBarShowsOnlyWhatItScrolls();
    void buttonIconKeepsClearOfItsLabel_data();
    void buttonIconKeepsClearOfItsLabel();
    void optionalMarkShowsOnce_data();
    void optionalMarkShowsOnce();
    void aTagsSizeFollowsItsTextAndFont_data();
    void aTagsSizeFollowsItsTextAndFont();

private:
    QWidget* m_window = nullptr;
};

void TestKitControls::init() {
    // A new window for each case, so no case sees another case's widgets or focus.
    m_window = new QWidget;
    m_window->resize(600, 500);
    new QVBoxLayout(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestKitControls::cleanup() {
    // Deleting the window also deletes every control, dialog and snack bar that a case parented to
    // it.
    delete m_window;
    m_window = nullptr;
}

void TestKitControls::textFromOutsideShowsAsPlainText_data() {
    QTest::addColumn<Build>("build");
    QTest::newRow("label") << Build([](QWidget*, const QString& t) { return Kit::label(t, TextStyle::bodyMedium); });
    QTest::newRow("elided label") << Build([](QWidget*, const QString& t) { return new ElidedLabel(t); });
    QTest::newRow("tag") << Build([](QWidget*, const QString& t) { return new Tag(t, AppColors::success()); });
    QTest::newRow("section header") << Build([](QWidget*, const QString& t) { return new SectionHeader(t, t); });
    QTest::newRow("banner") << Build([](QWidget*, const QString& t) {
        auto* banner = new Banner(BannerKind::red, QStringLiteral("warning"), QString());
        banner->setText(t);
        return banner;
    });
    QTest::newRow("text field") << Build([](QWidget*, const QString& t) {
        auto* field = new TextField(t);
        field->setHint(t);
        field->setOptional(true, t);
        return field;
    });
    QTest::newRow("summary card") << Build([](QWidget*, const QString& t) {
        auto* card = new SummaryCard;
        card->setValue(t);
        card->setLabel(t);
        card->setStatus(t, AppColors::success());
        return card;
    });
    QTest::newRow("page scaffold") << Build([](QWidget*, const QString& t) {
        auto* page = new PageScaffold(t);
        page->setError(t);
        return page;
    });
    QTest::newRow("app bar") << Build([](QWidget*, const QString& t) { return new AppBar(t); });
    QTest::newRow("dialog") << Build([](QWidget* window, const QString& t) -> QWidget* {
        // The markup is the dialog's title, its message and the text of its one button.
        return AppDialog::show(window, t, t, {{t, QStringLiteral("ok"), {}, false, {}}});
    });
    QTest::newRow("snack bar") << Build(
        [](QWidget* window, const QString& t) -> QWidget* { return SnackBar::success(window, t); });
}

void TestKitControls::textFromOutsideShowsAsPlainText() {
    QFETCH(Build, build);
    QWidget* control = build(m_window, markup);
    // Controls built on the window already have a parent. Only parentless ones are added to the
    // layout.
    if (!control->parentWidget())
        m_window->layout()->addWidget(control);
    control->show();
    // The comparison with > 0 requires that the markup reached at least one label and that none of
    // the labels holding it shows it as rich text.
    QCOMPARE(checkPlainLabels(control, markup) > 0, true);
}

void TestKitControls::settingTheSameTextKeepsCursorAndFocus_data() {
    QTest::addColumn<bool>("secret");
    QTest::addColumn<int>("lines");
    QTest::newRow("single line") << false << 1;
    QTest::newRow("secret") << true << 1;
    QTest::newRow("multi-line") << false << 4;
}

void TestKitControls::settingTheSameTextKeepsCursorAndFocus() {
    QFETCH(bool, secret);
    QFETCH(int, lines);
    auto* field = new TextField(QStringLiteral("Name"));
    field->setSecret(secret);
    field->setMultiLine(lines);
    m_window->layout()->addWidget(field);
    QSignalSpy edited(field, &TextField::textEdited);
    field->setText(QStringLiteral("hello world"));
    // Setting the text from code emits no textEdited. That signal is kept for what the user types.
    QCOMPARE(edited.count(), 0);

    m_window->activateWindow();
    field->setFocus();
    // The editor is the inner widget that takes focus and keys.
    QWidget* editor = field->editor();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Right);
    // Home and two Rights leave the cursor at 2 in "hello world".
    QTest::keyClick(editor, Qt::Key_Right);
    const auto cursor = [field] {
        // lineEdit() is null in the multi-line row, so the position there comes from the text
        // edit's cursor.
        return field->lineEdit() ? field->lineEdit()->cursorPosition() : field->textEdit()->textCursor().position();
    };
    QCOMPARE(cursor(), 2);
    edited.clear();

    // The state publishes the value the user already has: nothing moves.
    field->setText(QStringLiteral("hello world"));
    QCOMPARE(cursor(), 2);
    QVERIFY(editor->hasFocus());
    QCOMPARE(edited.count(), 0);

    // A different value replaces the text and still emits no textEdited.
    field->setText(QStringLiteral("other"));
    QCOMPARE(field->text(), QStringLiteral("other"));
    QCOMPARE(edited.count(), 0);
}

void TestKitControls::secretFieldRevealsAndCopies() {
    auto* field = new TextField(QStringLiteral("Key"));
    field->setSecret(true);
    field->setRevealable(true);
    field->setCopyable(true);
    field->setText(QStringLiteral("sk-secret"));
    m_window->layout()->addWidget(field);
    // A secret field starts masked.
    QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(field->revealButton(), Qt::LeftButton);
    // After one click the field shows its text, and the reveal button's accessible name becomes
    // "Hide". A second click masks it again.
    QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(field->revealButton()->accessibleName(), QStringLiteral("Hide"));
    QTest::mouseClick(field->revealButton(), Qt::LeftButton);
    QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
    QSignalSpy copied(field, &TextField::copied);
    QTest::mouseClick(field->copyButton(), Qt::LeftButton);
    // Each click on the copy button emits copied once.
    QCOMPARE(copied.count(), 1);
}

void TestKitControls::multiLineFieldGrowsUpToItsLimit() {
    auto* field = new TextField(QStringLiteral("Notes"));
    field->setMultiLine(3);
    m_window->layout()->addWidget(field);
    // The height with no text serves as the one-line baseline.
    const int oneLine = field->textEdit()->height();
    field->setText(QStringLiteral("1\n2"));
    const int twoLines = field->textEdit()->height();
    QVERIFY(twoLines > oneLine);
    field->setText(QStringLiteral("1\n2\n3"));
    const int threeLines = field->textEdit()->height();
    QVERIFY(threeLines > twoLines);
    field->setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    // Six lines stay at the three-line height, the limit set by setMultiLine(3).
    QCOMPARE(field->textEdit()->height(), threeLines);
}

void TestKitControls::tileClicks_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("clicks");
    QTest::newRow("enabled") << true << false << 1;
    QTest::newRow("disabled") << false << false << 0;
    QTest::newRow("busy") << true << true << 0;
}

void TestKitControls::tileClicks() {
    QFETCH(bool, enabled);
    QFETCH(bool, busy);
    QFETCH(int, clicks);
    auto* tile = new SelectableTile(SelectableTile::Layout::iconOverLabel);
    tile->setIcon(QStringLiteral("robot"));
    tile->setTitle(QStringLiteral("Claude"));
    tile->setEnabled(enabled);
    tile->setBusy(busy);
    m_window->layout()->addWidget(tile);
    QSignalSpy clicked(tile, &QAbstractButton::clicked);
    QTest::mouseClick(tile, Qt::LeftButton);
    // A disabled or busy tile emits no clicked signal.
    QCOMPARE(clicked.count(), clicks);
    // The owner's state decides the selection, not the click.
    QVERIFY(!tile->isSelected());
    // A click does not check the tile. Its checked state follows setSelected, which only the owner
    // calls.
    QVERIFY(!tile->isChecked());
    tile->setSelected(true);
    // Once selected, a click leaves the tile checked instead of toggling it off. This holds in the
    // disabled and busy rows too.
    QTest::mouseClick(tile, Qt::LeftButton);
    QVERIFY(tile->isChecked());
}

void TestKitControls::dialogButtonMayKeepTheDialogOpen_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("blank field keeps it open") << false;
    QTest::newRow("valid input closes it") << true;
}

void TestKitControls::dialogButtonMayKeepTheDialogOpen() {
    QFETCH(bool, close);
    QStringList order;
    bool visibleDuringAction = false;
    AppDialog* dialog = nullptr;
    // This action records "after", and it runs only when the dialog closes.
    DialogButton save{QStringLiteral("Save"), QStringLiteral("save"), AppColors::primary(), true,
                      [&order] { order.append(QStringLiteral("after")); }};
    save.isDefault = true;
    // Runs first, while the dialog is still visible, and its result decides. False keeps the
    // dialog open and skips the action. True closes it with result 1 and then runs the action.
    save.onPressedKeepOpen = [&] {
        order.append(QStringLiteral("action"));
        visibleDuringAction = dialog->isVisible();
        return close;
    };
    // The lambda captures dialog by reference. It is assigned here, before any click can run the
    // lambda.
    dialog = AppDialog::show(m_window, QStringLiteral("Add key"), QStringLiteral("Name"),
                             {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}}, save});
    QSignalSpy finished(dialog, &AppDialog::finished);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    QVERIFY(visibleDuringAction);
    if (close) {
        QCOMPARE(order, (QStringList{QStringLiteral("action"), QStringLiteral("after")}));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
        QVERIFY(!dialog->isVisible());
    } else {
        QCOMPARE(order, QStringList{QStringLiteral("action")});
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->isVisible());
        // Closes the dialog that stayed open.
        dialog->dismiss();
    }
}

void TestKitControls::returnPressesTheDefaultButton() {
    int saved = 0;
    auto* body = new QLineEdit;
    DialogButton save{QStringLiteral("Save"), QStringLiteral("save"), {}, true, [&saved] { ++saved; }};
    save.isDefault = true;
    AppDialog* dialog =
        AppDialog::showWidget(m_window, QStringLiteral("Rename"), body,
                              {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}}, save});
    QSignalSpy finished(dialog, &AppDialog::finished);
    m_window->activateWindow();
    // The dialog opens with its field focused.
    QTRY_VERIFY(body->hasFocus());
    QTest::keyClicks(body, QStringLiteral("abc"));
    // Return in the dialog's field presses the default button: the dialog finishes with 1 and the
    // action runs once.
    QTest::keyClick(body, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(saved, 1);
}

void TestKitControls::destructiveConfirmationsDefaultToCancel() {
    int deleted = 0;
    DialogButton remove{QStringLiteral("Delete"), QStringLiteral("delete"), {}, false, [&deleted] { ++deleted; }};
    // Even when asked to be the default, a destructive button is not.
    remove.isDefault = true;
    remove.isDestructive = true;
    AppDialog* dialog = AppDialog::show(m_window, QStringLiteral("Delete key"), QStringLiteral("Sure?"),
                                        {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}}, remove});
    QSignalSpy finished(dialog, &AppDialog::finished);
    m_window->activateWindow();
    // Focus starts on Cancel, button 0, even though the destructive button asked to be the
    // default.
    QTRY_VERIFY(dialog->button(0)->hasFocus());
    // Return on Cancel finishes the dialog with 0, and Delete's action never runs.
    QTest::keyClick(dialog->button(0), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(deleted, 0);
}

void TestKitControls::choicesReportTheirCheckedState_data() {
    QTest::addColumn<bool>("tile");
    QTest::newRow("selectable tile") << true;
    QTest::newRow("row of a pick list") << false;
}

void TestKitControls::choicesReportTheirCheckedState() {
    QFETCH(bool, tile);
    QAbstractButton* choice = nullptr;
    std::function<void(bool)> choose;
    if (tile) {
        auto* t = new SelectableTile(SelectableTile::Layout::twoLines);
        t->setTitle(QStringLiteral("Claude"));
        choose = [t](bool on) { t->setSelected(on); };
        choice = t;
    } else {
        auto* row = new QPushButton;
        Kit::setChoiceRole(row);
        row->setText(QStringLiteral("Deutsch"));
        choose = [row](bool on) { Kit::setChosen(row, on); };
        choice = row;
    }
    m_window->layout()->addWidget(choice);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(choice);
    QVERIFY(iface);
    // Both kinds of choice report a checkable radio button, so assistive tools announce which one
    // is chosen.
    QCOMPARE(iface->role(), QAccessible::RadioButton);
    QVERIFY(iface->state().checkable);
    QVERIFY(!iface->state().checked);
    choose(true);
    QVERIFY(iface->state().checked);
    // A click reports itself; the owner moves the choice.
    QTest::mouseClick(choice, Qt::LeftButton);
    // Clicking a chosen choice leaves it checked.
    QVERIFY(iface->state().checked);
    choose(false);
    // Clicking an unchosen choice leaves it unchecked. Only the owner's call changes the state.
    QTest::mouseClick(choice, Qt::LeftButton);
    QVERIFY(!iface->state().checked);
}

void TestKitControls::tabStaysInsideADialog() {
    // Controls of the page beneath, before and after the dialog in the window's focus chain.
    auto* before = new QLineEdit;
    before->setObjectName(QStringLiteral("before"));
    m_window->layout()->addWidget(before);
    auto* body = new QLineEdit;
    body->setObjectName(QStringLiteral("body"));
    AppDialog* dialog = AppDialog::showWidget(m_window, QStringLiteral("Rename"), body,
                                              {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, {}},
                                               {QStringLiteral("Save"), QStringLiteral("save"), {}, true, {}}});
    auto* after = new QPushButton(QStringLiteral("Behind"));
    after->setObjectName(QStringLiteral("after"));
    // This button is added after the dialog opens, so it follows the dialog in the window's focus
    // chain.
    m_window->layout()->addWidget(after);
    m_window->activateWindow();
    // Tab handling and the focus checks below need the window to be the active one.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(body->hasFocus());

    // Presses the key four times on whatever widget has focus at that moment and records the
    // object name focused after each press.
    const auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    };
    // Tab cycles from the body through Cancel and Save and back to the body, and never reaches
    // "before" or "after". Four presses wrap around once.
    QCOMPARE(walk(Qt::Key_Tab, Qt::NoModifier), (QStringList{QStringLiteral("cancel"), QStringLiteral("save"),
                                                             QStringLiteral("body"), QStringLiteral("cancel")}));
    // The walk starts where Tab left off, on Cancel, and goes the same ring backwards.
    QCOMPARE(walk(Qt::Key_Backtab, Qt::ShiftModifier), (QStringList{QStringLiteral("body"), QStringLiteral("save"),
                                                                    QStringLiteral("cancel"), QStringLiteral("body")}));
    dialog->dismiss();
}

void TestKitControls::escapeInAFieldClosesLikeAClickOutside() {
    int pressed = 0;
    auto* body = new QLineEdit;
    AppDialog* dialog = AppDialog::showWidget(
        m_window, QStringLiteral("Rename"), body,
        {{QStringLiteral("Cancel"), QStringLiteral("cancel"), {}, false, [&pressed] { ++pressed; }}});
    QSignalSpy finished(dialog, &AppDialog::finished);
    m_window->activateWindow();
    QTRY_VERIFY(body->hasFocus());
    QTest::keyClick(body, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    // Escape finishes the dialog with -1 and does not run Cancel's action: it dismisses the dialog
    // as a click outside would, without pressing Cancel.
    QCOMPARE(finished.at(0).at(0).toInt(), -1);
    QCOMPARE(pressed, 0);
}

void TestKitControls::pressablesHaveNamesAndRoles_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("tile") << Build([](QWidget*, const QString&) -> QWidget* {
        auto* tile = new SelectableTile(SelectableTile::Layout::twoLines);
        tile->setTitle(QStringLiteral("GPT-5"));
        tile->setSubtitle(QStringLiteral("Fast"));
        return tile;
    }) << int(QAccessible::RadioButton)
                          << QStringLiteral("GPT-5, Fast");
    QTest::newRow("icon button") << Build([](QWidget*, const QString&) -> QWidget* {
        return Kit::iconButton(QStringLiteral("trash"), AppColors::primary(), QStringLiteral("Delete key"));
    }) << int(QAccessible::Button)
                                 << QStringLiteral("Delete key");
    QTest::newRow("reveal toggle") << Build([](QWidget*, const QString&) -> QWidget* {
        auto* field = new TextField(QStringLiteral("Key"));
        field->setSecret(true);
        field->setRevealable(true);
        // The reveal button belongs to its field, so the test adds the field, the button's top
        // ancestor, to the window.
        return field->revealButton();
    }) << int(QAccessible::Button) << QStringLiteral("Show");
    QTest::newRow("summary card") << Build([](QWidget*, const QString&) -> QWidget* {
        auto* card = new SummaryCard;
        card->setLabel(QStringLiteral("AI Models"));
        card->setPressable(true);
        return card;
    }) << int(QAccessible::Button) << QStringLiteral("AI Models");
    QTest::newRow("back button") << Build([](QWidget*, const QString&) -> QWidget* {
        return (new AppBar(QStringLiteral("Page"), true))->backButton();
    }) << int(QAccessible::Button)
                                 << QStringLiteral("Back");
    QTest::newRow("retry") << Build([](QWidget*, const QString&) -> QWidget* {
        return (new PageScaffold(QStringLiteral("Page")))->retryButton();
    }) << int(QAccessible::Button)
                           << QStringLiteral("Retry");
}

void TestKitControls::pressablesHaveNamesAndRoles() {
    QFETCH(Build, build);
    QFETCH(int, role);
    QFETCH(QString, name);
    QWidget* control = build(m_window, QString());
    QWidget* top = control;
    // Walks up to the outermost widget so that inner buttons are shown inside their own control.
    while (top->parentWidget())
        top = top->parentWidget();
    if (top != m_window)
        m_window->layout()->addWidget(top);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(iface->actionInterface());
    // Each pressable offers the press action, so assistive tools can activate it.
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void TestKitControls::flowLayoutWrapsAndMirrors() {
    auto* host = new QWidget;
    auto* flow = new Kit::FlowLayout(host, 8, 6);
    QList<QWidget*> chips;
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QWidget;
        chip->setFixedSize(100, 30);
        flow->addWidget(chip);
        chips.append(chip);
    }
    // Sizing the host with heightForWidth gives it room for both rows.
    host->resize(330, flow->heightForWidth(330));
    host->show();
    // Calling setGeometry directly lays the chips out now, without waiting for the event loop.
    flow->setGeometry(host->rect());
    // 3 fit on a row of 330 (100 + 8 + 100 + 8 + 100), the other 2 wrap.
    QCOMPARE(flow->heightForWidth(330), 30 + 6 + 30);
    QCOMPARE(chips.at(0)->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(chips.at(3)->geometry().topLeft(), QPoint(0, 36));
    host->setLayoutDirection(Qt::RightToLeft);
    flow->setGeometry(host->rect());
    // Mirrored, the first chip ends at column 329, the last of the 330, and the second ends 108
    // columns to its left: 100 for a chip plus 8 of spacing.
    QCOMPARE(chips.at(0)->geometry().right(), 329);
    QCOMPARE(chips.at(1)->geometry().right(), 329 - 108);
    // The host has no parent, so cleanup would not delete it.
    delete host;
}

void TestKitControls::busyGlyphsShareOneClock() {
    AnimationClock& clock = AnimationClock::shared();
    auto* a = new BusyGlyph(QStringLiteral("arrows-clockwise"), AppColors::primary());
    auto* b = new BusyGlyph(QStringLiteral("arrows-clockwise"), AppColors::primary());
    m_window->layout()->addWidget(a);
    m_window->layout()->addWidget(b);
    a->show();
    b->show();
    // Glyphs that are shown but not busy leave the shared clock idle.
    QVERIFY(!clock.isRunning());
    a->setBusy(true);
    b->setBusy(true);
    QVERIFY(clock.isRunning());
    a->setBusy(false);
    // The clock keeps running while b is still busy.
    QVERIFY(clock.isRunning());
    delete b;
    // Deleting the last busy glyph stops the clock, so a destroyed glyph no longer holds it
    // running.
    QVERIFY(!clock.isRunning());
    a->setBusy(true);
    // While frozen, the clock is not running and advances only through advance(), which makes the
    // angle predictable.
    clock.setFrozen(true);
    QVERIFY(!clock.isRunning());
    const int angle = clock.angle();
    clock.advance(250);
    // Advancing 250 milliseconds turns the angle by 90 degrees, a full turn per second, and the
    // angle wraps at 360.
    QCOMPARE(clock.angle(), (angle + 90) % 360);
    clock.setFrozen(false);
    // A hidden glyph no longer holds the clock, even though it is still busy.
    a->hide();
    QVERIFY(!clock.isRunning());
}

void TestKitControls::animationsRunOnlyWhereSeen_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"spinner", "busy glyph", "progress bar", "typing dots"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Off screen, on a hidden window and on a minimised one, nothing animates; seen again, it does.
void TestKitControls::animationsRunOnlyWhereSeen() {
    QFETCH(QString, kind);
    QWidget window;
    window.resize(300, 200);
    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(window.rect());
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QWidget* shown = nullptr;
    std::function<bool()> animating;
    if (kind == QLatin1String("spinner")) {
        auto* spinner = new Spinner(AppColors::primary());
        shown = spinner;
        animating = [spinner] { return spinner->isTurning(); };
    } else if (kind == QLatin1String("busy glyph")) {
        auto* glyph = new BusyGlyph(QStringLiteral("arrows-clockwise"), AppColors::primary());
        glyph->setBusy(true);
        shown = glyph;
        // For the glyph and the progress bar, the check reads the shared animation clock.
        animating = [] { return AnimationClock::shared().isRunning(); };
    } else if (kind == QLatin1String("progress bar")) {
        auto* bar = new ThinProgressBar;
        bar->setRunning(true);
        shown = bar;
        animating = [] { return AnimationClock::shared().isRunning(); };
    } else {
        auto* dots = new TypingDots;
        shown = dots;
        animating = [dots] { return dots->isAnimating(); };
    }
    column->addWidget(shown);
    // The 3000 pixels below the control mean that scrolling to the end takes it fully out of the
    // viewport.
    column->addSpacing(3000);
    scroll->setWidget(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Exposure and scrolling reach the control through events, hence the QTRY waits.
    QTRY_VERIFY(animating());

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTRY_VERIFY(!animating());
    scroll->verticalScrollBar()->setValue(0);
    QTRY_VERIFY(animating());

    window.hide();
    // Hiding the window stops the animation at once, with no wait.
    QVERIFY(!animating());
    window.show();
    QTRY_VERIFY(animating());

    window.setWindowState(Qt::WindowMinimized);
    // Minimising stops the animation at once as well. It resumes only after the window is restored
    // and shown again.
    QVERIFY(!animating());
    window.setWindowState(Qt::WindowNoState);
    window.show();
    QTRY_VERIFY(animating());
}

void TestKitControls::dropdownReportsOnlyUserPicks() {
    auto* dropdown = new Dropdown;
    m_window->layout()->addWidget(dropdown);
    QSignalSpy chosen(dropdown, &Dropdown::idChosen);
    dropdown->setItems(
        {{QStringLiteral("us"), QStringLiteral("US East")}, {QStringLiteral("eu"), QStringLiteral("EU")}});
    dropdown->setCurrentId(QStringLiteral("eu"));
    dropdown->setItems({{QStringLiteral("ap"), QStringLiteral("Asia")},
                        {QStringLiteral("us"), QStringLiteral("US East")},
                        {QStringLiteral("eu"), QStringLiteral("EU")}});
    QCOMPARE(dropdown->currentId(), QStringLiteral("eu"));
    QCOMPARE(chosen.count(), 0);
    dropdown->setFocus();
    // Up from eu, now third, selects us. This is a user pick, so exactly one idChosen carries
    // "us".
    QTest::keyClick(dropdown, Qt::Key_Up);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("us"));
}

void TestKitControls::wheelOverAnUnfocusedDropdownScrollsThePage() {
    auto* dropdown = new Dropdown;
    m_window->layout()->addWidget(dropdown);
    dropdown->setItems({{QStringLiteral("a"), QStringLiteral("A")},
                        {QStringLiteral("b"), QStringLiteral("B")},
                        {QStringLiteral("c"), QStringLiteral("C")}});
    QSignalSpy chosen(dropdown, &Dropdown::idChosen);
    // Whether the drop-down kept the wheel; one it leaves goes on to the scrolling page around it.
    auto wheelDown = [dropdown] {
        const QPointF at = dropdown->rect().center();
        // A vertical delta of -120 is one notch downwards.
        QWheelEvent wheel(at, dropdown->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(dropdown, &wheel);
        // Accepted means the drop-down kept the wheel. Otherwise the event would go on to the page
        // around it.
        return wheel.isAccepted();
    };

    // Without focus, the drop-down leaves the wheel alone, and "a" stays current with no signal.
    QVERIFY(!wheelDown());
    QCOMPARE(dropdown->currentId(), QStringLiteral("a"));
    QCOMPARE(chosen.count(), 0);

    // Focused, the wheel is the user choosing.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    dropdown->setFocus();
    QTRY_VERIFY(dropdown->hasFocus());
    // With focus, one notch down moves to "b" and is reported as the user's choice.
    QVERIFY(wheelDown());
    QCOMPARE(dropdown->currentId(), QStringLiteral("b"));
    QCOMPARE(chosen.count(), 1);
}

void TestKitControls::scaffoldStatesAndRetry() {
    auto* page = new PageScaffold(QStringLiteral("AI Models"));
    m_window->layout()->addWidget(page);
    page->show();
    QSignalSpy retry(page, &PageScaffold::retryRequested);
    page->setState(PageScaffold::State::loading);
    // The loading state shows the child named scaffoldLoading.
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("scaffoldLoading"))->isVisible());
    // setError switches the state to error and shows the retry button, whose click emits
    // retryRequested once.
    page->setError(QStringLiteral("Could not load"));
    QCOMPARE(page->state(), PageScaffold::State::error);
    QVERIFY(page->retryButton()->isVisible());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QCOMPARE(retry.count(), 1);
    page->setState(PageScaffold::State::content);
    // The content state shows the scroll area.
    QVERIFY(page->scrollArea()->isVisible());
}

void TestKitControls::elidedLabelShowsFullTextAsTooltip() {
    const QString name = QString(200, QLatin1Char('n'));
    auto* label = new ElidedLabel(name);
    m_window->layout()->addWidget(label);
    // At 120 pixels, 200 copies of "n" cannot fit. The label shows fewer characters and gives the
    // full name as its tooltip.
    label->setFixedWidth(120);
    QTRY_VERIFY(label->isElided());
    QCOMPARE(label->toolTip(), name);
    QVERIFY(label->text().size() < name.size());
    // With room to spare, the full text is shown and nothing is elided.
    label->setFixedWidth(5000);
    QTRY_VERIFY(!label->isElided());
    QCOMPARE(label->text(), name);
}

void TestKitControls::latinTextStartsAtTheLeadingSide() {
    // Where the first inked column of a label's text is, rendered.
    const auto firstInk = [](QLabel* label) {
        // Returns the first column holding any pixel unlike the top-left one, or -1 for a blank
        // label.
        const QImage image = label->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background)
                    return x;
        return -1;
    };
    auto* host = new QWidget(m_window);
    host->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(host);
    auto* name = new ElidedLabel(QStringLiteral("Research"));
    auto* kept = new QLabel(QStringLiteral("42%"));
    // This label is aligned right on purpose, and the last check expects it to stay on the right
    // after the host turns left to right.
    kept->setAlignment(Qt::AlignRight);
    Kit::followLayoutDirection(kept);
    column->addWidget(name);
    column->addWidget(kept);
    host->setFixedWidth(300);
    m_window->layout()->addWidget(host);
    // Waits until the layout has given the label its width, so that the halves compared below are
    // meaningful.
    QTRY_VERIFY(name->width() > 200);

    // Right to left: the Latin name starts on the right, like the rest of the row.
    QVERIFY2(firstInk(name) > name->width() / 2, qPrintable(QString::number(firstInk(name))));
    // Back to left to right, the same Latin text starts in the left half.
    host->setLayoutDirection(Qt::LeftToRight);
    QTRY_VERIFY(firstInk(name) < name->width() / 2);
    // A label set to align right keeps that in either direction.
    QVERIFY(firstInk(kept) > kept->width() / 2);
}

void TestKitControls::aSelectedChipShowsItsWholeTitle_data() {
    QTest::addColumn<QString>("title");
    for (const char* title : {"Claude Opus 4.6", "Claude Sonnet 4.5", "GPT-5.2 Codex", "Gemini 3.1 Pro", "Ill1iIl"})
        QTest::newRow(title) << QString::fromLatin1(title);
}

void TestKitControls::aSelectedChipShowsItsWholeTitle() {
    QFETCH(QString, title);
    // At its own size the chip draws its title as it does with room to spare: nothing is elided.
    const auto render = [&title](int extra) {
        SelectableTile chip(SelectableTile::Layout::twoLines);
        chip.setTitle(title);
        chip.setSubtitle(QStringLiteral("1x"));
        chip.setSelected(true);
        // The chip is rendered at its hint width plus extra. Only the image left of its last 12
        // hint columns is compared.
        const int width = chip.sizeHint().width();
        chip.resize(width + extra, chip.sizeHint().height());
        return chip.grab().toImage().copy(0, 0, width - 12, chip.sizeHint().height());
    };
    // The crop at the chip's own size must equal the crop with 60 spare pixels, so nothing in the
    // title is elided or shifted at its hint width.
    QCOMPARE(render(0), render(60));
}

void TestKitControls::snackBarsUseTheOutcomeColours() {
    // Rendered: the bar's middle shows the outcome colour.
    const auto colourOf = [this](SnackBar* bar) { return bar->grab().toImage().pixelColor(bar->width() / 2, 2); };
    QCOMPARE(colourOf(SnackBar::success(m_window, QStringLiteral("Saved"))), AppColors::success());
    QCOMPARE(colourOf(SnackBar::failure(m_window, QStringLiteral("Failed"))), AppColors::danger());
    QCOMPARE(colourOf(SnackBar::warning(m_window, QStringLiteral("Sign in"))), AppColors::warning());
}

void TestKitControls::snackBarsFloatAboveWhatTheyKeepClearOf() {
    // A floating button in the bar's way at the foot of the window, and one beside its path.
    auto* inTheWay = new QPushButton(QStringLiteral("Deploy"), m_window);
    // Placed near the bottom-right corner, inside the path of a bar shown at the foot of the
    // window.
    inTheWay->setGeometry(m_window->width() - 140, m_window->height() - 140, 120, 56);
    auto* aside = new QPushButton(QStringLiteral("Top"), m_window);
    aside->setGeometry(20, 20, 80, 40);
    SnackBar::keepClearOf(inTheWay);
    SnackBar::keepClearOf(aside);
    // Only the button beside the path is shown. The other was created on a visible window without
    // show(), so it stays hidden for now.
    aside->show();
    // Hidden, or beside its path, nothing moves the bar from above the tab bar.
    const QRect usual = SnackBar::success(m_window, QStringLiteral("Saved"))->geometry();
    // The usual bar ends 84 pixels above the window's bottom.
    QCOMPARE(usual.bottom() + 1, m_window->height() - 84);

    inTheWay->show();
    const QRect above = SnackBar::success(m_window, QStringLiteral("Deployment started!"))->geometry();
    QVERIFY(!above.intersects(inTheWay->geometry()));
    QVERIFY(above.bottom() < inTheWay->geometry().top());
    // The raised bar keeps its height and left edge and only moves up, ending above the button's
    // top.
    QCOMPARE(above.height(), usual.height());
    QCOMPARE(above.left(), usual.left());

    // One already shown makes way when the button appears beneath it, and takes its place back after.
    inTheWay->hide();
    SnackBar* bar = SnackBar::success(m_window, QStringLiteral("Deployment started!"));
    // A bar already on screen moves up as soon as the button is shown and returns as soon as it is
    // hidden, with no wait.
    QCOMPARE(bar->geometry(), usual);
    inTheWay->show();
    QCOMPARE(bar->geometry(), above);
    inTheWay->hide();
    QCOMPARE(bar->geometry(), usual);
}

void TestKitControls::wrappedLatinTextStartsAtTheLeadingSide_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("one line") << QStringLiteral("Global cloud platform") << false;
    QTest::newRow("wrapped") << QStringLiteral("You must configure at least one provider API token to deploy. Tap the ? "
                                               "icon on each provider card to learn how to get your token.\nRead more.")
                             << true;
}

void TestKitControls::wrappedLatinTextStartsAtTheLeadingSide() {
    QFETCH(QString, text);
    QFETCH(bool, wrapped);
    auto* host = new QWidget(m_window);
    host->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(host);
    QLabel* label = Kit::label(text, TextStyle::bodySmall);
    label->setWordWrap(wrapped);
    column->addWidget(label);
    host->setFixedWidth(420);
    m_window->layout()->addWidget(host);
    // Waits until the label is shown and wider than 300 pixels, so the line-edge checks have room.
    QTRY_VERIFY(label->isVisible() && label->width() > 300);

    // The inked columns of the label's last line, the shortest one.
    const auto lastLine = [](QLabel* target) {
        const QImage image = target->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        // Moves up from the last row to the lowest row that has any ink.
        int bottom = image.height() - 1;
        while (bottom > 0) {
            bool inked = false;
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = image.pixelColor(x, bottom) != background;
            if (inked)
                break;
            --bottom;
        }
        // Takes half a line height above that row, so only the last line's ink is measured.
        const int line = target->fontMetrics().height() / 2;
        return inkedColumns(image.copy(0, qMax(0, bottom - line), image.width(), line + 1));
    };
    // Right to left the line ends at the right edge and leaves the left bare.
    const QList<bool> rightToLeft = lastLine(label);
    // Right to left, the last line's ink reaches within 4 pixels of the right edge.
    QVERIFY2(rightToLeft.lastIndexOf(true) >= label->width() - 4, qPrintable(QString::number(rightToLeft.lastIndexOf(true))));
    // The left third stays bare, so the text is not merely stretched across the full width.
    QVERIFY(rightToLeft.indexOf(true) > label->width() / 3);
    host->setLayoutDirection(Qt::LeftToRight);
    // Left to right, the same line starts within 3 pixels of the left edge.
    QTRY_VERIFY(lastLine(label).indexOf(true) <= 3);
}

void TestKitControls::snackBarIconLeadsTheText_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestKitControls::snackBarIconLeadsTheText() {
    QFETCH(Qt::LayoutDirection, direction);
    m_window->setLayoutDirection(direction);
    SnackBar* plain = SnackBar::success(m_window, QStringLiteral("Saved"));
    // Without an icon option, the bar has no icon label.
    QVERIFY(!plain->findChild<QLabel*>(QStringLiteral("snackBarIcon")));

    SnackBarOptions options;
    options.text = QStringLiteral("Deployment started! Check progress in the list.");
    options.background = AppColors::success();
    options.icon = QStringLiteral("check-circle");
    SnackBar* bar = SnackBar::show(m_window, options);
    auto* icon = bar->findChild<QLabel*>(QStringLiteral("snackBarIcon"));
    auto* text = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
    QVERIFY(icon && text);
    QTRY_VERIFY(icon->isVisible());
    // White ink where the icon sits, before the text in the reading direction.
    const QImage image = bar->grab().toImage().copy(icon->geometry());
    int white = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y)
            white += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    }
    // More than a quarter of the icon's area must be pure white.
    QVERIFY2(white > image.width() * image.height() / 4, qPrintable(QString::number(white)));
    // The icon leads the text: it is on the left side left to right and on the right side right to
    // left.
    if (direction == Qt::LeftToRight)
        QVERIFY(icon->geometry().right() < text->geometry().left());
    else
        QVERIFY(icon->geometry().left() > text->geometry().right());
}

void TestKitControls::sheetScrollsOnlyWhenItsContentIsTaller_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("a few rows") << 3 << false;
    // A row count of -1 selects a wrapped label instead of buttons.
    QTest::newRow("a wrapped text") << -1 << false;
    // Forty filled buttons are taller than the window, so the sheet scrolls.
    QTest::newRow("more than the window") << 40 << true;
}

void TestKitControls::aScrollBarShowsOnlyWhatItScrolls_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("nothing to scroll") << 0 << false;
    QTest::newRow("something to scroll") << 400 << true;
}

// A list may keep its bar's room while nothing scrolls (so that its width stays): the bar then
// shows nothing, not a handle the whole length of its track.
void TestKitControls::aScrollBarShowsOnlyWhatItScrolls() {
    QFETCH(int, maximum);
    QFETCH(bool, drawn);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, maximum);
    // With a range of 0 to 0, there is nothing to scroll.
    bar.setPageStep(200);
    bar.resize(bar.sizeHint().width(), 300);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the background, so any pixel with alpha is the bar's own ink.
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
        for (int x = 0; x < image.width() && !painted; ++x)
            painted = qAlpha(image.pixel(x, y)) != 0;
    QCOMPARE(painted, drawn);
}

void TestKitControls::sheetScrollsOnlyWhenItsContentIsTaller() {
    QFETCH(int, rows);
    QFETCH(bool, scrolls);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 4, 20, 12);
    if (rows < 0) {
        QLabel* text = Kit::label(QStringLiteral("A text long enough to wrap onto several lines in a sheet that is "
                                                 "narrower than the text, so that its height follows its width."),
                                  TextStyle::bodyMedium);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    for (int i = 0; i < rows; ++i)
        layout->addWidget(Kit::filledButton(QString::number(i)));
    BottomSheet* sheet = BottomSheet::show(m_window, content);
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("bottomSheetScroll"));
    QVERIFY(scroll);
    QTRY_VERIFY(content->isVisible());
    // The sheet's scroll bar is visible exactly when the content is taller than the sheet's room.
    QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), scrolls);
    // Whatever fits is shown whole.
    if (!scrolls)
        QCOMPARE(content->height(), content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                                 : content->sizeHint().height());
    // The drag handle has a fixed 40 by 4 size.
    QCOMPARE(sheet->findChild<QWidget*>(QStringLiteral("dragHandle"))->size(), QSize(40, 4));
}

void TestKitControls::buttonIconKeepsClearOfItsLabel_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestKitControls::buttonIconKeepsClearOfItsLabel() {
    QFETCH(Qt::LayoutDirection, direction);
    m_window->setLayoutDirection(direction);
    QPushButton* button = Kit::filledButton(QStringLiteral("Deploy"));
    Kit::setButtonIcon(button, Icons::icon(QStringLiteral("plus"), IconStyle::bold, AppColors::textPrimary(), 20), 20);
    button->setFixedWidth(200);
    m_window->layout()->addWidget(button);
    QTRY_VERIFY(button->isVisible());
    // Inside the rounded ends, the widest blank run between inks is the gap between icon and label.
    const QImage image = button->grab().toImage();
    const QImage inside = image.copy(20, 0, image.width() - 40, image.height());
    // The gap between the icon and the label must be at least 8 pixels wide in either direction.
    QVERIFY2(widestInnerGap(inkedColumns(inside)) >= 8, qPrintable(QString::number(widestInnerGap(inkedColumns(inside)))));
}

void TestKitControls::optionalMarkShowsOnce_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("optional");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("shown");
    QTest::newRow("optional") << "Path Prefix" << true << "(optional)" << "Path Prefix (optional)";
    // A label that already ends in "(Optional)" gets no second mark, whatever the case or language
    // of the tail.
    QTest::newRow("label says it") << "Endpoint (Optional)" << true << "(optional)" << "Endpoint (Optional)";
    QTest::newRow("label says it, translated tail") << "Drive ID (Optional)" << true << "(任意)" << "Drive ID (Optional)";
    // A required field shows only its label.
    QTest::newRow("required") << "Bucket" << false << "(optional)" << "Bucket";
}

void TestKitControls::optionalMarkShowsOnce() {
    QFETCH(QString, label);
    QFETCH(bool, optional);
    QFETCH(QString, tail);
    QFETCH(QString, shown);
    auto* field = new TextField(label);
    field->setOptional(optional, tail);
    m_window->layout()->addWidget(field);
    QTRY_VERIFY(field->isVisible());
    QStringList texts;
    // Collects the label and the mark that are visible, in order, so the joined text is exactly
    // what the user sees.
    for (QLabel* part : {field->labelWidget(), field->optionalWidget()}) {
        if (part->isVisible())
            texts << part->text();
    }
    QCOMPARE(texts.join(u' '), shown);
    // The mark follows the label on its line.
    if (field->optionalWidget()->isVisible())
        QCOMPARE(field->optionalWidget()->geometry().left() > field->labelWidget()->geometry().right(), true);
}

void TestKitControls::aTagsSizeFollowsItsTextAndFont_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("its own setText") << 0 << QStringLiteral("Configured and synced") << 11;
    QTest::newRow("the label's setText") << 1 << QStringLiteral("Configured and synced") << 11;
    QTest::newRow("a larger font") << 2 << QStringLiteral("Active") << 20;
}

void TestKitControls::aTagsSizeFollowsItsTextAndFont() {
    QFETCH(int, change);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    auto* tag = new Tag(QStringLiteral("Active"), AppColors::success());
    m_window->layout()->addWidget(tag);
    // Waits until the layout has given the tag its hint size.
    QTRY_COMPARE(tag->size(), tag->sizeHint());
    const QSize first = tag->size();

    if (change == 0) {
        tag->setText(text);
    } else if (change == 1) {
        // Calls QLabel's own setText through the base type, so the tag has to notice a text change
        // it did not make itself.
        static_cast<QLabel*>(tag)->setText(text);
    } else {
        QFont font = tag->font();
        font.setPixelSize(pixelSize);
        tag->setFont(font);
    }
    // A fresh tag with the same text and font measures afresh.
    Tag fresh(text, AppColors::success());
    QFont font = fresh.font();
    font.setPixelSize(pixelSize);
    fresh.setFont(font);
    // The fresh size must differ from the first size, otherwise the comparison below would prove
    // nothing.
    QVERIFY(fresh.sizeHint() != first);
    QCOMPARE(tag->sizeHint(), fresh.sizeHint());
    // The layout must also resize the tag to the new hint, not only report the new hint.
    QTRY_COMPARE(tag->size(), fresh.sizeHint());
}

QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
