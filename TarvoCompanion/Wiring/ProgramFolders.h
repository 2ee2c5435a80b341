#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TarvoBase/SettingsStore.h"
#include "TarvoBase/UserEnvironment.h"
#include "TarvoCore/Ports/SecretStore.h"

namespace tarvo {

// The program's data folder: its tokens, its browsers' profiles, what the capture handed over.
std::optional<std::filesystem::path> programData(const UserEnvironment& environment);

// The program's cache folder, which holds the Messages database's private copies.
std::optional<std::filesystem::path> programCache(const UserEnvironment& environment);

// The program's data, settings and cache hold the user's conversations and tokens: they are the
// user's alone from the start, whoever made them before.
void keepOwnFoldersPrivate(const UserEnvironment& environment);

// What the capture handed over lives in the program's data folder, beside its tokens.
std::filesystem::path handedOverJournal(const UserEnvironment& environment);

std::shared_ptr<SettingsStore> settingsStore(const UserEnvironment& environment);

std::shared_ptr<SecretStore> secretStore(const UserEnvironment& environment);

} // namespace tarvo
