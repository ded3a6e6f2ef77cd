// Every name in nine Library folders goes through candidateKey(), whose reading of ASCII names in
// place must agree with the naming rule as written: whatever the name, the two give the same key.

#include "fuzzsupport.h"

#include "orphans/candidatekey.h"
#include "support/candidatekeyaswritten.h"

using namespace Qt::StringLiterals;
using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = fuzz::textOf(data, size);
    const std::optional<QString> key = OrphanFinder::candidateKey(name);
    fuzz::check(key == test::candidateKeyAsWritten(name), "candidateKey() differs from the rule as written");
    if (key)
        fuzz::check(name.startsWith(*key), "the key is not the beginning of the name");
    return 0;
}
