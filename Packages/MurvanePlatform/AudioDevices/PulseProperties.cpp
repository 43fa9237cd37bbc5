/*
 * Turns what libpulse reports into plain values: pulseDevice() copies a device's texts, properties
 * and sample spec into an AudioDevice, and pulseStreamProcessId() picks a process number out of a
 * stream's properties. Both read without keeping any state, and a missing text becomes an empty
 * string rather than an error.
 */
#include "MurvanePlatform/AudioDevices/PulseProperties.h"

#include <QByteArray>

namespace murvane {

namespace {
QString pulseDeviceProperty(const pa_proplist *properties, const char *key)
{
    // pa_proplist_gets must not be given a null list, and it returns null for an absent key.
    const char *value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

QString pulseDeviceText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}
} // namespace

AudioDevice pulseDevice(const char *name, const char *description, const pa_proplist *properties,
                        const pa_sample_spec &spec, const char *activePort)
{
    AudioDevice device;
    device.uniqueID = pulseDeviceText(name);
    device.name = pulseDeviceText(description);
    device.modelID = pulseDeviceProperty(properties, PA_PROP_DEVICE_PRODUCT_NAME);
    // The product name wins; the product id fills in only when the name is absent or empty.
    if (device.modelID.isEmpty())
        device.modelID = pulseDeviceProperty(properties, PA_PROP_DEVICE_PRODUCT_ID);
    device.manufacturer = pulseDeviceProperty(properties, PA_PROP_DEVICE_VENDOR_NAME);
    device.transport = pulseDeviceProperty(properties, PA_PROP_DEVICE_BUS);
    // A bus the server reported is kept; only without one does the class "abstract" give
    // "virtual".
    if (device.transport.isEmpty() && pulseDeviceProperty(properties, PA_PROP_DEVICE_CLASS) == QLatin1String("abstract"))
        device.transport = QStringLiteral("virtual");
    device.formFactor = pulseDeviceProperty(properties, PA_PROP_DEVICE_FORM_FACTOR);
    device.masterDevice = pulseDeviceProperty(properties, PA_PROP_DEVICE_MASTER_DEVICE);
    device.activePort = pulseDeviceText(activePort);
    device.sampleRate = spec.rate;
    device.channels = spec.channels;
    return device;
}

// PipeWire's own record of the client's process comes first: the client chooses
// "application.process.id" itself.
qint32 pulseStreamProcessId(const pa_proplist *properties)
{
    if (!properties)
        return 0;
    for (const char *key : {"pipewire.sec.pid", PA_PROP_APPLICATION_PROCESS_ID}) {
        if (const char *text = pa_proplist_gets(properties, key)) {
            bool ok = false;
            const qint32 pid = QByteArray(text).toInt(&ok);
            // A text such as "12ab", "0" or "-5" is passed over and the next key is tried.
            if (ok && pid > 0)
                return pid;
        }
    }
    return 0;
}

} // namespace murvane
