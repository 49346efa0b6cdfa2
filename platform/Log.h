// The system log.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// One line on standard error and the same line to syslog.
void NSLog(const QString& line);
// Tests capture the lines; an empty function returns to the default.
void setLogSinkForTesting(std::function<void(const QString&)> sink);

} // namespace platform
