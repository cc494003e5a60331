/*
 * Drives the storage screen's add and edit remote sheets with real clicks and key presses through
 * a StorageScreenHarness, then checks the sheet's widgets and the remotes saved in the harness
 * state. Each test builds and shows its own harness, opens a sheet with openAdd or openEdit, and
 * finds children by object name, so a renamed object name breaks the lookups. A save finishes
 * after the click returns, so results are read with QTRY_ macros or after processEvents.
 * Data-driven cases pair a _data slot, which adds rows, with the test of the same name, which
 * fetches one row per run.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/theme/app_colors.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/text_field.h"
#include "screens/config/remote_sheet.h"
#include "storage_screen_harness.h"
#include "support/task_wait.h"

using namespace StorageScreenTest;

namespace {

// Types into a field as the user does.
void type(TextField* field, const QString& text) {
    // A null field records a failure and returns from this helper only; the calling test keeps
    // running, so its later steps may fail as well.
    QVERIFY(field);
    QWidget* editor = field->editor();
    // Focus goes to the inner editor first so the keys arrive the way they would after a user
    // clicked into the field.
    editor->setFocus();
    QTest::keyClicks(editor, text);
}

} // namespace

class TestRemoteSheets final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Applies the theme once before any test, so the colour checks below compare against themed
    // values.
    void initTestCase() { AppTheme::apply(*qApp); }

    void addSheetOffersTheVisibleKinds();
    void blankNameDoesNothing_data();
    void blankNameDoesNothing();
    void nameWithoutFieldsAddsARemote();
    void valuesAreTrimmedAndBlankOnesLeftOut();
    void kindChangeDropsValuesAndKeepsTheName();
    void nameHintFollowsTheKind();
    void closingSavesNothing_data();
    void closingSavesNothing();
    void secretFields();
    void copyButtonCopiesTheTextAsTyped();
    void editSheetOfAHiddenKind();
    void editReplacesTheWholeConfig();
    void optionalMarkShowsOnce_data();
    void optionalMarkShowsOnce();
    void frameAndInputsInTheSheetColours();

private:
    RemoteSheet* openAdd(StorageScreenHarness& harness);
    RemoteSheet* openEdit(StorageScreenHarness& harness, const QString& remoteId);
};

// Opens the add sheet through the action; addSheetOffersTheVisibleKinds covers the button, which
// opens the same sheet.
RemoteSheet* TestRemoteSheets::openAdd(StorageScreenHarness& harness) {
    harness.click(harness.find("addRemoteAction"));
    return harness.find<RemoteSheet>("addRemoteSheet");
}

// Clicking the header of the remote's card opens its edit sheet, which has a different object name
// from the add sheet.
RemoteSheet* TestRemoteSheets::openEdit(StorageScreenHarness& harness, const QString& remoteId) {
    harness.click(harness.findIn(harness.card(remoteId), "remoteHeader"));
    return harness.find<RemoteSheet>("editRemoteSheet");
}

// The expected text is every visible, non-empty label inside the field joined by single spaces, so
// a row fails if the optional mark is missing or appears twice.
void TestRemoteSheets::optionalMarkShowsOnce_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("label says it") << "field_endpoint" << "Endpoint (Optional)";
    QTest::newRow("optional") << "field_path" << "Path Prefix (optional)";
    QTest::newRow("required") << "field_bucket" << "Bucket";
}

void TestRemoteSheets::optionalMarkShowsOnce() {
    QFETCH(QString, field);
    QFETCH(QString, shown);
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    QVERIFY(sheet);
    auto* input = harness.findIn<TextField>(sheet, field.toLatin1().constData());
    QVERIFY(input);
    // Waits until the sheet is shown; before that every label reports not visible and the
    // collected text would be empty.
    QTRY_VERIFY(input->labelWidget()->isVisible());
    QStringList texts;
    // findChildren searches the whole subtree, so a mark label nested anywhere in the field is
    // counted; hidden or empty labels are skipped so they cannot add a duplicate.
    for (QLabel* label : input->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    QCOMPARE(texts.join(u' '), shown);
}

void TestRemoteSheets::frameAndInputsInTheSheetColours() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    QVERIFY(sheet);
    auto* bucket = harness.findIn<TextField>(sheet, "field_bucket");
    QVERIFY(bucket);
    QTRY_VERIFY(bucket->isVisible());
    // Painted: the sheet's panel beside the content, the input inside its border, the label in white.
    QWidget* panel = harness.window()->findChild<QWidget*>(QStringLiteral("bottomSheetPanel"));
    QVERIFY(panel);
    // grab renders the panel into an image; the sample is centred and two pixels above the bottom
    // edge, where the panel's fill shows.
    const QImage frame = panel->grab().toImage();
    QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() - 2), AppColors::background());
    QWidget* input = bucket->findChild<QWidget*>(QStringLiteral("fieldFrame"));
    const QImage field = input->grab().toImage();
    // Three pixels in from the right edge lands inside the input's fill, clear of its border; row
    // 0 at mid-width lands on the top border.
    QCOMPARE(field.pixelColor(field.width() - 3, field.height() / 2), AppColors::sheetField());
    QCOMPARE(field.pixelColor(field.width() / 2, 0), AppColors::neutralBorder());
    // The label colour is read from its palette rather than from painted pixels.
    QCOMPARE(bucket->labelWidget()->palette().color(QPalette::WindowText), AppColors::textPrimary());
}

void TestRemoteSheets::addSheetOffersTheVisibleKinds() {
    StorageScreenHarness harness;
    harness.show();
    // Both add buttons open the same sheet.
    harness.click(harness.find("addRemoteButton"));
    RemoteSheet* sheet = harness.find<RemoteSheet>("addRemoteSheet");
    QVERIFY(sheet);
    QStringList kinds;
    // The list follows the widget tree's order, so the comparison also fixes the order in which
    // the chips are created.
    for (const SelectableTile* tile : sheet->findChildren<SelectableTile*>())
        kinds << tile->objectName().mid(QStringLiteral("kindChip_").size());
    // Kinds not offered for adding, such as webdav in editSheetOfAHiddenKind, are absent from this
    // list.
    QCOMPARE(kinds, QStringList({"s3", "gcs", "azure_blob", "google_drive", "dropbox", "onedrive", "b2", "r2"}));
    // s3 is preselected, so its fields, including the access key, exist before any chip is
    // clicked.
    QVERIFY(harness.findIn<SelectableTile>(sheet, "kindChip_s3")->isSelected());
    QVERIFY(harness.findIn(sheet, "field_accessKey"));
    QCOMPARE(harness.findIn<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("Add Remote"));
    // The sheet takes most of the window's height.
    QTRY_VERIFY(sheet->height() > harness.window()->height() * 0.7);
}

void TestRemoteSheets::blankNameDoesNothing_data() {
    QTest::addColumn<QString>("name");
    // An empty and a whitespace-only name are both refused, so the name is trimmed before it is
    // tested for emptiness.
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
}

void TestRemoteSheets::blankNameDoesNothing() {
    QFETCH(QString, name);
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    type(harness.findIn<TextField>(sheet, "remoteNameField"), name);
    // A bucket value is filled in so that the refusal depends on the name alone.
    type(harness.findIn<TextField>(sheet, "field_bucket"), QStringLiteral("b"));
    harness.click(harness.findIn(sheet, "sheetSaveButton"));
    // Lets any queued save run before the checks, so a save that lands late would still fail the
    // test.
    QCoreApplication::processEvents();
    // The sheet stays open after the refused save.
    QVERIFY(harness.find<RemoteSheet>("addRemoteSheet"));
    QVERIFY(harness.state().remotes.isEmpty());
}

void TestRemoteSheets::nameWithoutFieldsAddsARemote() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    type(harness.findIn<TextField>(sheet, "remoteNameField"), QStringLiteral("  Bare  "));
    // Return in a one-line input saves, like the button.
    QTest::keyClick(harness.findIn<TextField>(sheet, "remoteNameField")->editor(), Qt::Key_Return);
    QTRY_VERIFY(!harness.find<RemoteSheet>("addRemoteSheet"));
    QTRY_COMPARE(harness.state().remotes.size(), 1);
    const CloudStorageRemote& added = harness.state().remotes.front();
    // Surrounding spaces are trimmed: "  Bare  " is saved as "Bare".
    QCOMPARE(added.name, QStringLiteral("Bare"));
    // With no chip clicked, the preselected s3 kind is saved.
    QCOMPARE(added.type, CloudStorageType::s3);
    // No field was typed into, so the saved config has no keys.
    QVERIFY(added.config.empty());
    // A card appears for the new remote's id.
    QTRY_VERIFY(harness.card(added.id));
}

void TestRemoteSheets::valuesAreTrimmedAndBlankOnesLeftOut() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    type(harness.findIn<TextField>(sheet, "remoteNameField"), QStringLiteral("Main"));
    type(harness.findIn<TextField>(sheet, "field_accessKey"), QStringLiteral("  AKIA  "));
    type(harness.findIn<TextField>(sheet, "field_secretKey"), QStringLiteral(" s3cret "));
    type(harness.findIn<TextField>(sheet, "field_region"), QStringLiteral("    "));
    type(harness.findIn<TextField>(sheet, "field_bucket"), QStringLiteral("chats"));
    harness.click(harness.findIn(sheet, "sheetSaveButton"));
    QTRY_COMPARE(harness.state().remotes.size(), 1);
    // Each value is trimmed and blank ones are dropped: the padded access and secret keys lose
    // their spaces, and the region of four spaces trims to empty and is left out, leaving three
    // keys.
    const StringMap expected{{"accessKey", "AKIA"}, {"secretKey", "s3cret"}, {"bucket", "chats"}};
    QCOMPARE(harness.state().remotes.front().config, expected);
}

void TestRemoteSheets::kindChangeDropsValuesAndKeepsTheName() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    type(harness.findIn<TextField>(sheet, "remoteNameField"), QStringLiteral("Mine"));
    type(harness.findIn<TextField>(sheet, "field_bucket"), QStringLiteral("typed"));

    // Changing the kind rebuilds the fields: s3's access key field disappears, gcs's credentials
    // field appears, and bucket, a field of both kinds, comes back empty.
    harness.click(harness.findIn(sheet, "kindChip_gcs"));
    QCOMPARE(sheet->selectedType(), CloudStorageType::gcs);
    QVERIFY(harness.findIn<SelectableTile>(sheet, "kindChip_gcs")->isSelected());
    QVERIFY(!harness.findIn<SelectableTile>(sheet, "kindChip_s3")->isSelected());
    QVERIFY(!harness.findIn(sheet, "field_accessKey"));
    QVERIFY(harness.findIn(sheet, "field_credentials"));
    QCOMPARE(harness.findIn<TextField>(sheet, "field_bucket")->text(), QString());
    // The name is not part of the kind's fields, so it survives the change.
    QCOMPARE(harness.findIn<TextField>(sheet, "remoteNameField")->text(), QStringLiteral("Mine"));

    // Choosing the same kind again also empties the inputs.
    type(harness.findIn<TextField>(sheet, "field_bucket"), QStringLiteral("again"));
    harness.click(harness.findIn(sheet, "kindChip_gcs"));
    QCOMPARE(harness.findIn<TextField>(sheet, "field_bucket")->text(), QString());

    harness.click(harness.findIn(sheet, "sheetSaveButton"));
    QTRY_COMPARE(harness.state().remotes.size(), 1);
    QCOMPARE(harness.state().remotes.front().type, CloudStorageType::gcs);
    // The re-selection emptied every field, so the gcs remote is saved with an empty config.
    QVERIFY(harness.state().remotes.front().config.empty());
}

void TestRemoteSheets::nameHintFollowsTheKind() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    QLineEdit* name = harness.findIn<TextField>(sheet, "remoteNameField")->lineEdit();
    // The hint is built from the kind key: s3 gives "my-s3-backup", and google_drive gives
    // "my-google_drive-backup".
    QCOMPARE(name->placeholderText(), QStringLiteral("my-s3-backup"));
    harness.click(harness.findIn(sheet, "kindChip_google_drive"));
    QCOMPARE(name->placeholderText(), QStringLiteral("my-google_drive-backup"));
    // The hint is no name: saving with the input empty does nothing.
    harness.click(harness.findIn(sheet, "sheetSaveButton"));
    // Lets a queued save run, if any, before the state is checked.
    QCoreApplication::processEvents();
    QVERIFY(harness.state().remotes.isEmpty());
}

void TestRemoteSheets::closingSavesNothing_data() {
    // false closes through the close button, true through Escape pressed in the name field.
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

void TestRemoteSheets::closingSavesNothing() {
    QFETCH(bool, escape);
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    QCOMPARE(harness.findIn<QPushButton>(sheet, "sheetCloseButton")->toolTip(), QStringLiteral("Cancel"));
    TextField* name = harness.findIn<TextField>(sheet, "remoteNameField");
    type(name, QStringLiteral("Unsaved"));
    if (escape)
        QTest::keyClick(name->editor(), Qt::Key_Escape);
    else
        harness.click(harness.findIn(sheet, "sheetCloseButton"));
    // Both ways close the sheet without saving the typed name.
    QTRY_VERIFY(!harness.find<RemoteSheet>("addRemoteSheet"));
    QVERIFY(harness.state().remotes.isEmpty());
}

void TestRemoteSheets::secretFields() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    TextField* secret = harness.findIn<TextField>(sheet, "field_secretKey");
    // The secret key field hides its text and offers a copy button but no reveal button; the plain
    // access key field shows its text and has no copy button.
    QCOMPARE(secret->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(secret->copyButton());
    QVERIFY(!secret->revealButton());
    TextField* plain = harness.findIn<TextField>(sheet, "field_accessKey");
    QCOMPARE(plain->lineEdit()->echoMode(), QLineEdit::Normal);
    QVERIFY(!plain->copyButton());

    // A pasted secret document stays obscured too.
    harness.click(harness.findIn(sheet, "kindChip_gcs"));
    TextField* credentials = harness.findIn<TextField>(sheet, "field_credentials");
    QVERIFY(credentials->lineEdit());
    // The gcs credentials field is obscured in the same way as the s3 secret key.
    QCOMPARE(credentials->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!credentials->revealButton());
}

void TestRemoteSheets::copyButtonCopiesTheTextAsTyped() {
    StorageScreenHarness harness;
    harness.show();
    RemoteSheet* sheet = openAdd(harness);
    TextField* secret = harness.findIn<TextField>(sheet, "field_secretKey");
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Known clipboard text is set first so an unchanged clipboard can be told apart from a copy.
    clipboard->setText(QStringLiteral("before"));

    // Nothing to copy: the clipboard keeps what it had.
    harness.click(secret->copyButton());
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    type(secret, QStringLiteral("  spaced secret "));
    harness.click(secret->copyButton());
    // The copy takes the text untrimmed, spaces included, unlike a save, which trims.
    QCOMPARE(clipboard->text(), QStringLiteral("  spaced secret "));
}

void TestRemoteSheets::editSheetOfAHiddenKind() {
    StorageScreenHarness harness;
    // The webdav remote is seeded directly because the add sheet offers no webdav chip.
    harness.seed({remote("w1", "Dav", CloudStorageType::webdav,
                         {{"url", "https://dav.example.com"}, {"user", "me"}, {"pass", "p4ss"}})});
    harness.show();
    RemoteSheet* sheet = openEdit(harness, "w1");
    QVERIFY(sheet);
    QCOMPARE(harness.findIn<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("Edit Remote"));
    QCOMPARE(harness.findIn<QLabel>(sheet, "kindName")->text(), QStringLiteral("WebDAV"));
    // The edit sheet shows the kind's name in a label and no chips, so the kind cannot be changed
    // here.
    QVERIFY(sheet->findChildren<SelectableTile*>().isEmpty());
    QCOMPARE(harness.findIn<TextField>(sheet, "remoteNameField")->text(), QStringLiteral("Dav"));
    QCOMPARE(harness.findIn<TextField>(sheet, "field_url")->text(), QStringLiteral("https://dav.example.com"));
    QCOMPARE(harness.findIn<TextField>(sheet, "field_user")->text(), QStringLiteral("me"));
    TextField* pass = harness.findIn<TextField>(sheet, "field_pass");
    QCOMPARE(pass->text(), QStringLiteral("p4ss"));
    // Stored secrets load into the field but stay obscured.
    QCOMPARE(pass->lineEdit()->echoMode(), QLineEdit::Password);
    // The path field exists for the kind even though the stored config has no path, and it is
    // empty.
    QCOMPARE(harness.findIn<TextField>(sheet, "field_path")->text(), QString());
    // In edit mode the name field shows no hint.
    QVERIFY(harness.findIn<TextField>(sheet, "remoteNameField")->lineEdit()->placeholderText().isEmpty());
}

void TestRemoteSheets::editReplacesTheWholeConfig() {
    StorageScreenHarness harness;
    CloudStorageRemote stored = s3Remote("r1", "Main");
    stored.autoSync = true;
    // A key that is no field of the kind does not survive an edit.
    stored.config.emplace_back("legacy", "old");
    harness.seed({stored});
    harness.show();
    RemoteSheet* sheet = openEdit(harness, "r1");
    TextField* name = harness.findIn<TextField>(sheet, "remoteNameField");
    // The field is prefilled with the stored name, so it is cleared first; typing alone would
    // append.
    name->lineEdit()->clear();
    type(name, QStringLiteral(" Renamed "));
    harness.findIn<TextField>(sheet, "field_secretKey")->lineEdit()->clear();
    type(harness.findIn<TextField>(sheet, "field_path"), QStringLiteral("  backups/ "));
    harness.click(harness.findIn(sheet, "sheetSaveButton"));
    QTRY_VERIFY(!harness.find<RemoteSheet>("editRemoteSheet"));

    QTRY_COMPARE(harness.state().remotes.front().name, QStringLiteral("Renamed"));
    const CloudStorageRemote& edited = harness.state().remotes.front();
    // Trace: the access key, region and bucket values stay, the cleared secret key is left out as
    // blank, the padded path trims to "backups/", and "legacy" is dropped because only the kind's
    // fields are written back.
    const StringMap expected{
        {"accessKey", "AKIAEXAMPLE"}, {"region", "eu-west-1"}, {"bucket", "chats"}, {"path", "backups/"}};
    QCOMPARE(edited.config, expected);
    // Auto-sync, the type and the creation time are not edited by the sheet and keep their stored
    // values.
    QVERIFY(edited.autoSync);
    QCOMPARE(edited.type, CloudStorageType::s3);
    QCOMPARE(edited.createdAt, stored.createdAt);
    // The emptied secret is gone from the secure store too.
    QTRY_VERIFY(!harness.secure.value(QStringLiteral("cloud_storage_remote_secrets")).has_value());
}

// QTEST_MAIN creates the QApplication that qApp in initTestCase and the clipboard test depend on,
// then runs every private slot in order.
QTEST_MAIN(TestRemoteSheets)
#include "tst_remote_sheets.moc"
