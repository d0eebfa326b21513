#pragma once
// The developer commands: there only when Ctrl and F2 are held while the
// module loads.

// Makes the developer commands (and turns developer mode and the debug overlay on)
// when Ctrl and F2 are both down; run once while the module's static
// objects are built, right after the main command.
void RegisterSdkCheckCommands();
