// Application names and the names in three Library folders are compared through normalizedName():
// whatever the text, it ends without a crash and keeps only lower-case letters and numbers, and the
// name's extension split gives back the name.

#include "fuzzsupport.h"

#include "discovery/normalizedname.h"
#include "discovery/pathnames.h"

using namespace Qt::StringLiterals;
using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = fuzz::textOf(data, size);
    const QString normalized = RelatedFilesFinder::normalizedName(name);
    for (const uint c : normalized.toUcs4())
        fuzz::check(QChar::isLetterOrNumber(char32_t(c)), "kept a character that is no letter or number");
    fuzz::check(RelatedFilesFinder::normalizedName(normalized) == normalized, "a normalised name changes again");

    const QString extension = PathNames::pathExtension(name);
    const QString stem = PathNames::deletingPathExtension(name);
    if (extension.isEmpty() && stem == name)
        return 0;
    fuzz::check(stem + u'.' + extension == name, "the stem and the extension do not make up the name");
    fuzz::check(!stem.isEmpty() && !extension.contains(u'.'), "the extension is not what follows the last dot");
    return 0;
}
