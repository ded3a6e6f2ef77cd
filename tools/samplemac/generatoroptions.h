#pragma once

#include <QString>

namespace kestrune::samplemac {

struct GeneratorOptions
{
    // Where the sample Mac goes: a missing or empty folder, as an absolute path.
    QString folder;
    // How many applications to install; the hand-made ones come first.
    int applications = 0;
    // Data files each application leaves in its Library folders (and each removed one left).
    int leftoversPerApp = 12;
    quint64 seed = 1;
    // When above the files the tree holds anyway, bundles get small asset files up to this count.
    qint64 files = 0;
    // When above 0, no large file (payload, cache, disk image) is made longer than this.
    qint64 maxFileBytes = 0;
    // The folder holding kestrune-sample-app and kestrune-sample-app-stubborn.
    QString sampleAppFolder;
};

} // namespace kestrune::samplemac
