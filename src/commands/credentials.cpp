#include "commands/credentials.h"

#include <libsecret/secret.h>

#include <mutex>

#include "descriptors.h"

namespace app_lib::commands::credentials {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      kSchemaName,
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// The message names the command; the secret never appears in it.
Error failure(const char* command, GError* error) {
  std::string message = std::string(command) + ": ";
  // Bus and connection errors mean there is no Secret Service to talk to.
  if (error != nullptr && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) {
    message += "no Secret Service is available: ";
  }
  message += error != nullptr && error->message != nullptr ? error->message : "the Secret Service failed";
  g_clear_error(&error);
  return fail(std::move(message));
}

// libsecret's crypto library opens /dev/urandom on first use, without
// close-on-exec, and keeps it.
void after_first_keyring_call() {
  static std::once_flag once;
  std::call_once(once, mark_descriptors_close_on_exec);
}

}  // namespace

Result<std::optional<std::string>> credential_get(const std::string& account) {
  if (account.empty()) return fail("credential_get: the account is empty");
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", account.c_str(), nullptr);
  after_first_keyring_call();
  if (error != nullptr) return failure("credential_get", error);
  if (secret == nullptr) return std::optional<std::string>();
  std::optional<std::string> value(secret);
  secret_password_free(secret);  // wipes the copy libsecret made
  return value;
}

Status credential_set(const std::string& account, const std::string& secret) {
  if (account.empty()) return fail("credential_set: the account is empty");
  GError* error = nullptr;
  const std::string label = "Vask workspace token for " + account;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                             "account", account.c_str(), nullptr);
  after_first_keyring_call();
  if (error != nullptr) return failure("credential_set", error);
  return ok_status();
}

Status credential_delete(const std::string& account) {
  if (account.empty()) return fail("credential_delete: the account is empty");
  GError* error = nullptr;
  // Deleting an entry that is not there is not an error.
  secret_password_clear_sync(schema(), nullptr, &error, "account", account.c_str(), nullptr);
  after_first_keyring_call();
  if (error != nullptr) return failure("credential_delete", error);
  return ok_status();
}

}  // namespace app_lib::commands::credentials
