#pragma once
// A module's binary resources (PNG images...). Image ids share numbers with
// dialog ids, so a resource is keyed by its type and id together.

#include <cstdint>
#include <string>
#include <vector>

#include "mfc/FrameworkTypes.h"

void RegisterResource(const std::wstring& type, UINT id, std::vector<std::uint8_t> bytes);
// Null when the module has no such resource.
const std::vector<std::uint8_t>* FindResourceBytes(const std::wstring& type, UINT id);
