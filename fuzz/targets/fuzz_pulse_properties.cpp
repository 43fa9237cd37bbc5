// Property lists of the sound server, which any of its clients can set: a device reads its texts
// as they are (valid UTF-8 or empty) and its format as stated, and a recording stream names a
// process only by a positive decimal number.
//
// Input: lines of "key=value" (the value's bytes as they come; "\n" ends it), the first line
// giving the device's name, the second its description.
#include "FuzzSupport.h"

#include "MurvanePlatform/AudioDevices/PulseProperties.h"

#include <pulse/proplist.h>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QList<QByteArray> lines = fuzz::bytes(data, size).split('\n');
    pa_proplist *properties = pa_proplist_new();
    static const char *knownKeys[] = {PA_PROP_DEVICE_PRODUCT_NAME, PA_PROP_DEVICE_PRODUCT_ID, PA_PROP_DEVICE_VENDOR_NAME,
                                      PA_PROP_DEVICE_BUS,          PA_PROP_DEVICE_CLASS,      PA_PROP_DEVICE_FORM_FACTOR,
                                      PA_PROP_DEVICE_MASTER_DEVICE, PA_PROP_APPLICATION_PROCESS_ID, "pipewire.sec.pid"};
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype equals = line.indexOf('=');
        if (equals < 1)
            continue;
        QByteArray key = line.left(equals);
        // A digit names one of the keys that are read, so the fuzzer need not find their spelling.
        if (key.size() == 1 && key.at(0) >= '0' && key.at(0) <= '8')
            key = knownKeys[key.at(0) - '0'];
        const QByteArray value = line.mid(equals + 1);
        // Set as raw bytes (NUL-terminated or not), as a client may send them.
        pa_proplist_set(properties, key.constData(), value.constData(), size_t(value.size()) + (i % 2));
    }
    const QByteArray name = lines.value(0);
    const QByteArray description = lines.value(1);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(size * 97), uint8_t(size)};
    const AudioDevice device = pulseDevice(name.constData(), description.constData(), properties, spec, nullptr);
    fuzz::check(device.sampleRate == spec.rate && device.channels == spec.channels, "the format is the stated one");
    for (const QString &text : {device.modelID, device.manufacturer, device.transport, device.formFactor, device.masterDevice})
        fuzz::check(!text.contains(QChar(0)), "a device text holds no NUL", text);

    const qint32 pid = pulseStreamProcessId(properties);
    fuzz::check(pid >= 0, "a stream's process is positive or none", QString::number(pid));
    if (pid > 0) {
        bool named = false;
        for (const char *key : {"pipewire.sec.pid", PA_PROP_APPLICATION_PROCESS_ID}) {
            if (const char *text = pa_proplist_gets(properties, key))
                named = named || QByteArray(text).trimmed().toInt() == pid;
        }
        fuzz::check(named, "the process is the one a property names", QString::number(pid));
    }
    fuzz::check(pulseStreamProcessId(nullptr) == 0, "no properties name no process");
    pa_proplist_free(properties);
    return 0;
}
