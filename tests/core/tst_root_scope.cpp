/*
 * Checks ValueNotifier change signals and how RootScope serves providers. A watch keeps following
 * a provider across invalidate(), stops when its context object is destroyed, and family members
 * under each key take an override and are invalidated one at a time. g_made counts calls of the
 * counter factory, and init() resets it before each test. Containers made from it therefore start
 * at known values: 100 for the first, 200 for the second.
 */
#include <memory>
#include <stdexcept>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "platform/platform_services.h"

namespace {

using Text = AsyncValue<QString>;
using Counter = ValueNotifier<int>;

// Factory call counter; each new counterProvider container starts at g_made * 100.
int g_made = 0;

const Provider<Counter> counterProvider{"counterProvider", [](RootScope&) {
                                            ++g_made;
                                            return makeContainer<Counter>(g_made * 100);
                                        }};

// A family member starts at the length of its key.
const FamilyProvider<Counter, QString> counterFamily{
    "counterFamily", [](RootScope&, const QString& key) { return makeContainer<Counter>(int(key.size())); }};

// Builds a fresh exception_ptr on each call, so two failures with the same text differ only in
// that pointer.
AsyncError failure(const char* text) {
    return AsyncError{QString::fromLatin1(text), std::make_exception_ptr(std::runtime_error(text)), QString()};
}

} // namespace

// Registers AsyncValue<QString> so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Text)

class TestRootScope final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { g_made = 0; }
    void setStateAnnouncesOnlyAChange_data();
    void setStateAnnouncesOnlyAChange();
    void watchFollowsInvalidation();
    void watchEndsWithItsContext();
    void familyMembersTakeOverridesAndInvalidateAlone();
};

void TestRootScope::setStateAnnouncesOnlyAChange_data() {
    const AsyncError failed = failure("offline");
    QTest::addColumn<Text>("initial");
    QTest::addColumn<Text>("next");
    QTest::addColumn<int>("announced");
    // Rows with 0 expect no signal at all; the same AsyncError object placed in both columns
    // compares equal, so repeating it is not a change.
    QTest::newRow("loading again") << Text::loading() << Text::loading() << 0;
    QTest::newRow("the same data") << Text::data(QStringLiteral("a")) << Text::data(QStringLiteral("a")) << 0;
    QTest::newRow("other data") << Text::data(QStringLiteral("a")) << Text::data(QStringLiteral("b")) << 1;
    QTest::newRow("loading to data") << Text::loading() << Text::data(QString()) << 1;
    QTest::newRow("data to loading") << Text::data(QString()) << Text::loading() << 1;
    QTest::newRow("the same failure") << Text::error(failed) << Text::error(failed) << 0;
    // A retry that fails again is news even when its text is the same.
    QTest::newRow("a new failure, same text") << Text::error(failed) << Text::error(failure("offline")) << 1;
}

void TestRootScope::setStateAnnouncesOnlyAChange() {
    QFETCH(Text, initial);
    QFETCH(Text, next);
    QFETCH(int, announced);
    ValueNotifier<Text> notifier(initial);
    QSignalSpy changes(&notifier, &Watchable::changed);

    // The second set() always repeats the first, so it must never announce; the count shows only
    // whether the first set was a change.
    notifier.set(next);
    notifier.set(next);

    QCOMPARE(changes.size(), announced);
    QVERIFY(notifier.state() == next);
}

// The initial 100 is never reported, so a watch reports changes rather than the starting state.
// The sequence runs: set 101 is heard, invalidate brings 200, 102 on the old container is unheard,
// 201 is heard, the next invalidate brings 300, then 301. That gives the list below.
void TestRootScope::watchFollowsInvalidation() {
    RootScope scope(PlatformServices{});
    QObject context;
    QList<int> seen;
    scope.watch(counterProvider, &context, [&seen](int value) { seen << value; });
    // QPointer turns null once the old container is deleted; QTRY_VERIFY at the end allows that
    // deletion to come later than invalidate().
    QPointer<Counter> first = &scope.read(counterProvider);
    QCOMPARE(g_made, 1);

    first->set(101);
    scope.invalidate(counterProvider);
    // The new container is made at once and its state given; the old one is no longer heard.
    QCOMPARE(g_made, 2);
    first->set(102);
    scope.read(counterProvider).set(201);
    scope.invalidate(counterProvider);
    scope.read(counterProvider).set(301);

    QCOMPARE(seen, (QList<int>{101, 200, 201, 300, 301}));
    QTRY_VERIFY(!first);
}

// Only set(1) runs while the context is alive. Once the context is destroyed, the watch must hear
// neither sets on the container nor the state of a new container made by invalidate, so calls
// stays at 1.
void TestRootScope::watchEndsWithItsContext() {
    RootScope scope(PlatformServices{});
    auto context = std::make_unique<QObject>();
    int calls = 0;
    scope.watch(counterProvider, context.get(), [&calls](int) { ++calls; });
    scope.read(counterProvider).set(1);
    context.reset();

    scope.read(counterProvider).set(2);
    scope.invalidate(counterProvider);
    scope.read(counterProvider).set(3);

    QCOMPARE(calls, 1);
}

// The override replaces the family factory for this scope. It records each key it is called with
// and starts each container at ten times the call count. So a is 10, b is 20, and a made again is
// 30.
void TestRootScope::familyMembersTakeOverridesAndInvalidateAlone() {
    RootScope scope(PlatformServices{});
    QStringList made;
    scope.overrideProvider(counterFamily, [&made](RootScope&, const QString& key) {
        made << key;
        return makeContainer<Counter>(int(made.size()) * 10);
    });
    QObject context;
    QList<int> seenA;
    QList<int> seenB;
    scope.watch(counterFamily, QStringLiteral("a"), &context, [&seenA](int value) { seenA << value; });
    scope.watch(counterFamily, QStringLiteral("b"), &context, [&seenB](int value) { seenB << value; });
    QCOMPARE(made, (QStringList{"a", "b"}));
    // The reference to b's container is kept so the last check can show invalidating a left it in
    // place.
    Counter& b = scope.read(counterFamily, QStringLiteral("b"));

    scope.read(counterFamily, QStringLiteral("a")).set(11);
    // Invalidating a calls the factory for a alone, the third call, and its watch hears the new
    // value 30 at once.
    scope.invalidate(counterFamily, QStringLiteral("a"));
    scope.read(counterFamily, QStringLiteral("a")).set(31);
    b.set(21);
    // A key never read has nothing to drop.
    scope.invalidate(counterFamily, QStringLiteral("c"));

    // Key c was never read, so its invalidate made no factory call and made still lists three
    // keys.
    QCOMPARE(made, (QStringList{"a", "b", "a"}));
    QCOMPARE(seenA, (QList<int>{11, 30, 31}));
    QCOMPARE(seenB, QList<int>{21});
    QCOMPARE(&scope.read(counterFamily, QStringLiteral("b")), &b);
}

QTEST_GUILESS_MAIN(TestRootScope)
#include "tst_root_scope.moc"
