// The group that shared files (platform/SharedFiles.h) get from the store: read beside the
// store by LoadSharedGroup (StoreGroup.cpp), kept with the shared files' other groups.
#pragma once

#include <string>

namespace platform::detail {

// Takes `name` as the group the store names, for the rest of the process's life (an empty
// name: none). False when it names a group that this machine does not know.
[[nodiscard]] bool TakeStoreGroup(const std::string& name);

}  // namespace platform::detail
