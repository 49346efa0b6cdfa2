#include "companion/CompanionUI.h"

namespace companion {

namespace {
int g_moduleType = 0;
}

void SetModuleType(int moduleType)
{
    g_moduleType = moduleType;
}

int ModuleType()
{
    return g_moduleType;
}

void ShowEditUI(int, const QString&, QPointF, const std::optional<platform::Path>&)
{
    // TODO(presets): the preset editor
}

} // namespace companion
