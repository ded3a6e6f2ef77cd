#pragma once

#include <QString>

// Small operations on path text, without touching the file system.
namespace kestrune::platform {

// The path without its trailing slashes; "/" (and "//…") stays "/", "" stays "".
inline QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace kestrune::platform
