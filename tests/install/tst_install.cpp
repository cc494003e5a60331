/*
 * Installs the build into a temporary prefix with cmake and checks the result as a user would meet
 * it. It checks that the application library and the web view module share one directory, and that
 * every installed binary resolves its run paths and its own libraries inside the prefix. It checks
 * that the desktop entry validates and names a square SVG icon, and that the program started from
 * the entry's Exec line shows its window and exits cleanly. initTestCase must succeed first, since
 * every test reads files from m_prefix. It also makes the test a child subreaper, so leftovers of
 * the program are reparented here for childrenOfThisTest and cleanupTestCase.
 */
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of runTool: exitCode stays -1 when the tool timed out or did not exit normally, so a
// check for 0 fails in both cases.
struct Run {
    int exitCode = -1;
    QString output;
};

// A tool run to its end within a bound; its output and errors together.
Run runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Two minutes bounds a cmake install, ldd or readelf run. On timeout the process is killed and
    // waited for, so no running process outlives the call, and the output is replaced by a note
    // naming the program.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish: ") + program};
    }
    // After a crash exitCode holds no meaningful value, so any exit other than NormalExit maps to
    // -1.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAll())};
}

// Processes whose parent is this test: the installed program's leftovers come back here, as the
// test is their subreaper.
QList<pid_t> childrenOfThisTest() {
    QList<pid_t> children;
    const QString self = QString::number(getpid());
    // Reads the status file of every numeric /proc entry; a process that ends between the listing
    // and the open is skipped by the failed open.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        // Compares the PPid value as text with this process's pid, e.g. a line "PPid:\t4211"
        // against "4211".
        const QRegularExpressionMatch parent =
            QRegularExpression(QStringLiteral("^PPid:\\s*(\\d+)$"), QRegularExpression::MultilineOption).match(text);
        if (!parent.hasMatch() || parent.captured(1) != self)
            continue;
        // An orphan that has ended waits for its subreaper: it is gone once reaped.
        if (text.contains(QRegularExpression(QStringLiteral("^State:\\s*Z"), QRegularExpression::MultilineOption))) {
            // WNOHANG reaps the zombie without blocking, and it is left out of the result so a
            // finished leftover never counts as still running.
            waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        children.append(pid);
    }
    return children;
}

// True only for strict descendants. The appended slash keeps "/tmp/ab" from counting as inside
// "/tmp/a", and a folder is not inside itself, which is why callers test equality separately.
bool insideOf(const QString& path, const QString& folder) {
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

} // namespace

class TestInstall final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void webViewModuleLiesBesideTheLibrary();
    void binariesResolveInsideThePrefix_data();
    void binariesResolveInsideThePrefix();
    void desktopEntryIsValid();
    void startsFromTheDesktopEntry();

private:
    // Paths under the temporary prefix; the BRIMLET_INSTALL_* directories are joined to it as
    // relative paths.
    QString installed(const QString& relative) const { return m_prefix.filePath(relative); }
    QString privateLib(const QString& name) const {
        return installed(QStringLiteral(BRIMLET_INSTALL_PRIVATE_LIBDIR "/") + name);
    }
    QString desktopEntry() const { return installed(QStringLiteral("share/applications/brimlet.desktop")); }

    // Both directories are removed with the test object. m_home serves as the program's HOME, so
    // its settings and runtime files stay out of the caller's home.
    QTemporaryDir m_prefix;
    QTemporaryDir m_home;
};

