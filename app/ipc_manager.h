// Forwarding header: the single-instance manager lives in app/ipc/. Kept only so that code
// still naming the old path builds; include "app/ipc/ipc_manager.h" instead.
#pragma once

#include "app/ipc/ipc_manager.h"
