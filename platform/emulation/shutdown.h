// Private to the layer: its orderly end, for the process entry.
#pragma once

// Releases everything the layer holds, in a fixed order: the current context, rendering
// contexts, windows, then the backend's video. The process entry calls it when WinMain returns,
// before static destruction and every library's exit handlers.
void ShutdownLayer();
