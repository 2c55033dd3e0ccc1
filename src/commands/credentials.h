// Workspace tokens in the desktop's Secret Service (through libsecret). There
// is deliberately no other store: without a Secret Service the commands fail.
#pragma once

#include <optional>
#include <string>

#include "result.h"

namespace app_lib::commands::credentials {

// The libsecret schema the entries are stored under.
inline constexpr const char* kSchemaName = "app.vask.desktop.WorkspaceToken";

Result<std::optional<std::string>> credential_get(const std::string& account);
Status credential_set(const std::string& account, const std::string& secret);
Status credential_delete(const std::string& account);

}  // namespace app_lib::commands::credentials
