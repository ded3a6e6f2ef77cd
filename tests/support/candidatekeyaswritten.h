#pragma once

#include <optional>

#include <QString>

namespace kestrune::test {

// The leftovers naming rule as written, step by step on whole lower-cased copies: what
// OrphanFinder::candidateKey(), which reads ASCII names in place, must agree with.
std::optional<QString> candidateKeyAsWritten(const QString &name);

} // namespace kestrune::test
