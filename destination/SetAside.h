// An existing output file is never removed before the editor has run: it is moved aside in its
// own folder and settled once the editor has ended. Settling removes the set-aside file when
// something now stands under its name (the editor made the new output), and otherwise puts it
// back, so a failed conversion costs the user nothing.
//
// Every pending set-aside file is also written to a small journal beside the remembered choices,
// so a run that is killed before it could settle is settled by the next start.
#pragma once

#include "platform/Platform.h"

#include <optional>
#include <vector>

namespace destination {

using platform::Path;

struct SetAsideItem
{
    Path original; // the name the item had, and gets back unless something replaced it
    Path aside;    // where it waits meanwhile
};

// Moves the item at `original` (a file or a link, never a folder) aside in the same folder under
// a name nothing else holds, and records it until it is settled. Answers the aside path, or
// why the item stays where it is.
platform::Expected<Path> MoveAside(const Path& original);

// Moves `item.original` to `item.aside`, a name the caller chose (the save panel's delegate),
// never replacing anything there; recorded before the move like every set-aside item. Answers
// why the item stays where it is, if it does.
platform::Expected<void> MoveAsideTo(const SetAsideItem& item);
// Forgets an item that was put back by the policy that set it aside.
void ForgetSetAside(const Path& aside);

// The items this run set aside and has not settled yet.
std::vector<SetAsideItem> PendingSetAsides();

// Settles one item: removes the set-aside file when something stands at the original name,
// otherwise moves it back. Answers false when it could do neither (the log says why).
bool SettleSetAside(const SetAsideItem& item);
// Settles every item this run set aside and clears them from the journal.
void SettlePendingSetAsides();

// The journal: $XDG_CONFIG_HOME/save-as-orlix-pdf/pending-set-aside.
Path JournalPath();
// Settles the journal's items whose run has ended (a killed run); items of a run that is still
// going are left to it.
void SettleJournalOfEndedRuns();

} // namespace destination
