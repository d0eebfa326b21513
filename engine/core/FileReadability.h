#pragma once

#include <string>

// Why a file cannot be read, in the user's words ("Is a directory",
// "Permission denied"); empty when it can. A FIFO or a device is never
// opened: reading it could wait for ever.
std::string WhyNotReadable(const std::string& path);
