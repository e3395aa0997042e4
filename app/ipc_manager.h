// Forwarding header: the single-instance manager lives in ui/ipc/. Kept only so that code
// still naming the old path builds; include "ui/ipc/ipc_manager.h" instead.
#pragma once

#include "ui/ipc/ipc_manager.h"
