/*
 * Gives a device's display name: the name alone when it already contains the manufacturer,
 * ignoring case, otherwise manufacturer and name.
 */
#include "capture/audiodevice.h"

QString AudioDevice::displayName() const
{
    if (manufacturer.isEmpty() || name.toLower().contains(manufacturer.toLower()))
        return name;
    return manufacturer + QLatin1Char(' ') + name;
}
