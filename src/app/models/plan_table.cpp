/*
 * Estimates processor count, memory and disk for a plan id by trying a fixed list of rules in
 * order: exact id lists, regular expressions whose captures feed a small sizing function, and
 * prefixes whose remainder is parsed. Each rule tests the lower-case id, the raw id or the
 * upper-cased raw id, and some rules also require a literal in the raw id. Products are computed
 * in 64 bits and clamped into int, and captures that don't parse fall back to per-rule defaults.
 * The first rule that applies decides, and an unknown id gives zeros.
 */
#include "models/plan_table.h"

#include <limits>
#include <optional>
#include <vector>

#include <QRegularExpression>
#include <QStringList>

namespace {

// Products of captured numbers are kept within int.
int clampToInt(qint64 value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// Any text that toInt rejects, including empty text and digit runs too long for int, yields the
// fallback.
int intOr(QStringView text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

int capturedInt(const QRegularExpressionMatch& match, int group, int fallback) {
    return intOr(match.capturedView(group), fallback);
}

// Disk by processor count: 1 or fewer gives 25, 2 gives 55, 3 or 4 gives 80, and anything above
// gives 160.
int vultrDisk(int cpu) {
    if (cpu <= 1)
        return 25;
    if (cpu == 2)
        return 55;
    if (cpu <= 4)
        return 80;
    return 160;
}

// An explicit second part wins when it parses, otherwise twice the processor count. Without a
// second part, 400 maps to 8 and 200 to 4, a single processor to 1, and the rest to twice the
// count.
int nfComputeMemory(const QStringList& parts, int p, qint64 cpu) {
    if (parts.size() >= 2)
        return intOr(parts.at(1), clampToInt(2 * cpu));
    if (p == 400)
        return 8;
    if (p == 200)
        return 4;
    if (cpu == 1)
        return 1;
    return clampToInt(2 * cpu);
}

using Sizes = PlanTable::Sizes;

Sizes sizes(qint64 cpu, qint64 memory, qint64 storage) {
    return Sizes{clampToInt(cpu), clampToInt(memory), clampToInt(storage)};
}

// A plan id as the rules look at it: the raw id and the id in lower case.
struct PlanId {
    // Refers to the caller's string, so a PlanId must not outlive the id passed to sizesFor.
    const QString& raw;
    QString lower;
};

// Which form of the plan id a rule tests.
enum class Subject { lower, raw, rawUpper };

// One row of the plan table. Rows are tried in order; the first whose test holds gives the sizes.
struct PlanRule {
    enum class Kind { exact, pattern, prefix };
    using FromMatch = Sizes (*)(const QRegularExpressionMatch&);
    using FromRest = Sizes (*)(QStringView);

    Kind kind = Kind::exact;
    Subject subject = Subject::lower;
    QStringList ids;               // exact: any of these ids
    Sizes fixed{};                 // exact
    QRegularExpression pattern;    // pattern: a match anywhere, unless anchored
    FromMatch fromMatch = nullptr; // pattern
    QString prefix;                // prefix: the lower-case id starts with it
    FromRest fromRest = nullptr;   // prefix: sizes from the rest of the id
    QString rawHolds;              // when set, the raw id must hold this too

    // The raw-id requirement is checked before the subject is chosen, so it always tests the raw
    // text whatever the rule's subject is.
    std::optional<Sizes> apply(const PlanId& id) const {
        if (!rawHolds.isEmpty() && !id.raw.contains(rawHolds))
            return std::nullopt;
        const QString subjectText = subject == Subject::lower ? id.lower
                                    : subject == Subject::raw ? id.raw
                                                              : id.raw.toUpper();
        switch (kind) {
        case Kind::exact:
            if (ids.contains(subjectText))
                return fixed;
            return std::nullopt;
        case Kind::pattern:
            if (const QRegularExpressionMatch match = pattern.match(subjectText); match.hasMatch())
                return fromMatch(match);
            return std::nullopt;
        case Kind::prefix:
            if (subjectText.startsWith(prefix))
                return fromRest(QStringView(subjectText).mid(prefix.size()));
            return std::nullopt;
        }
        return std::nullopt;
    }
};

PlanRule exact(QStringList ids, Sizes fixed, Subject subject = Subject::lower) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::exact;
    rule.subject = subject;
    rule.ids = std::move(ids);
    rule.fixed = fixed;
    return rule;
}

PlanRule pattern(const char* expression, PlanRule::FromMatch fromMatch, Subject subject = Subject::lower,
                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::pattern;
    rule.subject = subject;
    rule.pattern = QRegularExpression(QString::fromLatin1(expression), options);
    rule.fromMatch = fromMatch;
    return rule;
}

// "$" would also match before a final line break: anchored rows match the whole text.
PlanRule whole(const char* expression, PlanRule::FromMatch fromMatch, Subject subject = Subject::lower,
               QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
    PlanRule rule = pattern(expression, fromMatch, subject, options);
    // setPattern keeps the options given to pattern, so a caseless anchored row stays caseless.
    rule.pattern.setPattern(QRegularExpression::anchoredPattern(QString::fromLatin1(expression)));
    return rule;
}

PlanRule prefix(const char* start, PlanRule::FromRest fromRest) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::prefix;
    rule.prefix = QString::fromLatin1(start);
    rule.fromRest = fromRest;
    return rule;
}

// The literal is tested case-sensitively against the raw id, so an id written in lower case never
// passes these rows.
PlanRule onOracle(PlanRule rule) {
    rule.rawHolds = QStringLiteral("VM.Standard");
    return rule;
}

const std::vector<PlanRule>& planRules() {
    using M = const QRegularExpressionMatch&;
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    // Rows are tried top to bottom and unanchored patterns match anywhere in the id. A more
    // specific row therefore has to sit above a looser one that would also match, as the numbered
    // A1.Flex row does above the bare one.
    static const std::vector<PlanRule> rules = {
        exact({"starter", "basic"}, {1, 1, 10}),
        exact({"standard"}, {2, 2, 10}),
        exact({"performance"}, {4, 4, 10}),
        exact({"professional"}, {8, 8, 10}),
        exact({"e2-micro"}, {1, 1, 10}),
        exact({"e2-small"}, {1, 2, 10}),
        exact({"e2-medium"}, {1, 4, 10}),
        pattern("(e2|n2|n1)-standard-(\\d+)",
                [](M m) {
                    // "e2-standard-4" gives n = 4, so 4 processors, 16 GB of memory and 80 GB of
                    // disk; digits too long for int fall back to 2.
                    const qint64 n = capturedInt(m, 2, 2);
                    return sizes(n, 4 * n, 20 * n);
                }),
        exact({"t3.micro"}, {2, 1, 8}),
        exact({"t3.small"}, {2, 2, 8}),
        exact({"t3.medium"}, {2, 4, 8}),
        exact({"t3.large"}, {2, 8, 8}),
        exact({"t3.xlarge"}, {4, 16, 8}),
        exact({"t3.2xlarge"}, {8, 32, 8}),
        exact({"m5.large"}, {2, 8, 8}),
        exact({"m5.xlarge"}, {4, 16, 8}),
        exact({"m5.2xlarge"}, {8, 32, 8}),
        exact({"Standard_D2s_v3", "Standard_D2ds_v4"}, {2, 8, 16}, Subject::raw),
        exact({"Standard_E2s_v3"}, {2, 16, 32}, Subject::raw),
        exact({"Standard_D4s_v3", "Standard_D4ds_v4"}, {4, 16, 32}, Subject::raw),
        exact({"Standard_E4s_v3"}, {4, 32, 64}, Subject::raw),
        exact({"Standard_D8s_v3"}, {8, 32, 64}, Subject::raw),
        pattern("vc2-(\\d+)c-(\\d+)gb",
                [](M m) {
                    // "vc2-2c-4gb" gives 2 processors, 4 GB of memory and, from vultrDisk, 55 GB
                    // of disk.
                    const int cpu = capturedInt(m, 1, 0);
                    return Sizes{cpu, capturedInt(m, 2, 0), vultrDisk(cpu)};
                }),
        pattern("g[67]-standard-(\\d+)",
                [](M m) {
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 40 * n);
                }),
        pattern("s-(\\d+)vcpu-(\\d+)gb",
                [](M m) {
                    // Disk follows memory, not processors: "s-2vcpu-4gb" gives 2 / 4 / 80.
                    const qint64 memory = capturedInt(m, 2, 0);
                    return sizes(capturedInt(m, 1, 0), memory, 20 * memory);
                }),
        whole("c-(\\d+)",
              [](M m) {
                  // Anchored, so only an id made of "c-" and digits alone matches; "c-4" gives 4 /
                  // 8 / 100.
                  const qint64 n = capturedInt(m, 1, 0);
                  return sizes(n, 2 * n, 25 * n);
              }),
        pattern("cx(\\d)3",
                [](M m) {
                    // Only one digit is captured: "cx23" gives 2 / 4 / 40, while "cx113" does not
                    // match.
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 20 * n);
                }),
        pattern("performance-(\\d+)x",
                [](M m) {
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 20 * n);
                }),
        onOracle(pattern(
            "E2\\.1\\.Micro|e2\\.1\\.micro",
            [](M) {
                return Sizes{1, 1, 50};
            },
            Subject::raw)),
        onOracle(pattern(
            "A1\\.Flex[:\\-](\\d+)[:\\-](\\d+)",
            [](M m) {
                // The numbers may be separated by colons or hyphens in any mix:
                // "VM.Standard.A1.Flex:2:12" gives 2 / 12 / 50. Disk is always 50 here.
                return Sizes{capturedInt(m, 1, 1), capturedInt(m, 2, 6), 50};
            },
            Subject::raw, caseless)),
        onOracle(pattern(
            "A1\\.Flex|a1\\.flex",
            [](M) {
                return Sizes{1, 6, 50};
            },
            Subject::raw)),
        whole(
            "V9(\\d)",
            [](M m) {
                // The digit after "V9" picks the row: 3, 4 and 5 have their own sizes, and any
                // other digit takes 4 / 8 / 150.
                switch (m.capturedView(1).toInt()) {
                case 3:
                    return Sizes{4, 12, 200};
                case 4:
                    return Sizes{6, 16, 300};
                case 5:
                    return Sizes{8, 30, 400};
                default:
                    return Sizes{4, 8, 150};
                }
            },
            Subject::rawUpper, caseless),
        pattern(
            "[db]2-(\\d+)",
            [](M m) {
                // Processors are half the number, rounded up: "d2-4" gives 2 / 4 / 40 and "d2-3"
                // gives 2 / 3 / 30.
                const qint64 n = capturedInt(m, 1, 2);
                return sizes((n + 1) / 2, n, 10 * n);
            },
            Subject::lower, caseless),
        prefix("nf-compute-",
               [](QStringView rest) {
                   // The rest is split on hyphens, and the first part divided by 100 (integer
                   // division) is the processor count, with 100 as the fallback. "nf-compute-200"
                   // gives 2 / 4 / 20, and "nf-compute-400-16" gives 4 / 16 / 80.
                   const QStringList parts = rest.toString().split(QLatin1Char('-'));
                   const int p = intOr(parts.first(), 100);
                   const qint64 cpu = p / 100;
                   const qint64 memory = nfComputeMemory(parts, p, cpu);
                   return sizes(cpu, memory, 5 * memory);
               }),
        prefix("sandbox-",
               [](QStringView rest) {
                   QString memory = rest.toString();
                   // Every "gb" is removed, not just a trailing one, and memory falls back to 2
                   // when the rest does not parse: "sandbox-4gb" gives 1 / 4 / 10.
                   memory.remove(QLatin1String("gb"));
                   return Sizes{1, intOr(memory, 2), 10};
               }),
    };
    return rules;
}

} // namespace

namespace PlanTable {

Sizes sizesFor(const QString& planId) {
    // The lower-case copy is made once here and shared by every rule, not made again for each
    // test.
    const PlanId id{planId, planId.toLower()};
    for (const PlanRule& rule : planRules()) {
        if (const std::optional<Sizes> sizes = rule.apply(id))
            return *sizes;
    }
    return {0, 0, 0};
}

} // namespace PlanTable