void TestInstall::initTestCase() {
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_home.isValid());
    // Descendants whose parent exits are reparented to this test instead of init, which is how
    // childrenOfThisTest finds them. It must be set before the program is started.
    QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    // Installs the existing build tree at BRIMLET_BUILD_DIR; the build must already have run.
    const Run install =
        runTool(QStringLiteral(BRIMLET_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(BRIMLET_BUILD_DIR),
                                                        QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void TestInstall::cleanupTestCase() {
    // A failed run must not leave the program behind.
    for (const pid_t pid : childrenOfThisTest()) {
        // SIGKILL followed by a blocking waitpid, so each leftover is both ended and reaped before
        // the test process exits.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void TestInstall::webViewModuleLiesBesideTheLibrary() {
    // The application loads the module from its own directory: the two must share one.
    const Run ldd = runTool(QStringLiteral("ldd"), {installed(QStringLiteral(BRIMLET_INSTALL_BINDIR "/brimlet"))});
    QCOMPARE(ldd.exitCode, 0);
    // Takes the path the loader resolves for the application library and compares canonical
    // directories, so symlinks in the temporary path cannot cause a mismatch.
    const QRegularExpressionMatch library =
        QRegularExpression(QStringLiteral("libbrimlet-app\\.so => (\\S+)")).match(ldd.output);
    QVERIFY2(library.hasMatch(), qPrintable(ldd.output));
    const QString libraryDir = QFileInfo(library.captured(1)).canonicalPath();
    QCOMPARE(libraryDir, QFileInfo(privateLib(QStringLiteral("libbrimlet-app.so"))).canonicalPath());
    QVERIFY(QFileInfo::exists(libraryDir + QStringLiteral("/libbrimlet-webview.so")));
}

// One row per installed ELF file, each checked by readelf and ldd below.
void TestInstall::binariesResolveInsideThePrefix_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("host") << QStringLiteral(BRIMLET_INSTALL_BINDIR "/brimlet");
    QTest::newRow("library") << QStringLiteral(BRIMLET_INSTALL_PRIVATE_LIBDIR "/libbrimlet-app.so");
    QTest::newRow("web view module") << QStringLiteral(BRIMLET_INSTALL_PRIVATE_LIBDIR "/libbrimlet-webview.so");
}

void TestInstall::binariesResolveInsideThePrefix() {
    QFETCH(QString, relative);
    const QString file = installed(relative);
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));

    const Run dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    QCOMPARE(dynamic.exitCode, 0);
    // readelf prints "Library runpath: [a:b]" or "Library rpath: [a:b]". The r\w*path pattern
    // covers both, and the capture holds the colon-separated list.
    const QRegularExpression runPath(QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library r\\w*path: \\[([^\\]]*)\\]"));
    for (const QRegularExpressionMatch& match : runPath.globalMatch(dynamic.output)) {
        for (const QString& entry : match.captured(1).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            // Every entry must be relative to the binary. With $ORIGIN expanded, "$ORIGIN/../lib"
            // from prefix/bin becomes prefix/bin/../lib, which cleanPath in insideOf reduces to
            // prefix/lib. The equality check admits an entry that resolves to the prefix itself.
            QVERIFY2(entry.startsWith(QLatin1String("$ORIGIN")), qPrintable(entry));
            QString expanded = entry;
            expanded.replace(QLatin1String("$ORIGIN"), QFileInfo(file).absolutePath());
            QVERIFY2(insideOf(expanded, m_prefix.path()) || QDir::cleanPath(expanded) == m_prefix.path(),
                     qPrintable(entry));
        }
    }

    // The loader must find every dependency, take nothing from the build or source tree, and
    // resolve every libbrimlet library to a path under the prefix.
    const Run ldd = runTool(QStringLiteral("ldd"), {file});
    QCOMPARE(ldd.exitCode, 0);
    QVERIFY2(!ldd.output.contains(QLatin1String("not found")), qPrintable(ldd.output));
    QVERIFY2(!ldd.output.contains(QLatin1String(BRIMLET_BUILD_DIR)), qPrintable(ldd.output));
    QVERIFY2(!ldd.output.contains(QLatin1String(BRIMLET_SOURCE_DIR)), qPrintable(ldd.output));
    const QRegularExpression own(QStringLiteral("libbrimlet[^ ]* => (\\S+)"));
    for (const QRegularExpressionMatch& match : own.globalMatch(ldd.output))
        QVERIFY2(insideOf(match.captured(1), m_prefix.path()), qPrintable(match.captured(0)));
}

