// What the sound server's property lists say of a device and of a recording stream. Any client of
// the server can set these, so they are read as outside text.
#pragma once

#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <pulse/proplist.h>
#include <pulse/sample.h>

namespace murvane {

// A source or sink as the server describes it (null texts and a null list read as empty).
AudioDevice pulseDevice(const char *name, const char *description, const pa_proplist *properties,
                        const pa_sample_spec &spec, const char *activePort);

// The process a recording stream belongs to; 0 when its properties name none.
qint32 pulseStreamProcessId(const pa_proplist *properties);

} // namespace murvane
