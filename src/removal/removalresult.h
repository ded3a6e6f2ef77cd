#pragma once

#include "platform/trashentries.h"

#include <optional>

#include <QString>

namespace kestrune {

// What became of one item that an uninstall or a clean-up was given.
struct RemovalResult
{
    enum class Outcome {
        moved, // it is in the Trash
        failed, // it was to move and is still in place, or never was there
        skipped, // left in place on purpose: unreadable, or its application could not be moved
        notSelected, // the user did not tick it
        dryRun, // it would have moved
    };

    QString path;
    Outcome outcome = Outcome::failed;
    std::optional<QString> error; // why it did not move; absent when it moved or was not meant to
    // The Trash entry it became, when it moved and the Trash told where.
    std::optional<platform::TrashEntries::Entry> trashEntry {};

    friend bool operator==(const RemovalResult &, const RemovalResult &) = default;
};

// The case name ("moved", "notSelected", ...), as kestrune-cli writes it.
QString caseName(RemovalResult::Outcome outcome);

} // namespace kestrune
