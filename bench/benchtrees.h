#pragma once

#include <QString>

namespace kestrune::bench {

// A Mac layout under `folder`: root/Applications and home/Applications holding `bundles` bundles,
// most at the top, some one and two folders down, a few in the user's folder. Each bundle has a
// real-sized Info.plist (half of them binary), an executable, an icon file and `extraFiles` more
// files in nested folders.
bool buildCatalogueTree(const QString &folder, int bundles, int extraFiles = 0);

} // namespace kestrune::bench
