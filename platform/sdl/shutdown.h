// Private to the Linux layer: its orderly end, for the process entry.
#pragma once

// Releases everything the layer holds, in a fixed order: the current context, rendering
// contexts, windows, the cursor, then SDL. The process entry calls it when WinMain returns,
// before static destruction and every library's exit handlers.
void ShutdownLayer();
