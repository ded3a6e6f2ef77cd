#include "platform/recycler.h"

#include "platform/trash.h"

namespace kestrune::platform {

namespace {

// Each item through the Trash, in list order; one failure does not stop the others.
class TrashRecycler final : public Recycler
{
public:
    std::optional<QString> recycle(const QStringList &paths) override
    {
        std::optional<QString> firstError;
        for (const QString &path : paths) {
            const TrashOutcome outcome = Trash::instance().moveToTrash(path);
            if (!outcome.success && !firstError)
                firstError = outcome.error;
        }
        return firstError;
    }
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(Recycler, TrashRecycler)

} // namespace kestrune::platform
