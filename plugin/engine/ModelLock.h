// The model lock: serialises everything that touches the matting model (loading, prediction
// and dropping it) across render threads. It exists from the moment the plug-in is loaded.
#pragma once

#include <mutex>

extern std::mutex MY_lock;
