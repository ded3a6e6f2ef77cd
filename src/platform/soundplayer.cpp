#include "platform/soundplayer.h"

#include <canberra.h>
#include <dlfcn.h>

namespace kestrune::platform {

namespace {

// ALSA prints its own errors on standard error when no sound card answers; the program writes no
// log, so its error handler is replaced by one that drops them. libasound is loaded by canberra's
// ALSA driver anyway; it is opened here only to reach the handler before the driver first plays,
// and when it is absent there is nothing to silence.
void quietAlsaErrors(const char *, int, const char *, int, const char *, ...)
{ }

void silenceAlsa()
{
    void *alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(&quietAlsaErrors);
    // The library stays loaded for the life of the process, with the handler in place.
}

class CanberraSoundPlayer final : public SoundPlayer
{
public:
    ~CanberraSoundPlayer() override
    {
        if (m_context != nullptr)
            ca_context_destroy(m_context);
    }

    void play(const QString &eventId) override
    {
        if (!m_opened) {
            m_opened = true;
            silenceAlsa();
            if (ca_context_create(&m_context) != CA_SUCCESS)
                m_context = nullptr;
            else
                ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Kestrune", CA_PROP_APPLICATION_ID,
                                        "app.velmora.kestrune", nullptr);
        }
        if (m_context == nullptr)
            return;
        const QByteArray event = eventId.toUtf8();
        // The outcome is not looked at: without a device or a theme there is simply no sound.
        ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event.constData(), nullptr);
    }

private:
    bool m_opened = false;
    ca_context *m_context = nullptr;
};

} // namespace

KESTRUNE_PLATFORM_SERVICE_DEFAULT(SoundPlayer, CanberraSoundPlayer)

} // namespace kestrune::platform
