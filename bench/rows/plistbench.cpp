// Reading a 4 MiB launch plist whose Program is made of "&amp;" entities, against reading a plain
// launch plist of the same size in the same run: entities must cost time linear in the size.

#include "benchcontext.h"
#include "benchregistry.h"
#include "benchsupport.h"
#include "platform/propertylist.h"

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

constexpr qsizetype plistBytes = 4 * 1024 * 1024;

QByteArray launchPlist(const QByteArray &unit)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "<key>Label</key><string>com.example.entities</string>\n<key>Program</key><string>";
    const QByteArray tail = "</string>\n</dict>\n</plist>\n";
    return head + unit.repeated((plistBytes - head.size() - tail.size()) / unit.size()) + tail;
}

// The Program's length, or -1 when the plist did not read.
qsizetype programLength(const QString &path)
{
    const std::optional<QVariant> plist = platform::readPropertyList(path);
    if (!plist)
        return -1;
    return plist->toMap().value(u"Program"_s).toString().size();
}

BenchResult run(BenchContext &context)
{
    BenchResult result;
    const QString folder = context.tree(u"entity-plists"_s, [](const QString &path) {
        return writeFile(path + u"/entities.plist"_s, launchPlist("&amp;"))
            && writeFile(path + u"/plain.plist"_s, launchPlist("plain"));
    });
    if (folder.isEmpty()) {
        result.note = u"could not write the plists"_s;
        return result;
    }
    qsizetype entities = 0;
    qsizetype plain = 0;
    const auto [ours, baseline] = bestOfInTurns(
        context.repetitions(), [&] { entities = programLength(folder + u"/entities.plist"_s); },
        [&] { plain = programLength(folder + u"/plain.plist"_s); });
    const double ratio = ours / baseline;
    const qsizetype units = (plistBytes - 200) / 5;
    result.ours = milliseconds(ours);
    result.baseline = milliseconds(baseline) + u" (plain 4 MiB plist)"_s;
    result.result = times(ratio);
    result.met = entities > units && plain > 5 * units && entities * 5 == plain && ratio <= 3.0 && ours < 1000;
    result.note = u"%1 characters from entities, %2 from plain text"_s.arg(entities).arg(plain);
    return result;
}

} // namespace

KESTRUNE_BENCH_ROW(25,
                   BenchRow {u"entity-plist"_s, u"readPropertyList(), 4 MiB of &amp; entities"_s, u"≤ 3.00×"_s, false,
                             run});

} // namespace kestrune::bench