void TestInstall::desktopEntryIsValid() {
    // The tool must exit 0 and print nothing, so warnings fail the test as well as errors.
    const Run validate = runTool(QStringLiteral("desktop-file-validate"), {desktopEntry()});
    QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(), qPrintable(validate.output));

    // Read as INI, the [Desktop Entry] group's Icon key is "Desktop Entry/Icon". The named
    // scalable hicolor SVG must parse and have equal default width and height.
    QSettings entry(desktopEntry(), QSettings::IniFormat);
    const QString icon = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
    QVERIFY(!icon.isEmpty());
    const QSvgRenderer renderer(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon)));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize().width(), renderer.defaultSize().height());
}

void TestInstall::startsFromTheDesktopEntry() {
    // Without a network of its own the program cannot reach an outside host.
    if (runTool(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}).exitCode != 0)
        QSKIP("no network namespace here: the installed program would reach outside hosts");

    QFile entry(desktopEntry());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Only an Exec line holding a single quoted path with no arguments matches. Its canonical path
    // must be the installed brimlet, so the entry launches this install and not a program found on
    // PATH.
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^Exec=\"([^\"]+)\"$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(entry.readAll()));
    QVERIFY(exec.hasMatch());
    const QString program = exec.captured(1);
    QCOMPARE(QFileInfo(program).canonicalFilePath(),
             QFileInfo(installed(QStringLiteral(BRIMLET_INSTALL_BINDIR "/brimlet"))).canonicalFilePath());

    // XDG_RUNTIME_DIR is expected to be owned by the user with mode 0700, hence the owner-only
    // permissions on a fresh directory in m_home.
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Nothing of the caller's session: no display, no session bus, a HOME of its own.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The offscreen platform lets the window be shown and exposed with no display server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Loads the library named by BRIMLET_INSTALL_PROBE into the program. The "install-probe:"
    // lines it writes to stderr are what the checks below parse.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BRIMLET_INSTALL_PROBE));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_home.path());
    // Runs in the child between fork and exec. unshare(CLONE_NEWNET) gives it an empty network
    // namespace; if that fails, _exit(97) ends the child before the program runs, and the
    // exit-code check then fails.
    process.setChildProcessModifier([] {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(97);
    });
    process.start(program, {});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Bounded: the probe closes the window as soon as it is on screen.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("still running; errors: ") +
                         QString::fromLocal8Bit(process.readAllStandardError())));
    }
    // Read after the process has ended, so it holds every probe line. Standard output is neither
    // merged nor checked.
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(errors));

    // The probe reports the window title and size, e.g. "install-probe: shown Brimlet 1024x768".
    QVERIFY2(errors.contains(QRegularExpression(QStringLiteral("install-probe: shown Brimlet \\d+x\\d+"))),
             qPrintable(errors));
    const QRegularExpression mapped(QStringLiteral("install-probe: mapped (\\S+)"));
    QStringList files;
    for (const QRegularExpressionMatch& match : mapped.globalMatch(errors))
        files.append(match.captured(1));
    QVERIFY2(!files.isEmpty(), qPrintable(errors));
    // Each mapped brimlet file must lie under the prefix. The path is tested against both the
    // canonical prefix and the prefix as given, since the two can differ when the temporary path
    // contains a symlink.
    for (const QString& file : files)
        QVERIFY2(insideOf(file, QFileInfo(m_prefix.path()).canonicalFilePath()) || insideOf(file, m_prefix.path()),
                 qPrintable(file));
    // The web view module loaded from the directory of the mapped libbrimlet-app.so.
    QVERIFY2(errors.contains(QStringLiteral("install-probe: module loaded ")), qPrintable(errors));

    // It closed through its window: the window state was kept in its own HOME.
    QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral(".config/Brimlet/window-state.conf"))));
    // Whatever it started has ended with it.
    QTRY_VERIFY_WITH_TIMEOUT(childrenOfThisTest().isEmpty(), 10000);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
