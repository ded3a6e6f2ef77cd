#pragma once

#include "platform/locations.h"

#include <QString>

namespace kestrune::bench {

class BenchContext;

// A Mac layout under `folder`: root/Applications and home/Applications holding `bundles` bundles,
// most at the top, some one and two folders down, a few in the user's folder. Each bundle has a
// real-sized Info.plist (half of them binary), an executable, an icon file and `extraFiles` more
// files in nested folders.
bool buildCatalogueTree(const QString &folder, int bundles, int extraFiles = 0);

// That tree in the context's work folder, "mac-<bundles>", built on first use; empty when building
// failed. Rows that ask for the same number of bundles share it, and ask for the same extra files.
QString catalogueTree(BenchContext &context, int bundles, int extraFiles = 0);

// Points the platform at a Mac layout for the scope: <tree>/root as the platform root, <tree>/home
// as the home folder.
class TreeLocations final
{
public:
    explicit TreeLocations(const QString &tree);

private:
    platform::ServiceOverride<platform::Locations> m_override;
};

} // namespace kestrune::bench
