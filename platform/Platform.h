// The services the rest of the program relies on from the desktop. Each section has its own
// header; this one brings them all, for code that uses many of them.
#pragma once

#include "platform/Application.h"
#include "platform/Defaults.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
