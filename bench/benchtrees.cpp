/*
 * Lays out a Mac-like folder tree of application bundles and can make it the platform's root and
 * home. A bundle's place, file sizes and plist format follow from its index and the counts,
 * without random numbers, so equal arguments give the same layout. The first failed write ends the
 * build.
 */
#include "benchtrees.h"

#include "benchcontext.h"
#include "benchsupport.h"

using namespace Qt::StringLiterals;

namespace kestrune::bench {

namespace {

// Where bundle `index` of `count` goes, relative to `folder`.
QString bundlePlace(int index, int count)
{
    // The shares are taken from the front of the index range. With 100 bundles, 0 to 4 go to the
    // user, 5 to 9 into suites, 10 to 29 into groups and 30 to 99 to the top. Integer division
    // leaves the user and suite shares empty below 20 bundles.
    const int user = count / 20; // 5 % in the user's Applications
    const int deep = count / 20; // 5 % two folders down
    const int grouped = count / 5; // 20 % one folder down
    const QString name = u"Application %1.app"_s.arg(index, 4, 10, QChar(u'0'));
    if (index < user)
        return u"home/Applications/"_s + name;
    if (index < user + deep)
        return u"root/Applications/Suites/Suite %1/"_s.arg(index % 5) + name;
    if (index < user + deep + grouped)
        return u"root/Applications/Group %1/"_s.arg(index % 10) + name;
    return u"root/Applications/"_s + name;
}

} // namespace

bool buildCatalogueTree(const QString &folder, int bundles, int extraFiles)
{
    for (int i = 0; i < bundles; ++i) {
        const QString bundle = folder + u'/' + bundlePlace(i, bundles);
        if (!writeFile(bundle + u"/Contents/Info.plist"_s, sampleInfoPlist(i, i % 2 == 1))
            || !writeFileOfSize(bundle + u"/Contents/MacOS/Application"_s, 40000 + 97 * i)
            || !writeFileOfSize(bundle + u"/Contents/Resources/AppIcon.icns"_s, 20000)
            || !writeFile(bundle + u"/Contents/PkgInfo"_s, "APPL????"))
            return false;
        for (int f = 0; f < extraFiles; ++f) {
            const QString path
                = u"%1/Contents/Resources/Group %2/Item %3/resource-%4.dat"_s.arg(bundle).arg(f % 10).arg(f % 3).arg(f);
            // Sizes run from 100 to 9099 bytes: f = 250 gives 9250 % 9000 + 100 = 350.
            if (!writeFileOfSize(path, 100 + (f * 37) % 9000))
                return false;
        }
    }
    return true;
}

QString catalogueTree(BenchContext &context, int bundles, int extraFiles)
{
    return context.tree(u"mac-%1"_s.arg(bundles),
                        [=](const QString &folder) { return buildCatalogueTree(folder, bundles, extraFiles); });
}

TreeLocations::TreeLocations(const QString &tree)
    : m_override(std::make_unique<platform::FixedLocations>(tree + u"/root"_s, tree + u"/home"_s))
{ }

} // namespace kestrune::bench
