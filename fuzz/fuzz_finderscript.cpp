// The authorised move hands its items to the script runner as a Finder script: what the builder
// writes for any list of paths, the runner's parser must read back to the very same paths; and any
// text the parser accepts is exactly what the builder writes for the paths it read, so no other
// text can slip a path past it.

#include "fuzzsupport.h"

#include "platform/scriptrunner.h"
#include "removal/finderdeletescript.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

using namespace Qt::StringLiterals;
using namespace kestrune;

namespace {

QString pathFrom(FuzzedDataProvider &provider)
{
    const std::string bytes = provider.ConsumeRandomLengthString(300);
    const auto *raw = reinterpret_cast<const uint8_t *>(bytes.data());
    return u'/' + fuzz::textOf(raw, bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The bytes as a script.
    const QString text = fuzz::textOf(data, size);
    QString error;
    const std::optional<QStringList> parsed = platform::parseFinderDeleteScript(text, &error);
    if (parsed) {
        fuzz::check(!parsed->isEmpty(), "an empty list was accepted");
        for (const QString &path : *parsed)
            fuzz::check(path.startsWith(u'/'), "a path that is not absolute was accepted");
        fuzz::check(TrashService::detail::finderDeleteScript(*parsed) == text,
                    "accepted a text that the builder would not write");
    } else {
        fuzz::check(!error.isEmpty(), "a refused script without a reason");
    }

    // The bytes as a list of paths.
    FuzzedDataProvider provider(data, size);
    QStringList paths;
    const int count = provider.ConsumeIntegralInRange<int>(1, 6);
    for (int i = 0; i < count; ++i)
        paths.append(pathFrom(provider));
    const QString script = TrashService::detail::finderDeleteScript(paths);
    const std::optional<QStringList> readBack = platform::parseFinderDeleteScript(script, &error);
    fuzz::check(readBack.has_value(), "the parser refuses what the builder wrote");
    fuzz::check(*readBack == paths, "the parser reads other paths than the builder wrote");
    return 0;
}
