/*
 * Becomes the IPC server and runs the editor, or forwards any file to the running editor.
 */
#include "app/ipc/single_instance.h"

namespace wqz_nimbrel {

InstanceRole DecideInstanceRole(IpcManager& ipc, const std::string& filePath, bool noActivate) {
    if (ipc.TryBecomeServer()) return InstanceRole::FirstInstance;
    if (!filePath.empty()) ipc.SendFilePath(filePath, noActivate ? 0 : 1);
    return InstanceRole::HandedOver;
}

}  // namespace wqz_nimbrel
