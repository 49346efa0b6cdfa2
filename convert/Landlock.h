// A file-system sandbox for an engine we cannot ask to confine itself (Ghostscript has -dSAFER,
// MuPDF has nothing alike): a Landlock ruleset made before the child starts and applied in it
// just before exec, so the engine and everything it loads can open only the paths named here.
#pragma once

#include "files/UniqueFd.h"

#include <string>
#include <vector>

namespace convert {

class LandlockRules
{
public:
    LandlockRules() = default;

    // The ruleset: the system folders a program loads its libraries and data from, read only;
    // `readable` files read only; `writable` folders read, written and created in. Nothing
    // else can be opened, and no TCP connection made where the kernel can forbid it. False
    // with a reason when the kernel offers no Landlock or a path cannot be opened.
    bool build(const std::vector<std::string>& readable, const std::vector<std::string>& writable,
               std::string* why);
    // False when the kernel offers no Landlock at all (not built in, or not enabled at boot, as
    // on a stock Debian 12 kernel).
    static bool available();
    // For ChildSetup::landlockRuleset; -1 before build() succeeded.
    int descriptor() const { return m_fd.get(); }

private:
    files::UniqueFd m_fd;
};

} // namespace convert
