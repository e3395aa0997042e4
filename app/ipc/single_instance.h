// Whether this process becomes the running editor or hands its file to the one that runs.
#pragma once

#include <string>

#include "ui/ipc/ipc_manager.h"

namespace wqz_nimbrel {

enum class InstanceRole {
    FirstInstance,  // this process runs the editor (as the socket's server when one could be made)
    HandedOver,     // another editor runs: the file, if any, went to it; this process ends with 0
};

// filePath may be empty: a second start without a file tells the running editor nothing.
// The result of the send is not waited for: the running editor owns what happens next.
InstanceRole DecideInstanceRole(IpcManager& ipc, const std::string& filePath, bool noActivate);

}  // namespace wqz_nimbrel
