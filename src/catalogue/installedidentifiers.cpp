/*
 * Checks whether an earlier reading still holds by stamping its folders and Info.plists again, up
 * to the first difference.
 */
#include "catalogue/installedidentifiers.h"

namespace kestrune {

bool InstalledIdentifiers::isCurrent(const QStringList &currentFolders) const
{
    if (isTooRecent || folders != currentFolders)
        return false;
    for (qsizetype i = 0; i < folderStamps.size(); ++i) {
        // With two application folders, stamps 0 and 1 are taken through links and later ones are
        // not, matching how they were recorded.
        const bool isApplicationFolder = i < folders.size();
        if (platform::stampOf(folderStamps[i].first, isApplicationFolder) != folderStamps[i].second)
            return false;
    }
    for (const auto &[path, stamp] : infoPlistStamps) {
        if (platform::stampOf(path, true) != stamp)
            return false;
    }
    return true;
}

} // namespace kestrune
