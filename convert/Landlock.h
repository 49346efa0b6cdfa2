// A file-system sandbox for an engine we cannot ask to confine itself (Ghostscript has -dSAFER,
// MuPDF has nothing alike): a Landlock ruleset made before the child starts and applied in it
// just before exec, so the engine and everything it loads can open only the paths named here.
#pragma once

#include "files/UniqueFd.h"
#include "platform/Failure.h"

#include <string>
#include <vector>

namespace convert {

class LandlockRules
{
public:
    // No ruleset: a child given it runs unconfined.
    LandlockRules() = default;

    // The ruleset: the system folders a program loads its libraries and data from, read only;
    // `readable` files read only; `writable` folders read, written and created in. Nothing
    // else can be opened, and no TCP connection made where the kernel can forbid it. A failure,
    // its detail the path or call that failed, when the kernel offers no Landlock or a path
    // cannot be opened.
    static platform::Expected<LandlockRules> build(const std::vector<std::string>& readable,
                                                   const std::vector<std::string>& writable);
    // False when the kernel offers no Landlock at all (not built in, or not enabled at boot, as
    // on a stock Debian 12 kernel).
    static bool available();
    // For ChildSetup::landlockRuleset; -1 for no ruleset.
    int descriptor() const { return m_fd.get(); }

private:
    explicit LandlockRules(files::UniqueFd ruleset);

    files::UniqueFd m_fd;
};

} // namespace convert
