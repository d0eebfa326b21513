#pragma once
// Developer mode: hidden commands that exercise the engine and an extra
// dock-bar tab, there only when Ctrl and F2 are held while the module loads.

// Set when the developer commands are made.
extern bool SdkCheckMode;
// The display conduit draws its developer overlay; on in developer mode.
extern bool DebugInfoMode;

// Makes the developer commands when Ctrl and F2 are both down; run once
// while the module's static objects are built, right after the main command.
void RegisterSdkCheckCommands();
